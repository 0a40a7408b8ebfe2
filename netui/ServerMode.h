#pragma once
// The two ways Zt6 runs as calculation server ("/server" first on its command line): with its window (a desktop
// is there), or headless (with "--headless", or without a display: neither DISPLAY nor WAYLAND_DISPLAY), for
// example as a user service of systemd. Both take the server's single-instance lock, run the start-up jobs, stop
// in order on SIGTERM and SIGINT (exit code 0) and re-read the "Server" settings on SIGHUP; neither saves the
// settings when it ends: "Server" is written by who changes it.
//
// Main thread only.

#include <string>
#include <vector>

namespace zt {

inline constexpr char kHeadlessOption[] = "--headless";
inline constexpr char kServerTitle[] = "Zentrovarium Server";

// Arguments are the command-line parameters after the program's name.
bool IsHeadlessServerStart(const std::vector<std::string>& arguments);

// The headless server, from the entry before any application object exists: lines of its log go to standard
// error (and the log file). Returns the exit code: 1 when the port cannot be opened.
int RunHeadlessServer(int& argc, char** argv, const std::vector<std::string>& arguments);

// Registers the server window as the program's calculation server with a window.
void InstallServerWindow();

}  // namespace zt
