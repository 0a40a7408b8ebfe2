// A formula's own help: where a reference is looked for, what opens (web addresses, and files inside the program's
// folder, the formula folders and the formula help folder) and what never does (other files, links out of those
// folders, old WinHelp files, other kinds of file), and the topic as the address's fragment.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <unistd.h>

#include "shell/help/FormulaHelp.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

class FormulaHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"program", "formulas", "public", "help", "outside"})
      ASSERT_TRUE(QDir(FRoot.path()).mkpath(folder));
    FPlaces = {Path("program/"), 6, Path("help/"), {Path("formulas/"), Path("public/")}};
  }
  std::string Path(const std::string& name) const { return FRoot.path().toStdString() + "/" + name; }
  std::string Make(const std::string& name) const {
    QFile file(QString::fromStdString(Path(name)));
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return Path(name);
  }
  // What the reference of an entry in formulas/Mine.zfm opens, as text ("" for nothing).
  std::string Opens(const std::string& helpFile, const std::string& topic = "") const {
    const std::optional<QUrl> url = FormulaHelpAddress(FPlaces, Path("formulas/Mine.zfm"), helpFile, topic);
    return url ? url->toString().toStdString() : std::string();
  }
  std::string FileUrl(const std::string& name, const std::string& fragment = "") const {
    return "file://" + Path(name) + (fragment.empty() ? "" : "#" + fragment);
  }

  QTemporaryDir FRoot;
  TFormulaHelpPlaces FPlaces;
};

TEST_F(FormulaHelp, RelativeReferencesAreLookedForInOrder) {
  Make("formulas/Mine.zfm");
  Make("program/Help6.htm");
  Make("formulas/Help*.htm");
  Make("help/Help*.htm");
  EXPECT_EQ(Opens("Help*.htm", "sine"), FileUrl("program/Help6.htm", "sine"));
  QFile::remove(QString::fromStdString(Path("program/Help6.htm")));
  EXPECT_EQ(Opens("Help*.htm"), FileUrl("formulas/Help*.htm"));
  QFile::remove(QString::fromStdString(Path("formulas/Help*.htm")));
  EXPECT_EQ(Opens("Help*.htm"), FileUrl("help/Help*.htm"));
  QFile::remove(QString::fromStdString(Path("help/Help*.htm")));
  EXPECT_EQ(Opens("Help*.htm"), "");

  // Sub-folders, names written with '\', and documents that open without their topic.
  Make("help/Sub/Guide.HTML");
  Make("public/Manual.PDF");
  Make("help/Notes.txt");
  Make("help/Old.chm");
  EXPECT_EQ(Opens("Sub\\Guide.HTML", "t"), FileUrl("help/Sub/Guide.HTML", "t"));
  EXPECT_EQ(Opens(Path("public/Manual.PDF"), "t"), FileUrl("public/Manual.PDF"));
  EXPECT_EQ(Opens("Notes.txt", "t"), FileUrl("help/Notes.txt"));
  EXPECT_EQ(Opens("Old.chm", "t"), FileUrl("help/Old.chm"));
}

TEST_F(FormulaHelp, WebAddressesOpenAsTheyAre) {
  EXPECT_EQ(Opens("http://example.org/formulas/sine.html", "params"), "http://example.org/formulas/sine.html#params");
  EXPECT_EQ(Opens("HTTPS://example.org/help.hlp"), "https://example.org/help.hlp");
  EXPECT_EQ(Opens("https://example.org/a.htm#own", "other"), "https://example.org/a.htm#own");
  EXPECT_EQ(Opens("http://"), "");
}

TEST_F(FormulaHelp, NothingElseOpens) {
  Make("outside/Elsewhere.htm");
  Make("help/Old.hlp");
  Make("help/Run.sh");
  Make("help/Page");
  ASSERT_EQ(::symlink(Path("outside/Elsewhere.htm").c_str(), Path("formulas/Link.htm").c_str()), 0);
  const char* kRefused[] = {"",          "Old.hlp",  "Run.sh",       "Page", "Missing.htm", "../outside/Elsewhere.htm",
                            "Link.htm",  "file:///etc/passwd.html", "ftp://example.org/a.htm", "C:\\Help\\Doc.htm"};
  for (const char* reference : kRefused) EXPECT_EQ(Opens(reference, "t"), "") << reference;
  EXPECT_EQ(Opens(Path("outside/Elsewhere.htm")), "");
}

TEST_F(FormulaHelp, ShowFormulaHelpHandsTheAddressToTheDesktop) {
  test::UrlRecorder()->Urls.clear();
  ShowFormulaHelp("Mine.zfm", "https://example.org/sine.html", "intro");
  ShowFormulaHelp("Mine.zfm", "Nowhere.hlp", "intro");
  ASSERT_EQ(test::UrlRecorder()->Urls.size(), 1u);
  EXPECT_EQ(test::UrlRecorder()->Urls[0].toString().toStdString(), "https://example.org/sine.html#intro");
}

}  // namespace
}  // namespace zt
