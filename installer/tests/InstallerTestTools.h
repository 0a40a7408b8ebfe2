#pragma once
// Helpers of the installer tests: fixture trees, bundles written by our packager or by the independent Python
// reference, running commands, and listings of folder trees.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ProgramVersion.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt::test {

// The bundle date the tests use: 2024-05-17 13:45:30 (local time).
double TestBundleDate();

// Runs Arguments (no shell); returns the exit status, with standard output and error in Output.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);
// The Python reference beside the tests.
int RunReference(const std::vector<std::string>& arguments, std::string* output = nullptr);

// Writes the full fixture tree below Folder: nested and empty folders, an empty file, 1 MiB of random bytes,
// "Café.txt", an ELF file and a "#!" script.
void MakeFixtureTree(const std::string& folder);
// A few small files and folders, for tests that go through the bundle byte by byte.
void MakeSmallTree(const std::string& folder);

// Our packager's bundle of Tree.
void WriteTestBundle(const std::string& out, const std::string& tree,
                     const TProgramVersion& version = TProgramVersion(6, 0, 2));

// Runs Body in a child process under a 512 MB address-space limit (not with the address sanitizer, whose shadow
// memory needs far more) and a time limit; returns Body's result, or 128 + the signal that ended the child.
int RunContained(const std::function<int()>& body, unsigned seconds = 20);

// "diff -r" output; empty when the trees are equal.
std::string DiffTrees(const std::string& a, const std::string& b);
// Every path below Folder (relative), its type and mode, sorted: find's "%P %y %m".
std::string TreeListing(const std::string& folder);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zt::test
