#include "shell/tests/support/ShellTestMain.h"

// Leaks of the desktop's libraries, not ours: fontconfig keeps its caches until exit, D-Bus its connection.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

// The editor's tests run on the offscreen platform's own screen. Tests that look at what was stored take a fresh
// TXdgFolders and settings manager of their own.
int main(int argc, char** argv) { return zt::test::RunShellTests(argc, argv, "zt-editor-tests", "offscreen"); }
