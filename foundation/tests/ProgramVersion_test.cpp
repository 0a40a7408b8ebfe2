/*
 * Checks that a program version survives its trips through text, comparison and the stream record,
 * and that the program information follows the build constants and the argument list. The tests
 * judge a version mostly by Text(), which shows all of its fields at once. Failure cases start
 * from a version that is already filled in, so a half-finished read would be visible afterwards.
 * Server mode is tried by handing argument lists to the constructor, which needs no second
 * process.
 */
#include "foundation/ProgramVersion.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/BuildInfo.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

TEST(ProgramVersion, ReadsAndWritesTexts) {
  // The written form is kept apart from the text read because reading is more lenient than
  // writing: "6.1" is accepted but comes back as "6.10".
  struct Case {
    const char* text;
    int major, minor, revision, beta;
    bool press;
    const char* written;
  };
  // The first digit after the point is the minor number and the second the revision, so "6.02"
  // gives 6, 0 and 2. Parts left out count as 0 and are still written, as in "7.00".
  const Case cases[] = {
      {"6.02", 6, 0, 2, 0, false, "6.02"},
      {"6.1", 6, 1, 0, 0, false, "6.10"},
      {"7", 7, 0, 0, 0, false, "7.00"},
      {"5.04 beta 3 (press preview)", 5, 0, 4, 3, true, "5.04 beta 3 (press preview)"},
      {"6.02 beta 12", 6, 0, 2, 12, false, "6.02 beta 12"},
      {"6.0x", 6, 0, 0, 0, false, "6.00"},        // a revision that is no digit reads as 0
      {"6.02 beta x", 6, 0, 2, 0, false, "6.02"},  // so does a beta number
      {"6.02 Beta 3", 6, 0, 2, 0, false, "6.02"},  // the markers are case-sensitive
  };
  for (const Case& c : cases) {
    TProgramVersion version;
    version.SetText(c.text);
    EXPECT_EQ(version.Major(), c.major) << c.text;
    EXPECT_EQ(version.Minor(), c.minor) << c.text;
    EXPECT_EQ(version.Revision(), c.revision) << c.text;
    EXPECT_EQ(version.Beta(), c.beta) << c.text;
    EXPECT_EQ(version.IsPressPreview(), c.press) << c.text;
    EXPECT_EQ(version.Text(), c.written) << c.text;
  }
}

TEST(ProgramVersion, RejectsTextsThatAreNoVersionAndStaysUnchanged) {
  // These lack a digit where one is required: at the very start, or straight after a point. "6.0x"
  // in the test above passes because its minor digit is there.
  for (const char* text : {"6.x", "", "x", ".5", "-1.2", "6."}) {
    // A beta number is set too, so that clearing or overwriting a field before the text is
    // rejected would change Text().
    TProgramVersion version(6, 0, 2, 1);
    try {
      version.SetText(text);
      ADD_FAILURE() << text;
    } catch (const EProgramVersionError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid version number");
    }
    EXPECT_EQ(version.Text(), "6.02 beta 1");
  }
}

TEST(ProgramVersion, ComparesReleasesAboveBetas) {
  struct Case {
    TProgramVersion a, b;
    int expected;
  };
  // A beta of 0 marks a release, which ranks above its betas. In the last row, subtracting one
  // major number from the other would overflow int, so the order has to come from real
  // comparisons.
  const Case cases[] = {
      {{6, 0, 2, 1}, {6, 0, 2}, -1},
      {{6, 0, 2}, {6, 1, 0}, -1},
      {{7, 0, 0}, {6, 9, 9}, 1},
      {{6, 0, 3}, {6, 0, 2}, 1},
      {{6, 0, 2, 2}, {6, 0, 2, 1}, 1},
      {{6, 0, 2, 0, true}, {6, 0, 2}, 0},  // the press preview flag takes no part
      {{-2147483647, 0, 0}, {2147483647, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.a.Text() << " vs " << c.b.Text();
    // The swapped call must give the opposite sign, which also tries the rows from the other side.
    EXPECT_EQ(c.b.Compare(c.a), -c.expected) << c.b.Text() << " vs " << c.a.Text();
  }
}

TEST(ProgramVersion, StreamRecordIs25LittleEndianBytes) {
  TMemoryStream stream;
  TProgramVersion(6, 0, 2).SaveToStream(stream);
  // The record starts with a four-byte marker, then a four-byte record version; the test below
  // damages them at offsets 0 and 4. The 6 and the 2 further on are the version's own numbers, low
  // byte first.
  const std::vector<std::uint8_t> expected = {0x9C, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 6, 0, 0, 0, 0,
                                              0,    0,    0,    2,    0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(stream.Bytes(), expected);

  TMemoryStream beta;
  TProgramVersion(5, 1, 4, 3, true).SaveToStream(beta);
  // Saving leaves the position behind the record, so reading needs the rewind.
  beta.SetPosition(0);
  TProgramVersion back;
  back.LoadFromStream(beta);
  EXPECT_EQ(back.Text(), "5.14 beta 3 (press preview)");
}

TEST(ProgramVersion, DamagedOrShortRecordsFail) {
  TMemoryStream wrongMarker;
  TProgramVersion(6, 0, 2).SaveToStream(wrongMarker);
  wrongMarker.Memory()[0] = 0x9D;
  wrongMarker.SetPosition(0);
  TProgramVersion version(1, 2, 3);
  try {
    version.LoadFromStream(wrongMarker);
    ADD_FAILURE();
  } catch (const EProgramVersionError& e) {
    EXPECT_STREQ(e.what(), "Invalid version number on stream");
  }
  TMemoryStream wrongRecordVersion;
  TProgramVersion(6, 0, 2).SaveToStream(wrongRecordVersion);
  wrongRecordVersion.Memory()[4] = 2;
  wrongRecordVersion.SetPosition(0);
  EXPECT_THROW(version.LoadFromStream(wrongRecordVersion), EProgramVersionError);

  TMemoryStream shortRecord;
  TProgramVersion(6, 0, 2).SaveToStream(shortRecord);
  // Marker and record version are still whole in these 20 bytes, so the failure comes from running
  // out of data and has a different exception type.
  shortRecord.SetSize(20);
  shortRecord.SetPosition(0);
  EXPECT_THROW(version.LoadFromStream(shortRecord), EReadError);
  // The same object went through all three failures, so loading must not store fields before the
  // whole record has been read.
  EXPECT_EQ(version.Text(), "1.23");
}

TEST(ProgramInformation, ComesFromTheBuild) {
  const TProgramInformation info({});
  EXPECT_EQ(info.Name(), "Zentrovarium");
  EXPECT_EQ(info.Version().Major(), build::kVersionMajor);
  EXPECT_EQ(info.Version().Minor(), build::kVersionMinor);
  EXPECT_EQ(info.NameAndVersion(), "Zentrovarium " + info.Version().Text());
  EXPECT_EQ(info.BuildNumber(), build::kBuildNumber);
  EXPECT_EQ(info.Copyright(), build::kCopyright);
  EXPECT_EQ(info.BitText(), "64-bit");
  // The minor number is written as a fixed 0, so all releases with the same major number share one
  // settings key.
  EXPECT_EQ(info.RegistryRootKey(), "\\Software\\Zentrovarium\\" + std::to_string(build::kVersionMajor) + ".0\\");
  int year = 0, month = 0, day = 0;
  DecodeDate(info.BuildDate(), year, month, day);
  EXPECT_EQ(DateToNumericText(info.BuildDate()).size(), 10u);
  EXPECT_EQ(std::to_string(year), std::string(build::kBuildDate, 4));
  EXPECT_EQ(GetVersionInfoText(TVersionInfoItem::viFileVersion),
            std::to_string(build::kVersionMajor) + "." + std::to_string(build::kVersionMinor) + "." +
                std::to_string(build::kVersionRevision) + "." + std::to_string(build::kBuildNumber));
  EXPECT_FALSE(ProgramInformation().IsServer());  // the test runner has no "/server"
}

TEST(ProgramInformation, ServerModeOnlyFromTheFirstArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool server;
  };
  // The whole first argument has to match: "/server" in either case or "--server", but not
  // "-server" or a longer word. In a later place it has no effect.
  const Case cases[] = {
      {{"/server"}, true},       {{"/SERVER", "x.zpr"}, true}, {{"x.zpr", "/server"}, false},
      {{}, false},               {{"/serverx"}, false},        {{"-server"}, false},
      {{"--server"}, true},      {{"x.zpr", "--server"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TProgramInformation(c.arguments).IsServer(), c.server) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace zt
