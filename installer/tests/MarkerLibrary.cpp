// A library the installation tests put into a bundle and have the installation call: its function writes the
// file that ZT_TEST_MARKER names, so the test can tell that it ran.

#include <cstdlib>
#include <fstream>

extern "C" __attribute__((visibility("default"))) void ZtRegisterComponents() {
  if (const char* marker = std::getenv("ZT_TEST_MARKER")) std::ofstream(marker) << "called";
}
