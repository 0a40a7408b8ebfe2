/*
 * Checks that the program can make itself the desktop's default application for its document
 * types, and undo it. The entries are a launcher, a MIME package and lines in mimeapps.list,
 * written below XDG folders that belong to the test. The first fixture works on a made-up program
 * path. The next one runs the start-up check for the running test program, where a stored setting
 * decides between writing, asking and doing nothing. The last answers the same dialog with real
 * key presses on an X server.
 */
#include "shell/desktop/FileAssociations.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "controls/widgets/SmallControls.h"
#include "shell/desktop/AssociationsForm.h"
#include "foundation/tests/TestEnvironment.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

// Changes the first occurrence only. The text must be there, otherwise a case would go on with an
// unchanged file and prove nothing.
void Replace(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  WriteFile(path, text.replace(at, from.size(), to));
}

// The exit code of Command and its output (standard output and error).
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // The command goes through the shell, so paths in it need Quoted, and the added redirection
  // applies to the last command of the line.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose gives a wait status, not an exit code; a command ended by a signal becomes -1. Trailing
  // newlines are then cut so that the output can be compared with a bare name.
  const int status = ::pclose(pipe);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep blanks and percent signs as they are. The path itself must not contain a
// single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The fresh XDG folders of the shell fixture, and system folders of the test's own in place of the machine's.
class AssociationFiles : public test::ShellFixture {
 public:
  void SetUp() override {
    // Has to come first: it makes the main form and the folders that the next lines use.
    test::ShellFixture::SetUp();
    // The associations are checked before the program makes its main form, whose watch for documents would end
    // the application (and with it every later modal loop) while no window is open.
    FMain.reset();
    FRoot = FFolders.Path();
    FData = FRoot / "XDG_DATA_HOME";
    FConfig = FRoot / "XDG_CONFIG_HOME";
    FSystemData = FRoot / "system data";
    FSystemConfig = FRoot / "system config";
    // Without these the result would depend on what is installed on the machine. The desktop's
    // name is left out because a desktop can have a list of its own, which comes before
    // mimeapps.list.
    FEnvironment.Set("XDG_DATA_DIRS", FSystemData.string())
        .Set("XDG_CONFIG_DIRS", FSystemConfig.string())
        .Set("XDG_CURRENT_DESKTOP", std::nullopt);
    // A program path with a blank and a percent sign, which the launcher must quote.
    FProgram = FRoot / "my programs" / "Zt6 100%";
    WriteFile(FProgram, "#!/bin/sh\n");
  }
  fs::path Launcher() const { return FData / "applications" / kAssociationsLauncher; }
  fs::path Package() const { return FData / "mime" / "packages" / kAssociationsPackage; }
  fs::path MimeApps() const { return FConfig / "mimeapps.list"; }
  // A new object for each call, made from the current FProgram, so a test that changes the path or
  // a file gets a fresh answer.
  bool Associated() const { return TFileAssociations(FProgram.string()).TestFileAssociations(); }
  void Create() { TFileAssociations(FProgram.string()).CreateFileAssociations(); }

  fs::path FRoot, FData, FConfig, FSystemData, FSystemConfig, FProgram;
  test::TScopedEnvironment FEnvironment;
};

TEST_F(AssociationFiles, MakeDefaultMakesTheProgramTheDesktopsApplicationForItsTypes) {
  EXPECT_FALSE(Associated());
  // Lines of other programs in two groups, to see that the new lines go into the first group and
  // leave both old ones in place.
  WriteFile(MimeApps(), "[Default Applications]\ntext/plain=editor.desktop;\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
  Create();
  EXPECT_TRUE(Associated());

  const std::string launcher = ReadFile(Launcher());
  // In an Exec line a percent sign starts a field code, so the one in "Zt6 100%" is doubled. The
  // blank is kept by the quotes, and %F, which stands for the files to open, has to be outside
  // them.
  EXPECT_NE(launcher.find("\nExec=\"" + FProgram.parent_path().string() + "/Zt6 100%%\" %F\n"), std::string::npos)
      << launcher;
  EXPECT_NE(launcher.find("\nMimeType=application/x-zt-zfr;application/x-zt-zpr;application/x-zt-zgr;"),
            std::string::npos) << launcher;
  std::string output;
  EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(Launcher()), output), 0) << output;
  // Other programs' lines stay where they were.
  const std::string list = ReadFile(MimeApps());
  // The program's lines follow the existing text/plain line directly, before the blank line that
  // ends the group.
  EXPECT_TRUE(list.starts_with("[Default Applications]\ntext/plain=editor.desktop;\napplication/x-zt-zfr=")) << list;
  EXPECT_NE(list.find("\n\n[Added Associations]\nimage/png=viewer.desktop;\n"), std::string::npos) << list;
  const fs::path icon = FData / "icons/hicolor/48x48/mimetypes" / (std::string(kAssociationsIcon) + ".png");
  EXPECT_EQ(QImage(QString::fromStdString(icon.string()), "PNG").size(), QSize(48, 48));

  // The desktop's own tools see it so.
  const fs::path document = FRoot / "a.zfr";
  WriteFile(document, "fractal");
  // The first query depends on the MIME package, which ties the file to its type, the second on
  // the list, which ties the type to the launcher.
  EXPECT_EQ(RunCommand("xdg-mime query filetype " + Quoted(document), output), 0) << output;
  EXPECT_EQ(output, "application/x-zt-zfr");
  EXPECT_EQ(RunCommand("xdg-mime query default application/x-zt-zfr", output), 0) << output;
  EXPECT_EQ(output, kAssociationsLauncher);

  // Letter case aside from the program's path does not matter.
  Replace(Package(), "Fractal Image", "FRACTAL image");
  Replace(Launcher(), " %F", " %f");
  Replace(MimeApps(), "application/x-zt-zpr=", "Application/X-ZT-ZPR=");
  EXPECT_TRUE(Associated());
}

TEST_F(AssociationFiles, AnotherProgramOrLauncherFailsTheTest) {
  // Change spoils one thing in a complete set of entries. The path is compared as text, so "my
  // programs/./Zt6 100%" fails although it is the same file, and a launcher that stands second in
  // a default line does not count as the default.
  struct TCase {
    const char* Name;
    std::function<void(AssociationFiles&)> Change;
  };
  const TCase cases[] = {
      {"a copy of the program elsewhere", [](AssociationFiles& t) { t.FProgram = t.FRoot / "copy" / "Zt6 100%"; }},
      {"the same file spelt otherwise", [](AssociationFiles& t) { t.FProgram = t.FRoot / "my programs/./Zt6 100%"; }},
      {"another launcher as a default",
       [](AssociationFiles& t) { Replace(t.MimeApps(), "application/x-zt-zpr=zentrovarium.desktop;",
                                         "application/x-zt-zpr=other.desktop;zentrovarium.desktop;"); }},
      {"our launcher starting another path",
       [](AssociationFiles& t) { Replace(t.Launcher(), "Zt6 100%%", "Zt7 100%%"); }},
      {"a type missing from the package",
       [](AssociationFiles& t) { Replace(t.Package(), "type=\"application/x-zt-zcl\"", "type=\"text/x-zcl\""); }},
      {"a desktop's own list first",
       [](AssociationFiles& t) {
         ::setenv("XDG_CURRENT_DESKTOP", "Test:Other", 1);
         // The list's name is a part of XDG_CURRENT_DESKTOP in lower case, here the second part,
         // Other. One type in it is enough to fail.
         WriteFile(t.FConfig / "other-mimeapps.list", "[Default Applications]\napplication/x-zt-zgr=other.desktop\n");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path program = FProgram;
    Create();
    // Shows that Create has repaired what the case before spoilt, so the failure below comes from
    // this case's change alone.
    ASSERT_TRUE(Associated());
    c.Change(*this);
    EXPECT_FALSE(Associated());
    // What a case changed beside the created entries is put back here: the program's path, the
    // desktop's name and that desktop's list.
    FProgram = program;
    ::unsetenv("XDG_CURRENT_DESKTOP");
    fs::remove(FConfig / "other-mimeapps.list");
  }
}

TEST_F(AssociationFiles, TheSameEntriesMadeForEveryonePass) {
  Create();
  // A rename needs the target's parent folder. Moving instead of copying leaves nothing in the
  // user's folders, so the test can pass only through the system ones.
  fs::create_directories(FSystemConfig);
  fs::create_directories(FSystemData);
  fs::rename(MimeApps(), FSystemConfig / "mimeapps.list");
  fs::rename(FData / "applications", FSystemData / "applications");
  fs::rename(FData / "mime", FSystemData / "mime");
  EXPECT_TRUE(Associated());
  // The user's own default comes first.
  WriteFile(MimeApps(), "[Default Applications]\napplication/x-zt-zfm=other.desktop;\n");
  // One type with another default is enough, although the rest still lead to the program.
  EXPECT_FALSE(Associated());
}

TEST_F(AssociationFiles, RemovingLeavesOtherProgramsDefaultsAlone) {
  Create();
  // This line has one of the program's own types but names another launcher, which matters for the
  // removal below.
  std::ofstream(MimeApps(), std::ios::app) << "[Added Associations]\napplication/x-zt-zpr=viewer.desktop;\n";
  Replace(MimeApps(), "[Default Applications]\n", "[Default Applications]\ntext/plain=editor.desktop;\n");
  // Another copy of the program removes nothing of this one's.
  TFileAssociations((FRoot / "copy" / "Zt6").string()).RemoveFileAssociations();
  EXPECT_TRUE(Associated());

  TFileAssociations(FProgram.string()).RemoveFileAssociations();
  EXPECT_FALSE(Associated());
  EXPECT_FALSE(fs::exists(Launcher()));
  EXPECT_FALSE(fs::exists(Package()));
  // Removal goes by launcher, not by type: the application/x-zt-zpr line for viewer.desktop stays,
  // while the program's own default for that type is gone.
  EXPECT_EQ(ReadFile(MimeApps()), "[Default Applications]\ntext/plain=editor.desktop;\n"
                                  "[Added Associations]\napplication/x-zt-zpr=viewer.desktop;\n");
}

TEST_F(AssociationFiles, AFileThatCannotBeWrittenIsNamedAndTheOthersAreWritten) {
  // A plain file where the folder should be makes the launcher impossible to write, even for a
  // user whom permissions would not stop.
  WriteFile(FData / "applications", "not a folder");
  try {
    Create();
    ADD_FAILURE() << "no error";
  } catch (const EFileAssociationsError& error) {
    const std::string message = error.what();
    EXPECT_TRUE(message.starts_with(kAssociationsFailedMessage)) << message;
    EXPECT_NE(message.find("\n" + Launcher().string() + ": "), std::string::npos) << message;
    // Each failed file gets a line of its own below the heading, so a single newline means that
    // only the launcher failed.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  // The error is thrown after the remaining files were tried, so the package and the defaults are
  // there in spite of it.
  EXPECT_TRUE(fs::exists(Package()));
  EXPECT_NE(ReadFile(MimeApps()).find("application/x-zt-zfr=zentrovarium.desktop;"), std::string::npos);
  EXPECT_FALSE(Associated());
  fs::remove(FData / "applications");
  // With the obstacle gone, a second run completes the half-written set.
  Create();
  EXPECT_TRUE(Associated());
}

// The start-up check with the running test program as the program.
class AssociationsAtStartup : public AssociationFiles {
 protected:
  static TGeneralUIConfiguration& General() { return UIConfigManager()->General(); }
  // Asks about the running test program, not FProgram, because the start-up check works on that
  // one.
  static bool RunningProgramAssociated() { return zt::FileAssociations().TestFileAssociations(); }
  // Runs the check; a dialog that shows is answered by Answer (nullptr: cancelled). True when one showed.
  static bool Check(const std::function<void(TAssociationsForm&)>& answer) {
    // The check itself runs inside AnswerModal, so false means it returned without opening the
    // dialog, whatever it may have written.
    return test::AnswerModal<TAssociationsForm>(CheckAssociationsAtStartup, [&](TAssociationsForm& form) {
      if (answer)
        answer(form);
      else
        form.reject();
    });
  }
};

TEST_F(AssociationsAtStartup, EachSettingDoesItsPart) {
  // A new installation writes them once without asking, and checks from then on.
  ASSERT_EQ(General().CheckAssocAtStartup(), TCheckAssociations::caCreateOnce);
  EXPECT_FALSE(Check(nullptr));
  EXPECT_TRUE(RunningProgramAssociated());
  EXPECT_EQ(General().CheckAssocAtStartup(), TCheckAssociations::caCheckAndAsk);
  // No dialog, since the entries written a moment ago still hold.
  EXPECT_FALSE(Check(nullptr));

  struct TCase {
    bool DontAsk;
    bool MakeDefault;
  };
  for (const TCase c : {TCase{false, false}, TCase{false, true}, TCase{true, false}, TCase{true, true}}) {
    SCOPED_TRACE(std::to_string(c.DontAsk) + " " + std::to_string(c.MakeDefault));
    // Both are put back for each case: "don't ask" has set the check to never, and "make default"
    // has written the list. Removing the list alone breaks the association while launcher and
    // package stay.
    General().SetCheckAssocAtStartup(TCheckAssociations::caCheckAndAsk);
    fs::remove(MimeApps());
    EXPECT_TRUE(Check([&](TAssociationsForm& form) {
      EXPECT_EQ(form.windowTitle(), kAssociationsCaption);
      EXPECT_TRUE(form.DescriptionLabel().text().startsWith("Zentrovarium 6 is not the default application"));
      EXPECT_EQ(form.MakeDefaultButton().HelpContext(), kMakeDefaultHelpContext);
      EXPECT_EQ(form.CancelButton().HelpContext(), kCancelHelpContext);
      EXPECT_TRUE(form.MakeDefaultButton().isDefault());
      form.DontAskCheck().setChecked(c.DontAsk);
      (c.MakeDefault ? form.MakeDefaultButton() : form.CancelButton()).click();
    }));
    EXPECT_EQ(RunningProgramAssociated(), c.MakeDefault);
    // The check box counts for either button: cancelling with it checked also means never.
    EXPECT_EQ(General().CheckAssocAtStartup(),
              c.DontAsk ? TCheckAssociations::caNever : TCheckAssociations::caCheckAndAsk);
  }
  // Never: nothing is checked or written.
  fs::remove(MimeApps());
  General().SetCheckAssocAtStartup(TCheckAssociations::caNever);
  EXPECT_FALSE(Check(nullptr));
  // The list removed above is still missing, so the silent check has not written it again.
  EXPECT_FALSE(RunningProgramAssociated());
}

TEST_F(AssociationsAtStartup, AFailedWriteIsShownInOneMessage) {
  // The setting is still caCreateOnce here, so the check tries to write without asking, and the
  // failure appears as a message instead of the dialog.
  WriteFile(FData / "applications", "not a folder");
  EXPECT_FALSE(Check(nullptr));
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_NE(FWatcher.Texts[0].find(Launcher().string()), std::string::npos) << FWatcher.Texts[0];
  // The next start offers the dialog again.
  EXPECT_TRUE(Check([](TAssociationsForm& form) { form.CancelButton().click(); }));
}

// The dialog on a real X server (run by CTest on Xvfb, with and without a window manager, at 96 and 144
// DPI), answered with the keyboard.
class XcbAssociations : public AssociationsAtStartup {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp, and the test's body does not run either.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    AssociationsAtStartup::SetUp();
  }
};

TEST_F(XcbAssociations, TheQuestionIsAnsweredWithTheKeyboard) {
  General().SetCheckAssocAtStartup(TCheckAssociations::caCheckAndAsk);
  EXPECT_TRUE(Check([](TAssociationsForm& form) {
    // Key presses from outside reach only a window that the X server really shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Screenshot("associations");
    const std::string id = std::to_string(form.winId());
    // Activating needs a window manager. Without one the command fails and the focus is set
    // directly.
    if (std::system(("xdotool windowactivate --sync " + id + " >/dev/null 2>&1").c_str()) != 0)
      Xdotool("windowfocus --sync " + id);
    // Alt+D checks "Don't ask this again"; Return is Make Default, the default button.
    Xdotool("key alt+d");
    // The keys pass through the X server and arrive later. Return closes the dialog, so the check
    // has to be seen before it is sent.
    EXPECT_TRUE(test::WaitFor([&] { return form.DontAskCheck().isChecked(); }));
    Xdotool("key Return");
  }));
  EXPECT_TRUE(RunningProgramAssociated());
  EXPECT_EQ(General().CheckAssocAtStartup(), TCheckAssociations::caNever);
}

}  // namespace
}  // namespace zt
