/*
 * Turns version numbers into text and fixed-size records and back, orders them, and describes the
 * running program. Build constants pass through GetVersionInfoText into the TProgramInformation
 * constructor, which parses the product version back into a TProgramVersion and derives the
 * combined name from it. The command line, read from the proc file system, decides the server
 * flag. ProgramInformation builds the one shared instance from these pieces, and the object offers
 * no way to change it afterwards.
 */
#include "foundation/ProgramVersion.h"
#include "platform/AsciiCase.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "foundation/BuildInfo.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"

namespace zt {
namespace {

constexpr std::string_view kBetaMarker = "beta ";
// At most two characters after the marker are read: "beta 1 (press preview)" yields "1 ", which
// trims to 1, and "beta 123" yields 12.
constexpr std::size_t kBetaDigits = 2;
constexpr std::string_view kPressMarker = "press";
constexpr const char* kCommandLineFile = "/proc/self/cmdline";

// A decimal integer with an optional sign; blanks around it are allowed. False for anything else.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing on long input. The limit
    // applies to the magnitude, so -2147483648 is refused although it would fit.
    if (result > INT32_MAX) return false;
  }
  value = static_cast<std::int32_t>(negative ? -result : result);
  return true;
}

std::int32_t IntegerOr(std::string_view text, std::int32_t fallback) {
  std::int32_t value = 0;
  return ParseInteger(text, value) ? value : fallback;
}

int Sign(std::int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// Shifting fixes the byte order as least significant first, whatever the machine's own order;
// GetInt32 must mirror it.
void PutInt32(std::uint8_t* at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* at) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}


// Formats may use fewer than three numbers, since printf ignores surplus arguments. Text beyond 63
// characters is cut off.
std::string Format(const char* format, int a, int b = 0, int c = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// The kernel separates arguments with NUL bytes, so "prog", NUL, "/server", NUL yields two
// entries, of which the first is dropped. Empty arguments are kept as empty strings, and an
// unreadable file gives an empty list.
std::vector<std::string> OwnArguments() {
  std::ifstream file(kCommandLineFile, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
  return arguments;
}

}  // namespace

// ---- TProgramVersion ----

TProgramVersion::TProgramVersion(std::int32_t major, std::int32_t minor, std::int32_t revision, std::int32_t beta,
                                 bool isPressPreview)
    : FBeta(beta), FIsPressPreview(isPressPreview), FMajor(major), FMinor(minor), FRevision(revision) {}

std::string TProgramVersion::Text() const {
  // Minor and revision stand together without a point: 6, 0, 2 becomes "6.02". SetText takes one
  // character for each, so only single-digit values survive a round trip.
  std::string text = Format("%d.%d%d", FMajor, FMinor, FRevision);
  if (IsBeta()) text += Format(" beta %d", FBeta);
  if (FIsPressPreview) text += " (press preview)";
  return text;
}

void TProgramVersion::SetText(std::string_view text) {
  std::int32_t major, minor, revision = 0;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    // Without a point the whole text must be the major number, so "6" is accepted but "6 beta 1"
    // is not.
    major = IntegerOr(text, -1);
    minor = 0;
  } else {
    major = IntegerOr(text.substr(0, point), -1);
    minor = IntegerOr(text.substr(point + 1, 1), -1);
    // substr throws when its start lies past the end, which "6." would cause without the min. In
    // "6.0" the start equals the length, so the piece is empty and the revision becomes 0.
    revision = IntegerOr(text.substr(std::min(point + 2, text.size()), 1), 0);
  }
  std::int32_t beta = 0;
  const std::size_t betaAt = text.find(kBetaMarker);
  if (betaAt != std::string_view::npos) beta = IntegerOr(text.substr(betaAt + kBetaMarker.size(), kBetaDigits), 0);
  // Nothing is stored before this check, so a refused text leaves the old version whole. A missing
  // or unreadable revision or beta number counts as 0 and is not an error.
  if (major < 0 || minor < 0)
    throw EProgramVersionError("'" + std::string(text) + "' is not a valid version number");
  FMajor = major;
  FMinor = minor;
  FRevision = revision;
  FBeta = beta;
  FIsPressPreview = text.find(kPressMarker) != std::string_view::npos;
}

int TProgramVersion::Compare(const TProgramVersion& other) const {
  // Widening to 64 bits keeps the difference of two extreme 32-bit values from overflowing.
  if (FMajor != other.FMajor) return Sign(std::int64_t{FMajor} - other.FMajor);
  if (FMinor != other.FMinor) return Sign(std::int64_t{FMinor} - other.FMinor);
  if (FRevision != other.FRevision) return Sign(std::int64_t{FRevision} - other.FRevision);
  // A release carries beta number 0, so comparing the numbers alone would place it below its own
  // betas.
  if (IsBeta() != other.IsBeta()) return IsBeta() ? -1 : 1;
  return Sign(std::int64_t{FBeta} - other.FBeta);
}

// Six 4-byte integers and one flag byte make up the 25 bytes. LoadFromStream reads the same
// offsets, so a change of layout must be made in both.
void TProgramVersion::SaveToStream(TStream& stream) const {
  std::array<std::uint8_t, kRecordSize> record{};
  PutInt32(&record[0], kRecordMarker);
  PutInt32(&record[4], kRecordVersion);
  PutInt32(&record[8], FMajor);
  PutInt32(&record[12], FMinor);
  PutInt32(&record[16], FRevision);
  PutInt32(&record[20], FBeta);
  record[24] = FIsPressPreview ? 1 : 0;
  stream.WriteBuffer(record.data(), kRecordSize);
}

void TProgramVersion::LoadFromStream(TStream& stream) {
  std::array<std::uint8_t, kRecordSize> record{};
  // Marker and record version are read first, so a foreign record is refused after 8 bytes. The
  // fields are assigned only once the remaining 17 bytes have been read.
  stream.ReadBuffer(record.data(), 8);
  if (GetInt32(&record[0]) != kRecordMarker || GetInt32(&record[4]) != kRecordVersion)
    throw EProgramVersionError("Invalid version number on stream");
  stream.ReadBuffer(&record[8], kRecordSize - 8);
  FMajor = GetInt32(&record[8]);
  FMinor = GetInt32(&record[12]);
  FRevision = GetInt32(&record[16]);
  FBeta = GetInt32(&record[20]);
  FIsPressPreview = record[24] != 0;
}

// ---- version information ----

std::string GetVersionInfoText(TVersionInfoItem item) {
  switch (item) {
    case TVersionInfoItem::viCompanyName: return build::kCompanyName;
    case TVersionInfoItem::viFileDescription: return build::kFileDescription;
    case TVersionInfoItem::viFileVersion:
      // Points separate all four numbers here, unlike in the product version, and BuildNumber
      // relies on the build number coming last.
      return Format("%d.%d.%d", build::kVersionMajor, build::kVersionMinor, build::kVersionRevision) + "." +
             std::to_string(build::kBuildNumber);
    case TVersionInfoItem::viLegalCopyright: return build::kCopyright;
    case TVersionInfoItem::viProductName: return build::kProductName;
    case TVersionInfoItem::viProductVersion:
      return TProgramVersion(build::kVersionMajor, build::kVersionMinor, build::kVersionRevision).Text();
    case TVersionInfoItem::viComments: return {};
  }
  return {};
}

// ---- TProgramInformation ----

TProgramInformation::TProgramInformation(const std::vector<std::string>& arguments)
    : FVersion(std::make_unique<TProgramVersion>()) {
  const std::string productVersion = GetVersionInfoText(TVersionInfoItem::viProductVersion);
  if (!productVersion.empty()) FVersion->SetText(productVersion);
  int year = 0, month = 0, day = 0;
  // Unless three numbers are read and form a valid date, the build date stays 0.
  if (std::sscanf(build::kBuildDate, "%d-%d-%d", &year, &month, &day) == 3 && IsValidDate(year, month, day))
    FBuildDate = EncodeDate(year, month, day);
  FCopyright = GetVersionInfoText(TVersionInfoItem::viLegalCopyright);
  FName = GetVersionInfoText(TVersionInfoItem::viProductName);
  FNameAndVersion = FName + " " + FVersion->Text();
  FIsServer = IsServerCommandLine(arguments);
}

std::int32_t TProgramInformation::BuildNumber() const {
  const std::string fileVersion = GetVersionInfoText(TVersionInfoItem::viFileVersion);
  // If there is no point, rfind returns npos, and adding 1 wraps to 0, so the whole text is
  // parsed.
  return IntegerOr(std::string_view(fileVersion).substr(fileVersion.rfind('.') + 1), 0);
}

std::string TProgramInformation::RegistryRootKey() const {
  // Only the major number enters the key, so 6.02 and 6.10 share their settings.
  return Format("\\Software\\Zentrovarium\\%d.0\\", FVersion->Major());
}

bool IsServerCommandLine(const std::vector<std::string>& arguments) {
  // The emptiness test must come first, because front() on an empty vector is undefined.
  return !arguments.empty() &&
         (SameTextAscii(arguments.front(), kServerSwitch) || SameTextAscii(arguments.front(), kServerOption));
}

const TProgramInformation& ProgramInformation() {
  // A function-local static is initialised once even when several threads arrive together; if the
  // constructor throws, the next call tries again.
  static const TProgramInformation information(OwnArguments());
  return information;
}

}  // namespace zt
