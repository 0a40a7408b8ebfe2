#pragma once
// The program's version and identity. TProgramVersion is a version value (major, minor, revision, beta number,
// press-preview flag) with its text form ("6.02 beta 1") and the 25-byte record that the setup bundle carries.
// TProgramInformation is the process-wide description of the running program (name, version, copyright, build,
// whether it runs as calculation server, and the settings key); its values come from the build.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "foundation/TextConversion.h"

namespace zt {

class TStream;

class EProgramVersionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TProgramVersion : public TObject {
 public:
  static constexpr std::int32_t kRecordMarker = -100;
  static constexpr std::int32_t kRecordVersion = 1;
  static constexpr int kRecordSize = 25;

  TProgramVersion() = default;
  TProgramVersion(std::int32_t major, std::int32_t minor, std::int32_t revision, std::int32_t beta = 0,
                  bool isPressPreview = false);

  std::int32_t Beta() const { return FBeta; }
  bool IsPressPreview() const { return FIsPressPreview; }
  std::int32_t Major() const { return FMajor; }
  std::int32_t Minor() const { return FMinor; }
  std::int32_t Revision() const { return FRevision; }
  bool IsBeta() const { return FBeta > 0; }

  // "6.02", "6.02 beta 1", "6.02 beta 1 (press preview)".
  std::string Text() const;
  // Reads a version text; raises EProgramVersionError and leaves the version unchanged when it is not one.
  void SetText(std::string_view text);

  // -1, 0 or 1: major, minor and revision decide, then a release is newer than a beta, then the beta numbers.
  int Compare(const TProgramVersion& other) const;

  void SaveToStream(TStream& stream) const;
  // Raises EProgramVersionError "Invalid version number on stream" for a record of another kind, and the
  // stream's read error when the stream ends early.
  void LoadFromStream(TStream& stream);

 private:
  std::int32_t FBeta = 0;
  bool FIsPressPreview = false;
  std::int32_t FMajor = 0;
  std::int32_t FMinor = 0;
  std::int32_t FRevision = 0;
};

// The items of the program's own version information, in the order of GetVersionInfoText's index.
enum class TVersionInfoItem {
  viCompanyName,
  viFileDescription,
  viFileVersion,
  viLegalCopyright,
  viProductName,
  viProductVersion,
  viComments,
};

// The text of one version item of the running program, as the build made it ("6.0.0.518" for FileVersion).
std::string GetVersionInfoText(TVersionInfoItem item);

class TProgramInformation : public TObject {
 public:
  // Arguments are the command-line parameters after the program name.
  explicit TProgramInformation(const std::vector<std::string>& arguments);

  // The day the program was built.
  TDateTime BuildDate() const { return FBuildDate; }
  const std::string& Copyright() const { return FCopyright; }
  bool IsServer() const { return FIsServer; }
  const std::string& Name() const { return FName; }
  const std::string& NameAndVersion() const { return FNameAndVersion; }
  const TProgramVersion& Version() const { return *FVersion; }

  std::string BitText() const { return "64-bit"; }
  // The last number of the file version (6.0.2.518 gives 518); 0 when it is not a number.
  std::int32_t BuildNumber() const;
  // "\Software\Zentrovarium\6.0\": the settings key of this major version.
  std::string RegistryRootKey() const;

 private:
  TDateTime FBuildDate = 0;
  std::string FCopyright;
  bool FIsServer = false;
  std::string FName;
  std::string FNameAndVersion;
  std::unique_ptr<TProgramVersion> FVersion;
};

// The switches that start the program as calculation server when they come first, compared without regard to case.
inline constexpr std::string_view kServerSwitch = "/server";
inline constexpr std::string_view kServerOption = "--server";
bool IsServerCommandLine(const std::vector<std::string>& arguments);

// The process's program information, made on first use from the process's own command line.
const TProgramInformation& ProgramInformation();

}  // namespace zt
