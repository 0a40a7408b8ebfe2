#pragma once
// Helpers of the formula library update tests: running the independent tools (zip, unzip, zipinfo, Python),
// archives made byte by byte, and a local HTTPS server with a certificate made at test time.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt::test {

// Runs a shell command line made of test-controlled paths; returns its standard output. ExitCode receives the exit
// status (the test fails on a nonzero one when it is not asked for).
std::string RunCommand(const std::string& command, int* exitCode = nullptr);
// Runs a Python script with Debian's interpreter; returns its standard output.
std::string RunPython(const std::string& script);
// Single quotes for a shell word.
std::string Quoted(const std::string& text);
// A Python expression for the bytes of Text, and for Text as a string of the same bytes (Latin-1).
std::string PythonBytes(const std::string& text);
std::string PythonText(const std::string& text);

// One entry as zipinfo lists it: the name as stored, the uncompressed size and the time as "yyyymmdd.hhmmss".
struct TListedEntry {
  std::string Name = {};
  std::int64_t Size;
  std::string Time;
  bool operator==(const TListedEntry&) const = default;
};
std::vector<TListedEntry> ZipinfoEntries(const std::string& archive);

inline constexpr std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
inline constexpr std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// One local header with its data. The CRC and the uncompressed size default to those of Data (right for stored
// data); Data of a deflated entry is raw deflate, whose Size must be given.
struct TCraftedEntry {
  std::string Name = {};
  std::string Data = {};
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t Date = DosDate(2024, 3, 5);
  std::uint16_t Time = DosTime(14, 7, 32);
  std::optional<std::uint32_t> Crc = std::nullopt;
  std::optional<std::uint32_t> Size = std::nullopt;
};

// The local headers of the entries, one after the other, and the end record of a directory that lists them (the
// directory's own headers are left out).
std::string CraftZip(const std::vector<TCraftedEntry>& entries);
// The bytes of the end record after a crafted archive's entries.
inline constexpr std::size_t kCraftedEndRecordSize = 22;
// A deflated entry of Text with its right CRC and size.
TCraftedEntry DeflatedEntry(const std::string& name, const std::string& text);

// A Python HTTPS server on 127.0.0.1 that serves the files of a folder, with a certificate for "localhost" made
// by openssl when it starts. Special paths: "/status/<code>" answers with that status, "/redirect/<url>" redirects
// to the percent-encoded URL, "/slow/<n>" sends n bytes slowly, "/slowly/<seconds>/<path>" sends the served file at
// path spread over that many seconds. Every request's path and user agent are appended to RequestLog. The server
// is stopped when the object goes.
class TTestHttpsServer {
 public:
  // Folder: a scratch folder of the test; the server's files lie in Folder/root.
  explicit TTestHttpsServer(const std::string& folder);
  ~TTestHttpsServer();
  TTestHttpsServer(const TTestHttpsServer&) = delete;
  TTestHttpsServer& operator=(const TTestHttpsServer&) = delete;

  // "localhost:<port>".
  const std::string& Host() const { return FHost; }
  std::string Url(const std::string& path) const { return "https://" + FHost + path; }
  // The certificate to trust.
  const std::string& CAFile() const { return FCAFile; }
  // Writes a file that the server serves at "/" + RelativePath.
  void Serve(const std::string& relativePath, const std::string& bytes) const;
  // "<path> <user agent>" per request so far.
  std::string RequestLog() const;

 private:
  // Makes the certificate and starts the server (a function of its own: assertions cannot leave constructors).
  void Start();

  std::string FCAFile;
  std::string FFolder;
  std::string FHost;
  pid_t FProcess = -1;
};

}  // namespace zt::test
