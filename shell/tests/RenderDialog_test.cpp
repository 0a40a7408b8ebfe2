// The Render to Disk dialog offscreen: the format and the destination's name, units and the aspect ratio, the
// checks of Render with their messages and focus, the file names of animations, tiles, anti-aliasing presets, the
// parameter sets of a parameter file, the stored settings and the space estimate.

#include "shell/render/RenderDialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/ProgramVersion.h"
#include "shell/export/ExportOptionsDialog.h"
#include "shell/render/RenderDialogTexts.h"
#include "shell/render/RenderSpace.h"
#include "shell/tests/support/ShellTestSupport.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using enum TExportFormat;

// 2^50 bytes, far above the estimates of these tests, so the question about disk space stays away
// until a test lowers FFree.
constexpr std::int64_t kPlenty = std::int64_t{1} << 50;
constexpr std::int64_t kMegabyte = 1048576;

// Drives the real dialog through its controls, found by object name, and reads the outcome from
// Values(), the labels and the message boxes. Settings, files and disk space are replaced for each
// test, so results do not depend on the user's configuration or the disk of the machine.
class RenderDialog : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so FXdgFolders is already in place when the
  // settings are started.
  void SetUp() override {
    RestartSettings();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zt-render-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
    // The queries are shared by the whole process. TearDown has to put them back, as the
    // replacements capture this fixture and must not outlive it.
    FSavedQueries = RenderSpaceQueries();
    // The functions read FFree and FSameDevice when they are called, so a test can change the
    // answers while a dialog is open. The free space ignores the folder asked for: destination and
    // system folder report the same number.
    RenderSpaceQueries() = {[this](const std::string&) { return FFree; },
                            [this](const std::string&, const std::string&) { return FSameDevice; },
                            [] { return std::int64_t{8} << 30; }};
  }
  void TearDown() override {
    RenderSpaceQueries() = FSavedQueries;
    std::error_code error;
    // The overload with an error code does not throw when a file cannot be removed.
    fs::remove_all(FFolder, error);
  }

  // Installs a new configuration manager. Called in the middle of a test it acts as a restart of
  // the program, after which a new dialog has only the stored settings to go by.
  static void RestartSettings() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
  }
  // Opens the dialog for a single parameter set. The 3 passed to it is the current frame, which
  // shows up in names such as Spiral-00003.png; the dialog has no parent, so the returned pointer
  // owns it.
  static std::unique_ptr<TRenderForm> Parameters(TRenderFlags flags = {}, double aspect = 4.0 / 3,
                                                 std::int32_t frames = 100) {
    std::unique_ptr<TRenderForm> form(
        TRenderForm::CreateParameters(nullptr, "Spiral {\n}\n", "Spiral", "Spiral.zfr", aspect, 3, frames, flags));
    Show(*form);
    return form;
  }
  // Waits until the window is really active, since activation arrives later as an event and the
  // focus checks of the tests depend on it.
  static void Show(TRenderForm& form) {
    form.show();
    form.activateWindow();
    EXPECT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }));
  }
  // The lookup matches the class as well as the object name, so a control that exists under the
  // name but has another type counts as missing.
  template <class T>
  static T& Control(TRenderForm& form, const char* name) {
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static TAdvEdit& Edit(TRenderForm& form, const char* name) { return Control<TAdvEdit>(form, name); }
  static TAdvComboBox& List(TRenderForm& form, const char* name) { return Control<TAdvComboBox>(form, name); }
  static QCheckBox& Check(TRenderForm& form, const char* name) { return Control<QCheckBox>(form, name); }
  static QString LabelText(TRenderForm& form, const char* name) { return Control<QLabel>(form, name).text(); }

  // Sends real key events, so the input passes through the same handling as a user's. The old text
  // is deleted separately, which lets an empty text clear the field, and the input is committed
  // without moving the focus away.
  static void Type(TAdvEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, text);
    edit.CommitPendingInput();
  }
  // Types into an editable list and leaves it with Tab, which commits.
  static void Type(TAdvComboBox& list, const QString& text) {
    list.setFocus();
    list.lineEdit()->selectAll();
    QTest::keyClick(list.lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(list.lineEdit(), text);
    // The Tab goes to the list itself and not to its line edit, so the focus leaves the whole
    // control.
    QTest::keyClick(&list, Qt::Key_Tab);
  }
  // Picks an item as from the opened list.
  static void Choose(TAdvComboBox& list, int index) {
    // Qt emits activated only for a choice of the user, not for setCurrentIndex, so the signal is
    // sent by hand after the index is set.
    list.setCurrentIndex(index);
    emit list.activated(index);
  }
  // Picks a format whose options dialog opens, and answers it with OK or Cancel after Act.
  static void ChooseWithOptions(TRenderForm& form, TExportFormat format, bool ok,
                                const std::function<void(TExportForm&)>& act = {}) {
    // The first function opens the modal dialog and the second answers it while it is open. The
    // result is false if no such dialog came up, so a format that opens no options fails here.
    EXPECT_TRUE(test::AnswerModal<TExportForm>(
        [&] { Choose(List(form, "FormatInput"), Ordinal(format)); },
        [&](TExportForm& options) {
          if (act) act(options);
          options.findChild<QPushButton*>(ok ? "OkButton" : "CancelButton")->click();
        }));
  }
  // Presses Render with the message boxes answered by their first button (Cancel with PressCancel); the texts.
  static std::vector<std::string> Render(TRenderForm& form, bool pressCancel = false) {
    // Has to exist before the click, because the message boxes open and are answered while click()
    // is still running.
    test::TModalWatcher watcher;
    watcher.PressCancel = pressCancel;
    Control<QPushButton>(form, "OkButton").click();
    // The boxes took the activation: typing goes on in the dialog.
    if (form.isVisible()) Show(form);
    // One text for each box, in the order they appeared; an empty list means that Render asked
    // nothing.
    return watcher.Texts;
  }
  std::string Path(const std::string& name) const { return FFolder + "/" + name; }
  // Only the existence of the file matters. The temporary stream closes at the end of the
  // statement, so the file is on disk when the function returns.
  void Touch(const std::string& name) const { std::ofstream(Path(name)) << "x"; }

  // Each test starts from an empty settings store.
  test::TXdgFolders FXdgFolders;
  std::string FFolder;
  // Bytes reported as free. A negative number stands for an unknown space, for which the dialog
  // shows no value and no warning.
  std::int64_t FFree = kPlenty;
  bool FSameDevice = false;
  TRenderSpaceQueries FSavedQueries;
};

TEST_F(RenderDialog, TheDestinationsExtensionChoosesTheFormatAndAChosenFormatCorrectsTheName) {
  auto form = Parameters();
  TAdvEdit& destination = Edit(*form, "DestinationFileInput");
  // Starts from a format that differs from the first case, so that the typed .jpeg has to change
  // it.
  Choose(List(*form, "FormatInput"), Ordinal(efBitmap));
  // The rows depend on their order: "/out/Image" has no extension and keeps the JPEG of the row
  // before, and "c.txt" keeps the bitmap format of "b.Bmp". The case of the letters does not
  // matter.
  const struct {
    const char* Typed;
    TExportFormat Format;
  } cases[] = {
      {"/out/Image.jpeg", efJPEG}, {"/out/Image", efJPEG}, {"/out/a.TIF", efTIFF},
      {"/out/b.Bmp", efBitmap},    {"/out/c.txt", efBitmap},
  };
  for (const auto& c : cases) {
    Type(destination, c.Typed);
    EXPECT_EQ(form->Format(), c.Format) << c.Typed;
    // Typing changes the format but leaves the name as typed. The name is corrected only when a
    // format is chosen.
    EXPECT_EQ(destination.text(), c.Typed);
    EXPECT_EQ(List(*form, "FormatInput").currentIndex(), Ordinal(c.Format)) << c.Typed;
  }
  Type(destination, "/out/Image");
  // Cancel in the options dialog drops the options, not the format: TIFF stays chosen and the name
  // gets its extension.
  ChooseWithOptions(*form, efTIFF, false);
  EXPECT_EQ(destination.text(), "/out/Image.tif");
  EXPECT_EQ(form->Values().DestinationFile, "/out/Image.tif");

  // An extension that already suits the format stays, with its case and with "jpeg" next to "jpg".
  // The dot in the folder "/x.y" is not taken for the start of an extension, and an empty name
  // stays empty instead of becoming ".png".
  const struct {
    const char* Name;
    TExportFormat Format;
    const char* Corrected;
  } names[] = {
      {"", efPNG, ""},           {"a.png", efPNG, "a.png"},   {"a.PNG", efPNG, "a.PNG"},
      {"a.jpeg", efJPEG, "a.jpeg"}, {"a.jpg", efTIFF, "a.tif"}, {"/x.y/name", efBitmap, "/x.y/name.bmp"},
  };
  for (const auto& n : names) EXPECT_EQ(TRenderForm::CorrectExtension(n.Name, n.Format), n.Corrected) << n.Name;
}

TEST_F(RenderDialog, ExportOptionsOkRefreshesTheEstimateAndCancelKeepsTheSettings) {
  auto form = Parameters();
  // PNG is the default, so another format comes first to make the choice of PNG a change.
  Choose(List(*form, "FormatInput"), Ordinal(efBitmap));
  ChooseWithOptions(*form, efPNG, false, [](TExportForm& options) {
    options.findChild<QCheckBox*>("TransparencyCheck")->setChecked(true);
  });
  EXPECT_FALSE(form->Values().Settings.SaveTransparency());
  // Three bytes for a pixel without transparency, four with it. That the cancelled check mark does
  // not count shows here as well as in the settings.
  EXPECT_EQ(form->PixelSize(), 3);
  EXPECT_TRUE(test::AnswerModal<TExportForm>(
      [&] { Control<QPushButton>(*form, "OptionsButton").click(); },
      [](TExportForm& options) {
        options.findChild<QCheckBox*>("TransparencyCheck")->setChecked(true);
        options.findChild<QPushButton*>("OkButton")->click();
      }));
  EXPECT_TRUE(form->Values().Settings.SaveTransparency());
  EXPECT_EQ(form->PixelSize(), 4);
  // The width 640 at the ratio 4:3 gives 480 lines: 640 x 480 x 4 bytes x 0.6 are 737280 bytes, or
  // 0.703125 MB.
  EXPECT_DOUBLE_EQ(form->EstimatedSpace(), 640 * 0.6 * 4 * 480 / 1048576.0);
  // A format without options has no button to open them.
  Choose(List(*form, "FormatInput"), Ordinal(efBitmap));
  EXPECT_FALSE(Control<QPushButton>(*form, "OptionsButton").isEnabled());
}

TEST_F(RenderDialog, UnitsConvertSizesAndResolutionAndTheAspectRatioFollowsTheWidth) {
  auto form = Parameters({}, 2.0);
  TAdvComboBox& resolution = List(*form, "ResolutionInput");
  // The second unit counts pixels per centimetre: 100 x 2.54 are 254 per inch, the unit in which
  // Resolution() answers.
  Choose(List(*form, "ResolutionUnitInput"), 1);
  Type(resolution, "100");
  EXPECT_DOUBLE_EQ(form->Resolution(), 254);
  EXPECT_EQ(resolution.Text(), "100");
  Choose(List(*form, "ResolutionUnitInput"), 0);
  // A change of unit converts the shown text and leaves the resolution itself alone.
  EXPECT_EQ(resolution.Text(), "254");

  TAdvComboBox& width = List(*form, "WidthInput");
  TAdvComboBox& height = List(*form, "HeightInput");
  Type(width, "1000");
  EXPECT_EQ(form->Values().Width, 1000);
  // 1000 pixels at the ratio 2.0 give 500 lines.
  EXPECT_EQ(form->Values().Height, 500);
  EXPECT_EQ(height.Text(), "500");
  Choose(List(*form, "UnitInput"), 1);
  // 1000 pixels at 254 per inch are 3.937 inches.
  EXPECT_EQ(width.Text(), "3.937");
  // In inches, 400 would be 101600 pixels and exceed the limit of 100000, and 0.001 would be about
  // a quarter of a pixel. A refused input leaves the last valid width in place.
  for (const char* refused : {"400", "0.001", "-1", "abc"}) {
    Type(width, refused);
    EXPECT_EQ(form->Values().Width, 1000) << refused;
  }
  Type(width, "2");
  EXPECT_EQ(form->Values().Width, 508);
  EXPECT_EQ(form->Values().Height, 254);
  // Centimetres: 508 pixels at 100 per centimetre are 5.08. The following inputs use the same
  // factor, so 393.71 means 39371 pixels.
  Choose(List(*form, "UnitInput"), 2);
  EXPECT_EQ(width.Text(), "5.08");
  Type(width, "393.71");
  EXPECT_EQ(form->Values().Width, 39371);
  Type(width, "1000");
  // The limit itself is still allowed; one pixel more is refused below.
  EXPECT_EQ(form->Values().Width, 100000);
  Type(width, "1000.01");
  EXPECT_EQ(form->Values().Width, 100000) << "100001 pixels are refused";
  Type(width, "394");
  EXPECT_EQ(form->Values().Width, 39400);
  // The portion follows the size.
  EXPECT_EQ(form->Values().Portion.Right, 39400);
  EXPECT_EQ(form->Values().Portion.Bottom, 19700);
}

TEST_F(RenderDialog, TheTwoGigabyteCheckCountsTilesOnlyWhereTheFractalAllowsPortions) {
  const std::string message =
      "The size of the image (or the size of individual tiles) exceeds 2 GB.\nEither decrease the size, or split "
      "the image into more tiles.";
  // The image has 50000 x 50000 pixels, 2.5 billion. Split 2 x 2, a tile still has 625 million and
  // is refused; split 4 x 4 it has about 156 million and passes. The last row has the same small
  // tiles, but without the flag they do not count and the whole image is judged.
  const struct {
    bool Tiles;
    int Count;
    bool Allowed;
    bool Refused;
  } cases[] = {
      {false, 1, true, true}, {true, 2, true, true}, {true, 4, true, false}, {true, 4, false, true},
  };
  for (const auto& c : cases) {
    TRenderFlags flags;
    if (c.Allowed) flags.Include(TRenderFlag::rfIsRenderAllowed);
    // The ratio 1.0 makes the height follow the typed width, so the image is square.
    auto form = Parameters(flags, 1.0);
    Type(Edit(*form, "DestinationFileInput"), QString::fromStdString(Path("Big.png")));
    Type(List(*form, "WidthInput"), "50000");
    Check(*form, "TilesCheck").setChecked(c.Tiles);
    Type(Edit(*form, "HorTilesInput"), QString::number(c.Count));
    Type(Edit(*form, "VerTilesInput"), QString::number(c.Count));
    const std::vector<std::string> texts = Render(*form);
    // The message counts only as the first box, as other questions may follow once the size has
    // passed.
    const bool refused = !texts.empty() && texts.front() == message;
    EXPECT_EQ(refused, c.Refused) << c.Count << " tiles " << form->Values().Width << "x" << form->Values().Height
                                  << " " << form->Values().HorTiles << (texts.empty() ? "" : texts.front());
    // A refusal leaves the dialog open with the focus on the width; otherwise Render closes it.
    EXPECT_EQ(form->isVisible(), c.Refused);
    if (c.Refused) {
      EXPECT_EQ(form->focusWidget(), &List(*form, "WidthInput"));
    }
  }
}

TEST_F(RenderDialog, TheChecksOfRenderNameTheInputAndKeepTheDialogOpen) {
  auto form = Parameters();
  TAdvEdit& destination = Edit(*form, "DestinationFileInput");
  // Expects exactly one box: Render stops at the first failed check and puts the focus on the
  // input it names. The ASSERT leaves only this lambda, before texts[0] would be read from an
  // empty list.
  const auto refused = [&](const std::string& text, QWidget* focus) {
    const std::vector<std::string> texts = Render(*form);
    ASSERT_EQ(texts.size(), 1u) << text;
    EXPECT_EQ(texts[0], text);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), focus) << text;
  };
  // A relative path, a folder that does not exist, a character the dialog does not accept and an
  // empty name all get the same message. Linux file systems usually allow the question mark, so
  // that refusal is a rule of the dialog.
  for (const std::string& name : {std::string("relative.png"), Path("missing/a.png"), Path("bad?name.png"), std::string()}) {
    Type(destination, QString::fromStdString(name));
    refused("Please enter a valid destination file first.", &destination);
  }
  // The refused name must not leave a file behind either.
  EXPECT_FALSE(fs::exists(Path("bad?name.png")));

  Type(destination, QString::fromStdString(Path("Spiral.png")));
  Check(*form, "PortionCheck").setChecked(true);
  Type(Edit(*form, "LeftInput"), "300");
  // Equal edges are refused too, since the portion would be empty.
  Type(Edit(*form, "RightInput"), "300");
  refused("The left edge of the portion to be rendered must be smaller than the right edge.",
          &Edit(*form, "LeftInput"));
  // Negative edges are accepted as input, but from -100000 to 300 the portion is 100300 pixels
  // wide.
  Type(Edit(*form, "LeftInput"), "-100000");
  refused("The width of the portion to be rendered must not exceed 100000 pixels.", &Edit(*form, "LeftInput"));
  // The horizontal edges have to be valid again before the vertical ones are tested, because the
  // first failed check hides the later ones.
  Type(Edit(*form, "LeftInput"), "0");
  Type(Edit(*form, "BottomInput"), "-1");
  refused("The top edge of the portion to be rendered must be smaller than the bottom edge.",
          &Edit(*form, "TopInput"));
  Check(*form, "PortionCheck").setChecked(false);

  // More tiles than pixels.
  Check(*form, "TilesCheck").setChecked(true);
  // The width 4 at 4:3 gives a height of 3, so 5 tiles across and later 9 tiles down are more than
  // there are pixels.
  Type(List(*form, "WidthInput"), "4");
  Type(Edit(*form, "HorTilesInput"), "5");
  refused("The image is too small to be split into this many tiles.", &Edit(*form, "HorTilesInput"));
  // Two tiles across fit into 4 pixels, which lets the check reach the vertical number.
  Type(Edit(*form, "HorTilesInput"), "2");
  Type(Edit(*form, "VerTilesInput"), "9");
  refused("The image is too small to be split into this many tiles.", &Edit(*form, "VerTilesInput"));
  Check(*form, "TilesCheck").setChecked(false);

  // An existing file of the name asks; Cancel goes back to the name.
  Touch("Spiral 00001.png");
  std::vector<std::string> texts = Render(*form, true);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The destination file(s) might already exist.\nDo you want to replace them?");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->focusWidget(), &destination);
  // Too little space asks too; Continue closes the dialog.
  FFree = 1;
  Type(List(*form, "WidthInput"), "640");
  texts = Render(*form);
  // The numbered file still exists, so the question about replacing comes first again and is
  // answered with its first button before the one about space.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1],
            "Zentrovarium might run out of disk space in the destination folder or the system folder while "
            "rendering.\nDo you want to continue anyway?");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(RenderDialog, MotionBlurAndTilesAskBeforeRendering) {
  // Without rfIsRenderAllowed, so the tiles bring up a second question besides the one about
  // motion blur.
  TRenderFlags flags{TRenderFlag::rfIsAnimation};
  auto form = Parameters(flags);
  Type(Edit(*form, "DestinationFileInput"), QString::fromStdString(Path("Spiral.png")));
  Choose(List(*form, "MotionBlurInput"), 2);
  Check(*form, "TilesCheck").setChecked(true);
  // Cancel at the first question ends the attempt, so the second one does not appear.
  const std::vector<std::string> texts = Render(*form, true);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "Motion blur will not be calculated accurately when the image is split into tiles.\nYou should either "
            "disable motion blur or uncheck the Split into tiles option.\n\nDo you want to continue anyway?");
  EXPECT_TRUE(form->isVisible());
  const std::vector<std::string> all = Render(*form);
  ASSERT_EQ(all.size(), 2u);
  // Only the first 61 characters are compared, enough to tell which question it is.
  EXPECT_EQ(all[1].substr(0, 61), "This fractal cannot be split into tiles efficiently because i");
  EXPECT_FALSE(form->isVisible());
}

TEST_F(RenderDialog, TheFileNamesShowTheFirstElevenFramesAndAMovieItsOwnName) {
  auto form = Parameters({TRenderFlag::rfIsAnimation}, 1, 250);
  Type(Edit(*form, "DestinationFileInput"), "/out/Spiral.png");
  // The second range is the entire animation. The label lists 11 of its 250 names, so it stays
  // short however long the animation is.
  Choose(List(*form, "FrameRangeInput"), 1);
  const QStringList names = LabelText(*form, "FileNamesLabel").split(", ");
  ASSERT_EQ(names.size(), 11);
  EXPECT_EQ(names.front(), "Spiral-00001.png");
  EXPECT_EQ(names.back(), "Spiral-00011.png");
  // PixelSize covers all frames of the range: 3 bytes x 250 frames.
  EXPECT_EQ(form->PixelSize(), 3 * 250);
  EXPECT_FALSE(Edit(*form, "BeginFrameInput").isEnabled());
  EXPECT_EQ(Edit(*form, "EndFrameInput").text(), "250");
  // The first range is the current frame alone, number 3 as passed by the fixture.
  Choose(List(*form, "FrameRangeInput"), 0);
  EXPECT_EQ(LabelText(*form, "FileNamesLabel"), "Spiral-00003.png");
  Choose(List(*form, "FrameRangeInput"), 2);
  Type(Edit(*form, "BeginFrameInput"), "20");
  // The last input wins: an end of 10 below the begin of 20 pulls the begin down to 10.
  Type(Edit(*form, "EndFrameInput"), "10");
  EXPECT_EQ(form->Values().BeginFrame, 10);
  EXPECT_EQ(form->Values().EndFrame, 10);
  Type(Edit(*form, "OffsetInput"), "5");
  // The offset is added to the frame number in the name: 10 + 5 gives 00015.
  EXPECT_EQ(LabelText(*form, "FileNamesLabel"), "Spiral-00015.png");

  // A movie is one file without a frame number, so the offset is emptied and disabled.
  ChooseWithOptions(*form, efMovie, false);
  EXPECT_EQ(LabelText(*form, "FileNamesLabel"), "Spiral.avi");
  EXPECT_EQ(Edit(*form, "OffsetInput").text(), "");
  EXPECT_FALSE(Edit(*form, "OffsetInput").isEnabled());
}

TEST_F(RenderDialog, TilesPortionAntiAliasingAndMotionBlurShowTheirValues) {
  // Letters count the columns and digits the rows: 3 across and 2 down end at C2. At most 9 tiles
  // are allowed each way, so I9 is the last possible name.
  EXPECT_EQ(TilesInfoText(3, 2), "6 tiles, numbered from A1 to C2");
  EXPECT_EQ(TilesInfoText(1, 1), "1 tile, numbered A1");
  EXPECT_EQ(TilesInfoText(9, 9), "81 tiles, numbered from A1 to I9");
  auto form = Parameters({TRenderFlag::rfIsAnimation});
  Check(*form, "PortionCheck").setChecked(true);
  Check(*form, "TilesCheck").setChecked(true);
  // Splitting into tiles and rendering a portion exclude each other: checking the tiles clears the
  // portion and locks it until they are unchecked.
  EXPECT_FALSE(Check(*form, "PortionCheck").isChecked());
  EXPECT_FALSE(Check(*form, "PortionCheck").isEnabled());
  Type(Edit(*form, "HorTilesInput"), "3");
  EXPECT_EQ(LabelText(*form, "TilesInfoLabel"), "6 tiles, numbered from A1 to C2");
  // Ten is out of range, so the 3 typed before stays.
  Type(Edit(*form, "HorTilesInput"), "10");
  EXPECT_EQ(form->Values().HorTiles, 3);
  Check(*form, "TilesCheck").setChecked(false);
  EXPECT_TRUE(Check(*form, "PortionCheck").isEnabled());

  // The expected fields for each choice. Choice 0 turns anti-aliasing off and empties the fields,
  // with -1 for no selected subdivision. Only choice 4 lets the user edit them, starting from
  // usable values.
  const struct {
    int Choice;
    const char *Threshold, *Depth;
    int Subdivisions;
  } presets[] = {{0, "", "", -1}, {1, "0.3", "1", 0}, {2, "0.1", "1", 1}, {3, "0", "1", 1}, {4, "0.1", "1", 1}};
  for (const auto& p : presets) {
    Choose(List(*form, "AntiAliasingInput"), p.Choice);
    EXPECT_EQ(List(*form, "ThresholdInput").Text(), p.Threshold) << p.Choice;
    EXPECT_EQ(List(*form, "DepthInput").Text(), p.Depth) << p.Choice;
    EXPECT_EQ(List(*form, "SubdivisionsInput").currentIndex(), p.Subdivisions) << p.Choice;
    EXPECT_EQ(List(*form, "DepthInput").isEnabled(), p.Choice == 4) << p.Choice;
  }
  Type(List(*form, "DepthInput"), "3");
  Type(List(*form, "ThresholdInput"), "2.5");
  // 3.5 is refused, and the threshold keeps the 2.5 typed before it.
  Type(List(*form, "ThresholdInput"), "3.5");
  EXPECT_EQ(ChosenAntiAliasing(form->Values()).Depth, 3);
  EXPECT_DOUBLE_EQ(ChosenAntiAliasing(form->Values()).Threshold, 2.5);

  // The presets show their amount in percent in a locked field. Only choice 4 opens it, with 50 to
  // begin with.
  const struct {
    int Choice;
    const char* Amount;
  } blur[] = {{0, "0"}, {1, "25"}, {2, "50"}, {3, "100"}, {4, "50"}};
  for (const auto& b : blur) {
    Choose(List(*form, "MotionBlurInput"), b.Choice);
    EXPECT_EQ(List(*form, "BlurAmountInput").Text(), b.Amount) << b.Choice;
    EXPECT_EQ(List(*form, "BlurAmountInput").isEnabled(), b.Choice == 4) << b.Choice;
  }
  Type(List(*form, "BlurAmountInput"), "250");
  // The field is in percent and the result is a factor: 250 becomes 2.5. Amounts above 100 are
  // allowed.
  EXPECT_DOUBLE_EQ(ChosenMotionBlur(form->Values()), 2.5);
}

TEST_F(RenderDialog, SkipExistingChecksTheSetsWithoutAFileAndLeavesNoChoice) {
  const std::string file = Path("Sets.zpr");
  {
    // The stream lives in its own block, so the file is complete on disk before the dialog reads
    // it.
    std::ofstream out(file);
    out << "comment {\n}\n";
    // The titles are unsorted and mix upper and lower case. The list sorts them without regard to
    // case; by character codes "Bravo" would come before "alpha". Each entry's name differs from
    // its title, which shows that the list uses the title.
    for (const char* title : {"Echo", "alpha", "Delta", "Bravo", "charlie"})
      out << title << "_set {\nfractal:\n  title=\"" << title << "\" width=8 height=6 layers=0\n}\n";
    out << "sets.zfm:Formula {\ndefault:\n  title = \"Formula\"\n}\n";
  }
  fs::create_directory(Path("out"));
  // Two of the five sets already have their image in the destination folder.
  Touch("out/Bravo.png");
  Touch("out/Echo.png");
  std::unique_ptr<TRenderForm> form(TRenderForm::CreateParameterFile(nullptr, file));
  Show(*form);
  EXPECT_EQ(form->windowTitle(), "Render Parameter File to Disk");
  Type(Edit(*form, "DestinationFolderInput"), QString::fromStdString(Path("out")));
  auto& list = Control<QListWidget>(*form, "ImagesList");
  ASSERT_EQ(list.count(), 5) << "neither the comment nor the formula entry";
  EXPECT_EQ(list.item(0)->text(), "alpha");
  EXPECT_EQ(list.item(4)->text(), "Echo");
  EXPECT_EQ(form->Values().CheckedTitles.size(), 5u);
  // The second choice checks only sets whose file does not exist yet: Bravo and Echo drop out, and
  // the rest keep the order of the list.
  Choose(List(*form, "FileSelectInput"), 1);
  EXPECT_EQ(form->Values().CheckedTitles, (std::vector<std::string>{"alpha", "charlie", "Delta"}));
  // 3 bytes x 3 checked sets x 100 frames.
  EXPECT_EQ(form->PixelSize(), 3 * 3 * 100);
  // The check marks follow from the files here, so the user cannot change them. Only the third
  // choice below makes them editable.
  for (int i = 0; i < list.count(); ++i) EXPECT_FALSE(list.item(i)->flags() & Qt::ItemIsUserCheckable);
  // Another format has no files yet.
  Choose(List(*form, "FileFormatInput"), Ordinal(efBitmap));
  EXPECT_EQ(form->Values().CheckedTitles.size(), 5u);
  Choose(List(*form, "FileSelectInput"), 2);
  EXPECT_TRUE(list.item(0)->flags() & Qt::ItemIsUserCheckable);
  list.item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form->Values().CheckedTitles.size(), 4u);
  Choose(List(*form, "FileTypeInput"), 1);
  // Four sets are left after one was unchecked: 4 x 3 bytes, without a factor for frames.
  EXPECT_EQ(form->PixelSize(), 4 * 3) << "stills have one frame";
}

TEST_F(RenderDialog, SettingsStartWithTheirDefaultsAreClampedAndComeBackInANewDialog) {
  {
    // This dialog is destroyed at the end of its block, so the second one can know its values only
    // from the stored settings.
    auto form = Parameters({}, 1.0);
    const TRenderDialogValues& v = form->Values();
    EXPECT_EQ(v.Format, efPNG);
    EXPECT_EQ(v.Width, 640);
    EXPECT_EQ(v.Height, 640) << "the original aspect ratio";
    EXPECT_DOUBLE_EQ(v.Resolution, 300);
    EXPECT_EQ(v.FrameRange, TFrameRangeChoice::frEntireAnimation);
    EXPECT_EQ(v.AntiAliasing, TAntiAliasingChoice::acNormal);
    EXPECT_EQ(v.MotionBlur, TMotionBlurChoice::mcNormal);
    EXPECT_TRUE(v.GenerateLog);
    EXPECT_FALSE(v.ForceLinear);
    EXPECT_TRUE(v.OriginalAspect);
    EXPECT_EQ(v.HorTiles, 2);
    EXPECT_FALSE(Control<QWidget>(*form, "AnimationGroup").isVisible());
    EXPECT_EQ(form->width(), ScaleDpi(*form, TRenderForm::kClientWidth));
    // With the original aspect ratio switched off, the height can be typed without changing the
    // width: 640 x 123.
    Check(*form, "OriginalAspectCheck").click();
    Type(List(*form, "HeightInput"), "123");
    Choose(List(*form, "UnitInput"), 2);
    Choose(List(*form, "AntiAliasingInput"), 0);
    Check(*form, "ForceLinearCheck").setChecked(true);
    Check(*form, "TilesCheck").setChecked(true);
    Type(Edit(*form, "VerTilesInput"), "7");
  }
  RestartSettings();
  {
    auto form = Parameters({}, 1.0);
    const TRenderDialogValues& v = form->Values();
    EXPECT_EQ(v.Width, 640);
    EXPECT_EQ(v.Height, 123);
    EXPECT_EQ(List(*form, "UnitInput").currentIndex(), 2);
    EXPECT_EQ(v.AntiAliasing, TAntiAliasingChoice::acOff);
    EXPECT_TRUE(v.ForceLinear);
    EXPECT_TRUE(Check(*form, "TilesCheck").isChecked());
    EXPECT_EQ(v.VerTiles, 7);
  }
  // Stored values out of range.
  QWidget named;
  // The plain widget stands in for the dialog: with the same object name, what is written for it
  // is read back by the real dialog.
  named.setObjectName("RenderForm");
  {
    // The writer is released at the end of this block, before the dialog below reads the settings.
    const auto writer = AutoFormWriter(*ConfigManager(), named);
    TStructuredSerializer& stored = writer->GetSerializer();
    // Values are brought into range rather than dropped: format 9 becomes the last one, height -4
    // becomes 1 and 12 tiles become 9. OriginalAspect is off so that the height is judged by
    // itself and not computed from the width.
    for (const auto& [key, value] : {std::pair{"FileFormat", 9}, std::pair{"ImageWidth", 1},
                                     std::pair{"ImageHeight", -4}, std::pair{"BeginFrame", 30},
                                     std::pair{"EndFrame", 20}, std::pair{"HorTiles", 12},
                                     std::pair{"OriginalAspect", 0}})
      stored.SerializeInteger(key, value);
  }
  auto form = Parameters({}, 1.0);
  const TRenderDialogValues& v = form->Values();
  EXPECT_EQ(v.Format, efMovie);
  EXPECT_EQ(v.Width, 1);
  EXPECT_EQ(v.Height, 1);
  EXPECT_EQ(v.BeginFrame, 30);
  // When loading, the begin is kept and the end is raised to it, from 20 to 30. While typing it is
  // the last input that wins.
  EXPECT_EQ(v.EndFrame, 30);
  EXPECT_EQ(v.HorTiles, 9);
}

// Every caption shows whole: no label or check box is narrower than its text needs (the program's font is wider
// than the one the places were first drawn for).
TEST_F(RenderDialog, EveryCaptionFitsItsControlInBothModes) {
  // Checks two things for each caption: that the control is as wide as its text needs, and that it
  // does not reach past the right edge of its parent, which would cut it off even at full width.
  const auto captionsFit = [](TRenderForm& form) {
    for (QWidget* control : form.findChildren<QWidget*>()) {
      // Controls hidden in the current mode are skipped, as nobody sees their captions.
      if (!control->isVisibleTo(&form)) continue;
      auto* label = qobject_cast<QLabel*>(control);
      auto* check = qobject_cast<QCheckBox*>(control);
      // Captions, not the values and file names that named labels show.
      if ((label == nullptr || label->text().isEmpty() || !label->objectName().isEmpty()) && check == nullptr) continue;
      const QString text = label != nullptr ? label->text() : check->text();
      EXPECT_GE(control->width(), control->sizeHint().width()) << text.toStdString();
      const QRect inParent = control->geometry();
      EXPECT_LE(inParent.right(), control->parentWidget()->contentsRect().right()) << text.toStdString();
    }
  };
  {
    // The animation flag brings in the animation controls, so their captions are measured too.
    auto form = Parameters({TRenderFlag::rfIsAnimation, TRenderFlag::rfIsRenderAllowed});
    Check(*form, "TilesCheck").setChecked(true);
    captionsFit(*form);
  }
  // The fresh folder holds no Sets.zpr; the captions do not depend on the sets in it.
  std::unique_ptr<TRenderForm> form(TRenderForm::CreateParameterFile(nullptr, FFolder + "/Sets.zpr"));
  Show(*form);
  captionsFit(*form);
}

TEST_F(RenderDialog, TheWarningShowsWhenTheEstimateExceedsEitherSpaceHalvedOnOneDevice) {
  auto form = Parameters({}, 1.0);
  Type(Edit(*form, "DestinationFileInput"), QString::fromStdString(Path("new/folder/Spiral.png")));
  // 640 x 640 x 3 x 0.6 bytes.
  const double estimate = 640 * 0.6 * 3 * 640 / 1048576.0;
  EXPECT_EQ(LabelText(*form, "EstimatedValue"), QString::asprintf("%.1f MB", estimate));
  auto& warning = Control<QLabel>(*form, "WarningIcon");
  // Against the estimate of about 0.7 MB, 1 MB is enough and 0.5 MB is not. If both folders are on
  // one device, each counts with half of the space: 1 MB becomes 0.5 and warns, 2 MB becomes 1 and
  // does not.
  const struct {
    std::int64_t Free;
    bool SameDevice;
    bool Warning;
  } cases[] = {
      {kMegabyte, false, false}, {kMegabyte / 2, false, true}, {kMegabyte, true, true}, {2 * kMegabyte, true, false},
      {-1, false, false},
  };
  for (const auto& c : cases) {
    FFree = c.Free;
    FSameDevice = c.SameDevice;
    // Typing another width and then the old one makes the dialog query the space again while the
    // estimate ends where it was.
    Type(List(*form, "WidthInput"), "639");
    Type(List(*form, "WidthInput"), "640");
    EXPECT_EQ(form->WarningShown(), c.Warning) << c.Free << " " << c.SameDevice;
    EXPECT_EQ(warning.isVisible(), c.Warning);
    const double shown = c.Free < 0 ? -1 : (c.SameDevice ? c.Free / 2.0 : c.Free) / 1048576.0;
    EXPECT_DOUBLE_EQ(form->AvailableDestination(), shown);
    EXPECT_EQ(LabelText(*form, "AvailableDestinationValue"),
              c.Free < 0 ? QString() : QString::asprintf("%.1f MB", shown));
  }
}

TEST_F(RenderDialog, TheRealSpaceQueryOfANewFolderMeasuresItsNearestParent) {
  // The real queries, not the replacements that SetUp installed.
  const TRenderSpaceQueries real = SystemSpaceQueries();
  // The search goes up from the missing parts of the path to the first folder that exists. A
  // relative path has no such folder and gives an empty string.
  EXPECT_EQ(NearestExistingFolder(Path("not/yet/here.png")), FFolder);
  EXPECT_EQ(NearestExistingFolder("relative/x"), "");
  EXPECT_TRUE(real.SameDevice(Path("a/b"), FFolder));
  const auto df = [this] {
    // -B1 asks for plain bytes, and tail drops the header line. If the command cannot be started,
    // the result stays -1 and fails the check that the reading is above 0.
    const std::string command = "df -B1 --output=avail '" + FFolder + "' | tail -1";
    FILE* pipe = popen(command.c_str(), "r");
    long long available = -1;
    if (pipe != nullptr) {
      EXPECT_EQ(std::fscanf(pipe, "%lld", &available), 1);
      pclose(pipe);
    }
    return static_cast<double>(available);
  };
  // Others write to the disk meanwhile: the query must lie between two readings of df around it.
  const double before = df();
  const auto measured = static_cast<double>(real.FreeSpace(Path("new/folder")));
  const double after = df();
  ASSERT_GT(before, 0);
  // Free space can rise or fall between the readings, hence min and max, with a margin of 1 MB on
  // both sides.
  EXPECT_GE(measured, std::min(before, after) - 1048576.0);
  EXPECT_LE(measured, std::max(before, after) + 1048576.0);
  EXPECT_EQ(real.FreeSpace("relative"), -1);
}

TEST_F(RenderDialog, EveryControlHasItsPopupText) {
  auto form = Parameters();
  // Comparing with an empty list instead of checking a count makes a failure print the entries
  // concerned.
  EXPECT_EQ(test::ControlsWithoutHelpContext(*form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(*form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
