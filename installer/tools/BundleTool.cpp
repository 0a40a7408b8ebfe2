// zt_bundle: writes, lists and appends setup bundles.
//   zt_bundle create OUT TREE --version 6.0.2 [--beta N] [--press-preview] [--date D] [--depfile F]
//   zt_bundle list BUNDLE
//   zt_bundle append PROGRAM BUNDLE OUT
// The date is --date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS), else SOURCE_DATE_EPOCH (taken as UTC), else now.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "foundation/streams/Stream.h"
#include "installer/BundleReader.h"
#include "installer/tools/BundleWriter.h"

namespace zt {
namespace {

constexpr const char* kUsage =
    "usage: zt_bundle create OUT TREE --version 6.0.2 [--beta N] [--press-preview] [--date D] [--depfile F]\n"
    "       zt_bundle list BUNDLE\n"
    "       zt_bundle append PROGRAM BUNDLE OUT\n";

// Kept apart from other errors so that main can tell a wrong command line (exit code 2) from work
// that failed (exit code 1). It derives from std::runtime_error, so its handler has to stand
// before the one for std::exception.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Expects the std::tm conventions: years counted from 1900 and months from 0.
TDateTime FromBrokenDown(const std::tm& time) {
  // The time of day becomes a fraction of a day: 18:00:00 is 64800 seconds, and 64800 / 86400 adds
  // 0.75 to the date.
  return EncodeDate(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday) +
         (time.tm_hour * 3600.0 + time.tm_min * 60.0 + time.tm_sec) / 86400.0;
}

TDateTime ParseDate(const std::string& text) {
  std::tm time{};
  int consumed = 0;
  // %n stores how many characters were read and does not count as a match, so a complete date
  // gives 3, with consumed at 10 for "2024-05-01".
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &time.tm_year, &time.tm_mon, &time.tm_mday, &consumed) != 3)
    throw EUsage("'" + text + "' is not a date (YYYY-MM-DD[THH:MM:SS])");
  // Text after the date must start with "T" and a full time. A date alone keeps the zeroes from
  // the initialisation, which is midnight.
  if (text.size() > static_cast<std::size_t>(consumed) &&
      (std::sscanf(text.c_str() + consumed, "T%2d:%2d:%2d", &time.tm_hour, &time.tm_min, &time.tm_sec) != 3 ||
       time.tm_hour > 23 || time.tm_min > 59 || time.tm_sec > 59))
    throw EUsage("'" + text + "' is not a date (YYYY-MM-DD[THH:MM:SS])");
  // Brings the scanned numbers to the std::tm conventions that FromBrokenDown undoes: 2024 and 5
  // become 124 and 4.
  time.tm_year -= 1900;
  time.tm_mon -= 1;
  return FromBrokenDown(time);
}

TDateTime BundleDate(const std::string& dateOption) {
  if (!dateOption.empty()) return ParseDate(dateOption);
  std::tm time{};
  // A variable that is set but empty counts as unset and falls through to the current time.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const std::time_t seconds = static_cast<std::time_t>(std::strtoll(epoch, &end, 10));
    // strtoll stops at the first character it cannot use, so "12x" leaves end at the "x" and is
    // refused.
    if (*end != '\0') throw EUsage("SOURCE_DATE_EPOCH is not a number");
    ::gmtime_r(&seconds, &time);
  } else {
    // The current time is taken as local time, unlike the epoch above.
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &time);
  }
  return FromBrokenDown(time);
}

// A depfile line escapes blanks, "#" and "$" in paths.
std::string DepfilePath(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') escaped += '\\';
    if (c == '$') escaped += '$';
    escaped += c;
  }
  return escaped;
}

// OUT and TREE must come first; the options follow in any order, and a repeated one keeps its last
// value.
int Create(const std::vector<std::string>& args) {
  if (args.size() < 2) throw EUsage(kUsage);
  const std::string out = args[0], tree = args[1];
  std::string versionText, beta, date, depfile;
  bool pressPreview = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // Advances the loop's own index through the capture, so the loop does not take the value for
    // an option.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw EUsage(args[i] + " needs a value");
      return args[++i];
    };
    if (args[i] == "--version") versionText = value();
    else if (args[i] == "--beta") beta = value();
    else if (args[i] == "--press-preview") pressPreview = true;
    else if (args[i] == "--date") date = value();
    else if (args[i] == "--depfile") depfile = value();
    else throw EUsage("unknown option " + args[i] + "\n" + kUsage);
  }
  if (versionText.empty()) throw EUsage("--version is required");
  // "6.0.2" names major, minor and revision; anything else is read as a version text ("6.02").
  int major = 0, minor = 0, revision = 0, consumed = 0;
  // The length test catches trailing text: "6.0.2" uses all 5 characters, while "6.0.2b" also
  // yields three numbers but leaves one over and goes to SetText.
  if (std::sscanf(versionText.c_str(), "%d.%d.%d%n", &major, &minor, &revision, &consumed) != 3 ||
      static_cast<std::size_t>(consumed) != versionText.size()) {
    // A partial scan may have filled some of the numbers already, so all three are replaced.
    TProgramVersion parsed;
    parsed.SetText(versionText);
    major = parsed.Major(), minor = parsed.Minor(), revision = parsed.Revision();
  }
  const TProgramVersion version(major, minor, revision, beta.empty() ? 0 : std::stoi(beta), pressPreview);
  const TBundleContents contents = WriteBundle(out, tree, version, BundleDate(date));
  // Written only after WriteBundle has returned, so a refused tree leaves the depfile untouched.
  // The paths include folders, whose modification time changes when a file is added or removed.
  if (!depfile.empty()) {
    std::ofstream file(depfile, std::ios::trunc);
    file << DepfilePath(out) << ":";
    for (const std::string& path : contents.Paths) file << " \\\n  " << DepfilePath(path);
    file << "\n";
    // A stream that failed to open stays failed through the writes, so that case is reported here
    // too.
    if (!file) throw EBundleWriteError(depfile + ": cannot be written");
  }
  return 0;
}

// Prints a folder before its children and passes its path down as their prefix: a folder "a"
// holding "b" of size 3 gives "a/" and then "a/b 3".
void PrintListing(const std::vector<TBundleEntry>& entries, const std::string& prefix) {
  for (const TBundleEntry& entry : entries) {
    const std::string path = prefix + AnsiToUtf8(entry.Name);
    if (entry.IsFolder) {
      std::cout << path << "/\n";
      PrintListing(entry.Children, path + "/");
    } else {
      std::cout << path << " " << entry.Size << "\n";
    }
  }
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) throw EUsage(kUsage);
  TFileStream file(args[0], TFileMode::fmOpenRead);
  // Read before anything is printed, so a bundle that makes this throw gives no partial listing.
  const TBundleHeader header = ReadBundleHeader(file);
  std::cout << "version " << header.Version->Text() << "\n";
  PrintListing(header.Entries, "");
  return 0;
}

// All three paths are strings, so the compiler would not notice a changed order.
int Append(const std::vector<std::string>& args) {
  if (args.size() != 3) throw EUsage(kUsage);
  AppendBundle(args[0], args[1], args[2]);
  return 0;
}

}  // namespace
}  // namespace zt

int main(int argc, char** argv) {
  // Leaves out the program name and the command, so args[0] is the command's first operand. The
  // minimum keeps the range valid when no command was given.
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc >= 2 ? argv[1] : "";
  try {
    if (command == "create") return zt::Create(args);
    if (command == "list") return zt::List(args);
    if (command == "append") return zt::Append(args);
    std::cerr << zt::kUsage;
    return 2;
  } catch (const zt::EUsage& error) {
    std::cerr << "zt_bundle: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "zt_bundle: " << error.what() << "\n";
    return 1;
  }
}
