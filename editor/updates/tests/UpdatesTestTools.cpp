/*
 * Gives the update tests their outside world: shell commands and Python scripts with captured
 * output, ZIP archives built field by field, and a child process serving files over HTTPS. Scripts
 * pass through a temporary file to the shell runner, and binary text enters them as hex. The
 * server object shares a folder with its child, writing files to serve and reading the request log
 * there; only the port comes back through a pipe. The child must have started before host or URLs
 * are used, and it ends with the object.
 */
#include "editor/updates/tests/UpdatesTestTools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/streams/Checksum.h"
#include "foundation/tests/TestEnvironment.h"

// POSIX leaves this declaration to the program; passing it on gives the server the test's own
// environment.
extern char** environ;

namespace zt::test {
namespace {

// A full path, because posix_spawn does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";

void AppendWord(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}
// ZIP numbers are little-endian, so the low word goes first: 0x04034B50 becomes the bytes 50 4B 03
// 04.
void AppendLong(std::string& bytes, std::uint32_t value) {
  AppendWord(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  AppendWord(bytes, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string PythonBytes(const std::string& text) {
  std::string hex;
  char pair[3];
  for (const char c : text) {
    // Without the cast a negative char would be widened to eight digits and cut to "ff"; the
    // buffer holds two digits and the terminating null.
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    hex += pair;
  }
  return "bytes.fromhex('" + hex + "')";
}

// Latin-1 maps each byte to the character of the same number, so no byte can fail to decode.
std::string PythonText(const std::string& text) { return PythonBytes(text) + ".decode('latin-1')"; }

std::vector<TListedEntry> ZipinfoEntries(const std::string& archive) {
  std::istringstream lines(RunCommand("zipinfo -T -s " + Quoted(archive)));
  std::vector<TListedEntry> entries;
  for (std::string line; std::getline(lines, line);) {
    // "-rw-r--r--  3.0 unx     5001 t- defN 20240305.140732 sub/b.zcl"
    std::istringstream words(line);
    std::string permissions, version, system, kind, method, time, name;
    std::int64_t size = 0;
    // Heading and summary lines do not fit this pattern of words and are skipped; a time such as
    // 20240305.140732 has 15 characters.
    if (!(words >> permissions >> version >> system >> size >> kind >> method >> time) || time.size() != 15) continue;
    // The rest of the line is the name, so spaces inside it survive.
    std::getline(words >> std::ws, name);
    entries.push_back({name, size, time});
  }
  return entries;
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  // Read to the end before pclose, since a command with much output would otherwise block on a
  // full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit status; -1 keeps it from passing as success.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exitCode != nullptr)
    *exitCode = code;
  else
    EXPECT_EQ(code, 0) << command;
  return output;
}

std::string RunPython(const std::string& script) {
  // mkstemp replaces the X's with a unique ending, so test programs running at once do not share a
  // script.
  char path[] = "/tmp/zt_updates_scriptXXXXXX";
  const int handle = ::mkstemp(path);
  EXPECT_GE(handle, 0);
  ::close(handle);
  // The temporary stream is flushed and closed at the end of this statement, before Python opens
  // the file.
  std::ofstream(path, std::ios::binary) << script;
  const std::string output = RunCommand(std::string(kPython) + " " + path);
  std::remove(path);
  return output;
}

std::string CraftZip(const std::vector<TCraftedEntry>& entries) {
  std::string bytes;
  for (const TCraftedEntry& entry : entries) {
    AppendLong(bytes, 0x04034B50);
    AppendWord(bytes, 20);
    AppendWord(bytes, entry.Flags);
    AppendWord(bytes, entry.Method);
    AppendWord(bytes, entry.Time);
    AppendWord(bytes, entry.Date);
    // An entry can state a false checksum or uncompressed size, while the compressed size below is
    // taken from the data itself.
    AppendLong(bytes, entry.Crc.value_or(UpdateCRC32(0, entry.Data.data(), static_cast<std::int64_t>(entry.Data.size()))));
    AppendLong(bytes, static_cast<std::uint32_t>(entry.Data.size()));
    AppendLong(bytes, entry.Size.value_or(static_cast<std::uint32_t>(entry.Data.size())));
    AppendWord(bytes, static_cast<std::uint16_t>(entry.Name.size()));
    AppendWord(bytes, 0);
    bytes += entry.Name + entry.Data;
  }
  // The directory's end record, counting the entries (the directory itself is left out: the reader never needs it).
  const auto offset = static_cast<std::uint32_t>(bytes.size());
  // A header is 30 bytes plus name and data, so one entry "a" with 3 bytes puts this record at
  // offset 34, and its 22 bytes make 56 in all.
  AppendLong(bytes, 0x06054B50);
  AppendWord(bytes, 0);
  AppendWord(bytes, 0);
  AppendWord(bytes, static_cast<std::uint16_t>(entries.size()));
  AppendWord(bytes, static_cast<std::uint16_t>(entries.size()));
  AppendLong(bytes, 0);
  AppendLong(bytes, offset);
  AppendWord(bytes, 0);
  return bytes;
}

TCraftedEntry DeflatedEntry(const std::string& name, const std::string& text) {
  // The negative window size makes zlib write raw deflate without its own header, as ZIP method 8
  // wants. Hex keeps the bytes intact on the way through standard output.
  const std::string hex = RunPython("import sys, zlib\nc = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
                                    "sys.stdout.write((c.compress(" + PythonBytes(text) + ") + c.flush()).hex())\n");
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // Checksum and size are those of the uncompressed text; the defaults would be taken from the
  // compressed bytes.
  return {.Name = name,
          .Data = bytes,
          .Method = 8,
          .Crc = UpdateCRC32(0, text.data(), static_cast<std::int64_t>(text.size())),
          .Size = static_cast<std::uint32_t>(text.size())};
}

TTestHttpsServer::TTestHttpsServer(const std::string& folder) : FFolder(folder) { Start(); }

void TTestHttpsServer::Start() {
  std::filesystem::create_directories(FFolder + "/root");
  FCAFile = FFolder + "/certificate.pem";
  const std::string key = FFolder + "/key.pem";
  // The key stays unencrypted so that the server can load it without a passphrase, and the
  // alternative name is what clients match against "localhost".
  RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost"
             " -addext subjectAltName=DNS:localhost -keyout " + Quoted(key) + " -out " + Quoted(FCAFile) +
             " 2>/dev/null");
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, through which it reports its port.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string script = std::string(ZT_SOURCE_DIR) + "/editor/updates/tests/formula_library_server.py";
  const std::string root = FFolder + "/root", log = FFolder + "/requests.log";
  std::vector<char*> argv = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()),
                             const_cast<char*>(root.c_str()), const_cast<char*>(FCAFile.c_str()),
                             const_cast<char*>(key.c_str()), const_cast<char*>(log.c_str()), nullptr};
  const int failed = ::posix_spawn(&FProcess, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  ASSERT_EQ(failed, 0);
  // The server is given no port and prints its own as the first line. As this process has closed
  // its write end, a server that dies early ends the read and leaves the port empty, instead of
  // blocking here.
  std::string port;
  char c;
  while (::read(output[0], &c, 1) == 1 && c != '\n') port += c;
  ::close(output[0]);
  ASSERT_FALSE(port.empty()) << "the test server did not start";
  FHost = "localhost:" + port;
}

TTestHttpsServer::~TTestHttpsServer() {
  // A server that was not started leaves -1, and kill(-1) would signal every process the user may
  // signal.
  if (FProcess <= 0) return;
  ::kill(FProcess, SIGTERM);
  ::waitpid(FProcess, nullptr, 0);
}

void TTestHttpsServer::Serve(const std::string& relativePath, const std::string& bytes) const {
  const std::filesystem::path file = std::filesystem::path(FFolder) / "root" / relativePath;
  std::filesystem::create_directories(file.parent_path());
  // Replaces an earlier file of the same name, which lets a test swap the index while the server
  // runs.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Read anew on each call, so a waiting test sees lines added meanwhile.
std::string TTestHttpsServer::RequestLog() const { return ReadFile(FFolder + "/requests.log"); }

}  // namespace zt::test
