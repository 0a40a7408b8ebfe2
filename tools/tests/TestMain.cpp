#include "shell/tests/support/ShellTestMain.h"

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

int main(int argc, char** argv) { return zt::test::RunShellTests(argc, argv, "zt-tools-tests"); }
