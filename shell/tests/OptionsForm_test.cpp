// The Preferences dialog offscreen, driven with QTest and closed by its buttons: the page it opens on, what each
// page shows of the settings and stores after OK (and only what changed reaches the store), Cancel, the checks of
// the number inputs (also on Enter before an input's delay ran out), the enable rules, the sound buttons, the
// colour and entry pickers of their slots.

#include "shell/OptionsForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "controls/ColorBoxes.h"
#include "controls/FormPlacement.h"
#include "controls/SmallControls.h"
#include "controls/UIConfigManager.h"
#include "foundation/Paths.h"
#include "foundation/ProgramVersion.h"
#include "foundation/SpecialFolders.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/SettingsStore.h"
#include "shell/EditorServices.h"
#include "shell/ShellHooks.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

template <class T = QWidget>
T& Child(const QWidget& form, const char* name) {
  T* child = form.findChild<T*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

// Replaces the field's text as a user does, leaving the focus in it.
void Type(QLineEdit& field, const QString& text) {
  field.setFocus();
  field.selectAll();
  QTest::keyClick(&field, Qt::Key_Delete);
  QTest::keyClicks(&field, text);
}

class TNotifyCounter {
 public:
  void Changed(TObject*) { ++Count; }
  int Count = 0;
};

class OptionsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    ConfigManager()->Subscribe(TNotifyEvent::Of<&TNotifyCounter::Changed>(&FNotified));
  }
  void TearDown() override {
    ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TNotifyCounter::Changed>(&FNotified));
    ToolWindowServices().SelectColor = nullptr;
    EditorServices().BrowseForEntry = BrowseForEntryStandIn;
  }

  static TFractalUIConfiguration& Fractal() { return UIConfigManager()->Fractal(); }
  static void Show(QDialog& form) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }));
  }
  static void Page(const TOptionsForm& form, TOptionsForm::TPage page) {
    Child<QTabWidget>(form, "PageControl").setCurrentIndex(page);
  }
  static void Ok(const TOptionsForm& form) { Child<QPushButton>(form, "OkButton").click(); }
  static void Cancel(const TOptionsForm& form) { Child<QPushButton>(form, "CancelButton").click(); }
  // The store's values as the independent reader prints them, each as "<last key>|<name>|<type>|<value>"; the
  // forms' placements left out.
  static std::set<std::string> StoredValues() {
    const std::string command = "/usr/bin/python3 " ZT_SOURCE_DIR "/foundation/tests/read_settings.py '" +
                                platform::TSettingsStore(platform::TSettingsRoot::srCurrentUser).FileName() + "'";
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
    std::set<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const std::string key = line.substr(0, line.find('|'));
      if (key.find("\\Forms\\") != std::string::npos) continue;
      values.insert(line.substr(key.rfind('\\') + 1));
    }
    return values;
  }
  static std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
  }

  test::TXdgFolders FFolders;
  test::TModalWatcher FWatcher;
  TNotifyCounter FNotified;
};

TEST_F(OptionsForm, OpensOnThePageItWasClosedOnAndOnTheFirstForAnyOtherStoredPage) {
  {
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Preferences");
    EXPECT_EQ(form.size(), QSize(533, 415));
    auto& pages = Child<QTabWidget>(form, "PageControl");
    ASSERT_EQ(pages.count(), 9);
    const QStringList captions = {"Mouse",  "Fractal", "Defaults",    "Gradient", "Editor",
                                  "Syntax", "Browser", "Environment", "Folders"};
    for (int i = 0; i < pages.count(); ++i) {
      EXPECT_EQ(pages.tabText(i), captions[i]);
      EXPECT_EQ(pages.isTabVisible(i), i < 3) << i;
    }
    EXPECT_EQ(pages.currentIndex(), 0);
    pages.setCurrentIndex(TOptionsForm::opDefaults);
  }
  EXPECT_EQ(Child<QTabWidget>(TOptionsForm(), "PageControl").currentIndex(), TOptionsForm::opDefaults);
  // A page that was never written, or one not shown yet, opens the first.
  for (const int stored : {12, -1, int(TOptionsForm::opEditor)}) {
    SCOPED_TRACE(stored);
    QWidget named;
    named.setObjectName("OptionsForm");
    AutoFormWriter(*ConfigManager(), named)->GetSerializer().SerializeInteger("ActivePage", stored);
    EXPECT_EQ(Child<QTabWidget>(TOptionsForm(), "PageControl").currentIndex(), 0);
  }
}

TEST_F(OptionsForm, SwitchingToTheMousePageFocusesAndSelectsItsFirstRow) {
  TOptionsForm form;
  auto& list = Child<QTreeView>(form, "ActionList");
  list.setCurrentIndex(list.model()->index(5, 0));
  Page(form, TOptionsForm::opFractal);
  Page(form, TOptionsForm::opMouse);
  EXPECT_EQ(list.currentIndex().row(), 0);
  ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list.selectionModel()->selectedRows().front().row(), 0);
  EXPECT_EQ(Child<TAdvLabel>(form, "ActionLabel").Caption(), "Left-drag &action:");
}

TEST_F(OptionsForm, OkStoresExactlyTheChangedValuesAndNotifiesOnce) {
  Fractal().SetMinThreads(2);
  Fractal().SetMaxThreads(4);
  ToolWindowServices().SelectColor = [](TColor) { return TColor(0x563412); };
  UIConfigManager()->Save();
  const std::set<std::string> before = StoredValues();
  {
    TOptionsForm form;
    Show(form);
    auto& list = Child<QTreeView>(form, "ActionList");
    list.setCurrentIndex(list.model()->index(1, 0));
    auto& action = Child<QComboBox>(form, "ActionInput");
    action.setFocus();
    QTest::keyClick(&action, Qt::Key_Down);
    Type(Child<QLineEdit>(form, "AnimationDurationInput"), "2.5");
    Page(form, TOptionsForm::opFractal);
    Type(Child<QLineEdit>(form, "MinThreadsInput"), "16");
    Type(Child<QLineEdit>(form, "MaxThreadsInput"), "8");
    QTest::mouseClick(&Child(form, "BackgroundBox"), Qt::LeftButton);
    Child<QCheckBox>(form, "RenderSoundCheck").click();
    Page(form, TOptionsForm::opDefaults);
    Type(Child<QLineEdit>(form, "WidthInput"), "1024");
    Ok(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(FNotified.Count, 1);
  UIConfigManager()->Save();
  const std::set<std::string> after = StoredValues();
  const std::set<std::string> expected = {
      "Fractal|MouseLeftShiftClick|integer|4", "Fractal|AnimationDuration|integer|2500",
      "Fractal|MinThreads|integer|8",          "Fractal|MaxThreadsEx|integer|8",
      "Fractal|FormBackgroundColor|integer|5649426", "Render|SoundEnabled|integer|1",
      "Fractal|DefaultWidth|integer|1024"};
  EXPECT_EQ(Minus(after, before), expected);
  EXPECT_EQ(Minus(before, after).size(), expected.size());
}

TEST_F(OptionsForm, CancelChangesNothingAndTellsNobody) {
  UIConfigManager()->Save();
  const std::set<std::string> before = StoredValues();
  {
    TOptionsForm form;
    Show(form);
    auto& list = Child<QTreeView>(form, "ActionList");
    list.setCurrentIndex(list.model()->index(1, 0));
    auto& action = Child<QComboBox>(form, "ActionInput");
    action.setFocus();
    QTest::keyClick(&action, Qt::Key_Down);
    Child<QRadioButton>(form, "AnimationOffRadio").click();
    Page(form, TOptionsForm::opFractal);
    Type(Child<QLineEdit>(form, "MaxWidthInput"), "640");
    Child<QCheckBox>(form, "OpenGLCheck").click();
    Cancel(form);
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(Fractal().GetMouseLeft(TMouseActionEvent::meShiftClick), TMouseAction::maZoom);
  EXPECT_EQ(FNotified.Count, 0);
  UIConfigManager()->Save();
  EXPECT_EQ(StoredValues(), before);
}

TEST_F(OptionsForm, EnterOnAnUncheckedTextKeepsTheDialogOpenAndStoresNothing) {
  Fractal().SetMaxThreads(4);
  for (const QString text : {"abc", "100000", "0"}) {
    SCOPED_TRACE(text.toStdString());
    TOptionsForm form;
    Show(form);
    Page(form, TOptionsForm::opFractal);
    auto& input = Child<QLineEdit>(form, "MaxThreadsInput");
    Type(input, text);
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(input.text(), "4");
    EXPECT_EQ(QApplication::focusWidget(), &input);
    EXPECT_EQ(FNotified.Count, 0);
    EXPECT_EQ(Fractal().MaxThreads(), 4);
    // OK by the keyboard once the text is a valid one.
    Type(input, "6");
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Fractal().MaxThreads(), 6);
    Fractal().SetMaxThreads(4);
    FNotified.Count = 0;
  }
}

TEST_F(OptionsForm, OkPutsBackAFailingInputAndStaysOnItsPage) {
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opFractal);
  auto& input = Child<QLineEdit>(form, "PreviewSpeedInput");
  Page(form, TOptionsForm::opDefaults);
  // A text no check saw (OK pressed without the focus leaving the input).
  input.setText("75");
  form.accept();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Child<QTabWidget>(form, "PageControl").currentIndex(), TOptionsForm::opFractal);
  EXPECT_EQ(input.text(), "10");
  EXPECT_EQ(QApplication::focusWidget(), &input);
  EXPECT_EQ(FNotified.Count, 0);
  Cancel(form);
}

TEST_F(OptionsForm, TheMousePageListsTwelveDragsAndEditsTheirActions) {
  TOptionsForm form;
  Show(form);
  auto& list = Child<QTreeView>(form, "ActionList");
  const QAbstractItemModel& model = *list.model();
  const QStringList events = {"Left-drag",
                              "Shift + Left-drag",
                              "Ctrl + Left-drag",
                              "Alt + Left-drag",
                              "Shift + Ctrl + Left-drag",
                              "Ctrl + Alt + Left-drag",
                              "Right-drag",
                              "Shift + Right-drag",
                              "Ctrl + Right-drag",
                              "Alt + Right-drag",
                              "Shift + Ctrl + Right-drag",
                              "Ctrl + Alt + Right-drag"};
  const QStringList actions = {"Select",    "Zoom",      "Drag",      "Rotate",    "Stretch",   "Skew",
                               "Popup menu", "(nothing)", "(nothing)", "(nothing)", "(nothing)", "(nothing)"};
  ASSERT_EQ(model.rowCount(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(model.index(row, 0).data().toString(), events[row]);
    EXPECT_EQ(model.index(row, 1).data().toString(), actions[row]);
  }
  auto& action = Child<QComboBox>(form, "ActionInput");
  const QStringList names = {"(nothing)", "Select", "Drag", "Zoom", "Rotate", "Stretch", "Skew", "Popup menu"};
  ASSERT_EQ(action.count(), names.size());
  for (int i = 0; i < action.count(); ++i) EXPECT_EQ(action.itemText(i), names[i]);

  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(Child<TAdvLabel>(form, "ActionLabel").Caption(), "Shift + Left-drag &action:");
  EXPECT_EQ(action.currentText(), "Zoom");
  action.setFocus();
  QTest::keyClick(&action, Qt::Key_Down);
  list.setFocus();
  list.setCurrentIndex(model.index(7, 0));
  EXPECT_EQ(action.currentText(), "(nothing)");
  list.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(action.currentText(), "Rotate");
  EXPECT_EQ(model.index(1, 1).data().toString(), "Rotate");
  // Ctrl+A belongs to the Editor page only: the list gains nothing.
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(model.rowCount(), 12);
  Ok(form);
  EXPECT_EQ(Fractal().GetMouseLeft(TMouseActionEvent::meShiftClick), TMouseAction::maRotate);
  EXPECT_EQ(Fractal().GetMouseRight(TMouseActionEvent::meShiftClick), TMouseAction::maNothing);
}

TEST_F(OptionsForm, TheAnimatedZoomControlsFollowTheRadiosAndTheSizeCheck) {
  TOptionsForm form;
  const char* radios[] = {"AnimationOffRadio", "AnimationSingleRadio", "AnimationAlwaysRadio"};
  struct TCase {
    int Radio;
    bool Limit;
    bool LimitEnabled, SizeEnabled, DurationEnabled;
  } const cases[] = {
      {0, true, false, false, false},
      {1, true, true, true, true},
      {2, false, true, false, true},
      {0, false, false, false, false},
      {2, true, true, true, true},
  };
  auto& limit = Child<QCheckBox>(form, "AnimationLimitCheck");
  for (const TCase& c : cases) {
    SCOPED_TRACE(radios[c.Radio]);
    Child<QRadioButton>(form, radios[c.Radio]).click();
    if (limit.isChecked() != c.Limit) {
      // Clicking a disabled check does nothing; its state is set as a stored one would be.
      if (limit.isEnabled())
        limit.click();
      else
        limit.setChecked(c.Limit);
    }
    EXPECT_EQ(limit.isEnabled(), c.LimitEnabled);
    EXPECT_EQ(Child(form, "AnimationWidthInput").isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Child(form, "AnimationHeightInput").isEnabled(), c.SizeEnabled);
    EXPECT_EQ(Child(form, "AnimationDurationInput").isEnabled(), c.DurationEnabled);
  }
}

TEST_F(OptionsForm, TheMousePageStoresDurationZoomFactorsAndSwitchOptions) {
  TOptionsForm form;
  Show(form);
  auto& duration = Child<QLineEdit>(form, "AnimationDurationInput");
  EXPECT_EQ(duration.text(), "1");
  // 0.05 seconds is refused when the input is left.
  Type(duration, "0.05");
  Child(form, "AnimationWidthInput").setFocus();
  EXPECT_EQ(duration.text(), "1");
  Type(duration, "2.5");
  Child<QComboBox>(form, "ZoomFactorInput").setCurrentIndex(3);
  Child<QComboBox>(form, "ZoomShiftFactorInput").setCurrentIndex(4);
  Child<QRadioButton>(form, "ZoomCenterRadio").click();
  auto& size = Child<QCheckBox>(form, "SwitchSizeCheck");
  EXPECT_TRUE(size.isEnabled());
  Child<QRadioButton>(form, "SwitchSameRadio").click();
  EXPECT_FALSE(size.isEnabled());
  EXPECT_TRUE(size.isChecked());
  Child<QCheckBox>(form, "SwitchGradientCheck").click();
  Ok(form);
  EXPECT_EQ(Fractal().AnimationDuration(), 2500);
  EXPECT_EQ(Fractal().ZoomFactor(), TZoomFactor::zoom5x);
  EXPECT_EQ(Fractal().ZoomShiftFactor(), TZoomFactor::zoom6x);
  EXPECT_EQ(Fractal().ZoomDestination(), TZoomDestination::zoomToCenter);
  // The size check counts while disabled.
  EXPECT_EQ(Fractal().SwitchOptions(), swOriginalSize | swOriginalColoring);
  TOptionsForm again;
  EXPECT_TRUE(Child<QRadioButton>(again, "SwitchSameRadio").isChecked());
  EXPECT_FALSE(Child(again, "SwitchSizeCheck").isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(again, "ZoomCenterRadio").isChecked());
  EXPECT_EQ(Child<QComboBox>(again, "ZoomShiftFactorInput").currentText(), "6x");
}

TEST_F(OptionsForm, EachArbitraryPrecisionValueSelectsItsRadioAndComesBackAfterOk) {
  const char* radios[] = {"PrecisionNeverRadio", "PrecisionNecessaryRadio", "PrecisionAlwaysRadio"};
  for (int value = 0; value < 3; ++value) {
    SCOPED_TRACE(value);
    Fractal().SetArbitraryPrecision(static_cast<TArbitraryPrecision>(value));
    TOptionsForm form;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Child<QRadioButton>(form, radios[i]).isChecked(), i == value);
    Fractal().SetArbitraryPrecision(static_cast<TArbitraryPrecision>((value + 1) % 3));
    Ok(form);
    EXPECT_EQ(Fractal().ArbitraryPrecision(), static_cast<TArbitraryPrecision>(value));
  }
}

TEST_F(OptionsForm, TheSoundButtonsFollowTheirChecksAndTestPlaysTheChosenFile) {
  const test::TScratchFolder folder;
  const fs::path played = fs::path(folder.Path()) / "played.txt";
  {
    std::ofstream player(fs::path(folder.Path()) / "pw-play");
    player << "#!/bin/sh\necho \"$1\" >> '" << played.string() << "'\n";
  }
  fs::permissions(fs::path(folder.Path()) / "pw-play", fs::perms::owner_all);
  test::TScopedEnvironment path;
  path.Set("PATH", folder.Path());
  const auto playedLines = [&] {
    std::vector<std::string> lines;
    std::ifstream in(played);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  Fractal().SetSoundEnabled(false);
  Fractal().SetSoundFile("/sounds/fractal done.wav");
  UIConfigManager()->Render().SetSoundEnabled(true);
  UIConfigManager()->Render().SetSoundFile("");
  TOptionsForm form;
  for (const char* name : {"FractalSoundTestButton", "FractalSoundSelectButton"})
    EXPECT_FALSE(Child(form, name).isEnabled()) << name;
  for (const char* name : {"RenderSoundTestButton", "RenderSoundSelectButton"})
    EXPECT_TRUE(Child(form, name).isEnabled()) << name;
  Child<QCheckBox>(form, "FractalSoundCheck").click();
  Child<QCheckBox>(form, "RenderSoundCheck").click();
  EXPECT_TRUE(Child(form, "FractalSoundTestButton").isEnabled());
  EXPECT_FALSE(Child(form, "RenderSoundSelectButton").isEnabled());
  Child<QCheckBox>(form, "RenderSoundCheck").click();

  // An empty name plays nothing; the fractal's sound plays its file.
  Child<QPushButton>(form, "RenderSoundTestButton").click();
  Child<QPushButton>(form, "FractalSoundTestButton").click();
  ASSERT_TRUE(test::WaitFor([&] { return !playedLines().empty(); }));
  QTest::qWait(200);
  EXPECT_EQ(playedLines(), std::vector<std::string>{"/sounds/fractal done.wav"});

  // Select takes the file chosen in the open dialog.
  const std::string chosen = folder.Path() + "/bell.wav";
  test::WriteFile(chosen, "RIFF");
  FWatcher.CancelFileDialogs = false;
  EXPECT_TRUE(test::AnswerModal<QFileDialog>([&] { Child<QPushButton>(form, "RenderSoundSelectButton").click(); },
                                             [&](QFileDialog& dialog) {
                                               EXPECT_EQ(dialog.windowTitle(), "Select sound file");
                                               EXPECT_EQ(dialog.nameFilters(),
                                                         QStringList({"Sound files (*.wav)", "All files (*)"}));
                                               EXPECT_EQ(dialog.defaultSuffix(), "wav");
                                               dialog.selectFile(QString::fromStdString(chosen));
                                               static_cast<QDialog&>(dialog).accept();
                                             }));
  Ok(form);
  EXPECT_TRUE(Fractal().SoundEnabled());
  EXPECT_EQ(Fractal().SoundFile(), "/sounds/fractal done.wav");
  EXPECT_TRUE(UIConfigManager()->Render().SoundEnabled());
  EXPECT_EQ(UIConfigManager()->Render().SoundFile(), chosen);
}

TEST_F(OptionsForm, TheColourBoxTakesTheColourThePickerReturns) {
  Fractal().SetFormBackgroundColor(0x929292);
  std::vector<TColor> asked;
  ToolWindowServices().SelectColor = [&](TColor color) {
    asked.push_back(color);
    return TColor(0x0080FF);
  };
  TOptionsForm form;
  auto& box = Child<TAdvCustomColorBox>(form, "BackgroundBox");
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(box.Color(), TColor(0x0080FF));
  ToolWindowServices().SelectColor = [&](TColor color) {
    asked.push_back(color);
    return TColor(0x102030);
  };
  Child<QPushButton>(form, "BackgroundButton").click();
  EXPECT_EQ(asked, (std::vector<TColor>{0x929292, 0x0080FF}));
  Ok(form);
  EXPECT_EQ(Fractal().FormBackgroundColor(), TColor(0x102030));
}

TEST_F(OptionsForm, TheDefaultsPageStoresSizeResolutionCopyrightAndParameterSet) {
  UIConfigManager()->General().SetOwner("Ann Example");
  Fractal().SetUseParameterSize(true);
  Fractal().SetUseParameterAspect(true);
  const std::string file = (fs::path(GetApplicationDataFolder()) / "Parameters").string() + "/My Set.zpr";
  Fractal().SetDefaultFile(file);
  Fractal().SetDefaultEntry("First");
  TOptionsForm form;
  Show(form);
  Page(form, TOptionsForm::opDefaults);

  auto& sizeOverride = Child<QCheckBox>(form, "SizeOverrideCheck");
  auto& aspect = Child<QCheckBox>(form, "AspectCheck");
  EXPECT_FALSE(sizeOverride.isChecked());
  EXPECT_FALSE(aspect.isEnabled());
  sizeOverride.click();
  EXPECT_TRUE(aspect.isEnabled());
  aspect.click();
  sizeOverride.click();
  EXPECT_FALSE(aspect.isEnabled());

  auto& resolution = Child<QLineEdit>(form, "ResolutionInput");
  EXPECT_EQ(resolution.text(), "300");
  for (const auto& [text, valid] : {std::pair{"1", true}, {"10000", true}, {"72.5", true}, {"0.5", false},
                                    {"10000.5", false}, {"", false}, {"1,5", false}}) {
    SCOPED_TRACE(text);
    Type(resolution, "300");
    sizeOverride.setFocus();
    Type(resolution, text);
    sizeOverride.setFocus();
    EXPECT_EQ(resolution.text(), valid ? QString(text) : QString("300"));
  }

  auto& copyright = Child<QLineEdit>(form, "CopyrightInput");
  auto& sample = Child<QLineEdit>(form, "SampleInput");
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Copyright", "Ann Example"));
  Type(copyright, "Made");
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Made", "Ann Example"));
  QTest::keyClick(&copyright, Qt::Key_Backspace);
  EXPECT_EQ(sample.text().toStdString(), FormatCopyright("Mad", "Ann Example"));

  auto& fileInput = Child<QLineEdit>(form, "FileInput");
  EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(file));
  EXPECT_NE(fileInput.text().toStdString(), file);
  const std::string picked = (fs::path(GetApplicationDataFolder()) / "Parameters").string() + "/Other.zpr";
  EditorServices().BrowseForEntry = [&](TFileTypeId type, std::string& fileName, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiParameters);
    EXPECT_EQ(fileName, file);
    EXPECT_EQ(entry, "First");
    fileName = picked;
    entry = "Second";
    return true;
  };
  Child<QPushButton>(form, "BrowseButton").click();
  EXPECT_EQ(fileInput.text().toStdString(), EncodeSpecialFolderPath(picked));
  EXPECT_EQ(Child<QLineEdit>(form, "EntryInput").text(), "Second");

  Child<QPlainTextEdit>(form, "CommentsInput").setPlainText("one\ntwo");
  Ok(form);
  EXPECT_TRUE(Fractal().UseParameterSize());
  EXPECT_FALSE(Fractal().UseParameterAspect());
  EXPECT_EQ(Fractal().DefaultResolution(), 300);
  EXPECT_EQ(Fractal().DefaultCopyright(), "Mad");
  EXPECT_EQ(Fractal().DefaultComments(), "one\ntwo");
  EXPECT_EQ(Fractal().DefaultFile(), picked);
  EXPECT_EQ(Fractal().DefaultEntry(), "Second");
}

TEST_F(OptionsForm, ThePreferencesCommandShowsTheDialogModally) {
  InstallOptionsForm();
  ASSERT_TRUE(ShellHooks().ShowPreferences);
  EXPECT_TRUE(test::AnswerModal<TOptionsForm>([] { ShellHooks().ShowPreferences(); },
                                              [](TOptionsForm& dialog) { Cancel(dialog); }));
  ShellHooks().ShowPreferences = nullptr;
}

}  // namespace
}  // namespace zt
