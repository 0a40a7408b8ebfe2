#pragma once
// Starting other programs without a shell, so that no character of a file name can change what runs: a program
// with one argument, a document opened by the desktop's "xdg-open", and a sound played by the desktop's player. None
// waits for what it started (a document's opener may tell its end to a function); a program run for its work is
// waited for.

#include <functional>
#include <string>

namespace zt::platform {

// Starts Program with Argument (none when empty) in WorkingFolder (the current one when empty); Search looks
// Program up on PATH. Returns 0, or the system's error number when the process could not be started.
int StartProcess(const std::string& program, const std::string& argument, const std::string& workingFolder,
                 bool search);

// Runs Program (looked up on PATH) with Argument and waits for its end. Returns its exit status, or -1 when it
// could not be started (a tool that is not installed) or ended by a signal.
int RunProcessAndWait(const std::string& program, const std::string& argument);

// Opens Document with the program the desktop has for it ("xdg-open" found on PATH). Returns 0 or an error number.
int OpenWithDesktop(const std::string& document);
// The same; once the opener has ended, Ended gets its exit status (-1 when a signal ended it) on a thread of its
// own. Ended is not called when the opener could not be started.
int OpenWithDesktop(const std::string& document, std::function<void(int status)> ended);

// Plays the sound file FileName with the first of "pw-play", "paplay" and "aplay" found on PATH, its output
// discarded. False when there is no player or it could not be started: the sound is then left out.
bool PlaySoundFile(const std::string& fileName);

}  // namespace zt::platform
