// The Export Options dialog offscreen: the panels and checks of each format's options with the dialog's height,
// the compressor list and its configuration, the key-frame rule, the quality's value and what the dialog stores.

#include "shell/export/ExportOptionsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/AVIMovie.h"
#include "foundation/ProgramVersion.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "shell/tests/support/TestCompressors.h"

namespace zt {
namespace {

using enum TExportFormat;
using test::TTestCompressors;

// Runs the real dialog modally. A test prepares form.Settings(), calls Show with a function that
// works the controls while the dialog is up, and reads the settings again afterwards, since the
// form outlives its modal run. Controls are found by their object names.
class ExportForm : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the settings manager is made when the test's
  // folders are already in place.
  void SetUp() override { RestartSettings(); }

  // A settings manager read afresh from the store, as at the next start of the program.
  static void RestartSettings() {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
  }
  template <class T>
  static T& Control(TExportForm& form, const char* name) {
    // A child is found only if the object name matches and it is a T or derived from T. That is
    // why asking for QWidget finds a panel of whatever widget class.
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  static QWidget& Panel(TExportForm& form, const char* name) { return Control<QWidget>(form, name); }
  static QCheckBox& Check(TExportForm& form, const char* name) { return Control<QCheckBox>(form, name); }
  static TAdvComboBox& Compressors(TExportForm& form) { return Control<TAdvComboBox>(form, "CompressorInput"); }
  static QPushButton& Configure(TExportForm& form) { return Control<QPushButton>(form, "ConfigureButton"); }
  static TAdvEdit& KeyFrames(TExportForm& form) { return Control<TAdvEdit>(form, "KeyFramesInput"); }
  static QSlider& Quality(TExportForm& form) { return Control<QSlider>(form, "QualityTrackBar"); }

  // Shows the dialog for Format, runs Act while it is up, and returns ShowModal's result.
  static int Show(TExportForm& form, TExportFormat format, const std::function<void(TExportForm&)>& act) {
    // The enum value is the index, so ExportFormatOptions has to keep the order of TExportFormat.
    form.SetOptions(ExportFormatOptions[static_cast<std::size_t>(format)]);
    // Neither Accepted (1) nor Rejected (0), so a ShowModal that never returned a result cannot
    // pass for either.
    int result = -1;
    // ShowModal blocks, so the controls have to be worked from inside its event loop. The
    // functions passed in this file end with Ok or Cancel, which lets ShowModal return.
    EXPECT_TRUE(test::AnswerModal<TExportForm>([&] { result = form.ShowModal(); }, [&](TExportForm& shown) {
      // Focused for the keys.
      shown.activateWindow();
      // Activation arrives asynchronously. Both the widgets' active window and the platform's
      // focus window must be this dialog before setFocus and the key clicks behave as they do for
      // a user.
      EXPECT_TRUE(test::WaitFor([&] {
        return QApplication::activeWindow() == &shown && QGuiApplication::focusWindow() == shown.windowHandle();
      }));
      act(shown);
    }));
    return result;
  }
  // Chooses the list item Index as the user does, with the keyboard.
  static void Choose(TAdvComboBox& list, int index) {
    // One key press moves one item, and at most one of the two loops runs: from item 2 to item 1
    // is a single Up, and an item already chosen gets no key. The index must exist in the list, or
    // the loop would never reach it.
    list.setFocus();
    while (list.currentIndex() < index) QTest::keyClick(&list, Qt::Key_Down);
    while (list.currentIndex() > index) QTest::keyClick(&list, Qt::Key_Up);
  }
  // Types Text into the field and leaves it with Tab (Enter would press OK).
  static void Type(TAdvEdit& field, const QString& text) {
    field.setFocus();
    // The old text has to go first: typing "12" into a field holding "4" must give 12, not 412 or
    // 124.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Tab);
  }
  static void Ok(TExportForm& form) { Control<QPushButton>(form, "OkButton").click(); }
  static void Cancel(TExportForm& form) { Control<QPushButton>(form, "CancelButton").click(); }

  test::TXdgFolders FFolders;
  test::TModalWatcher FWatcher;
  TTestCompressors FCompressors;
};

TEST_F(ExportForm, EachFormatShowsItsPanelsAndTheChecksItAllowsInAClientAsHighAsThePanels) {
  // The panel flags say what is visible. The Enabled and Checked flags describe the boxes as the
  // dialog opens, and the Checked ones are also what OK must store. Photoshop is the special row:
  // its stored layers are on, so transparency shows checked and locked although it was stored as
  // off.
  struct TCase {
    TExportFormat Format;
    bool CompressorPanel, QualityPanel, OptionsPanel;
    bool TransparencyEnabled, TransparencyChecked, LayersEnabled, LayersChecked;
  };
  // Stored: layers on, transparency off.
  const TCase cases[] = {
      {efBitmap, false, false, false, false, false, false, false},
      {efPhotoshop, false, false, true, false, true, true, true},
      {efPNG, false, false, true, true, false, false, false},
      {efJPEG, false, true, false, false, false, false, false},
      {efTarga, false, false, true, true, false, false, false},
      {efTIFF, false, false, true, true, false, false, false},
      {efMovie, true, true, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ExportFormatNames[static_cast<std::size_t>(c.Format)]);
    TExportForm form(nullptr, FCompressors.List());
    // Set for each case anew, because OK in the case before has stored its own values and a new
    // form starts from the stored ones.
    form.Settings().SetSaveLayers(true);
    form.Settings().SetSaveTransparency(false);
    EXPECT_EQ(Show(form, c.Format,
                   [&](TExportForm& shown) {
                     EXPECT_EQ(shown.windowTitle(), "Export Options");
                     EXPECT_EQ(Panel(shown, "CompressorPanel").isVisible(), c.CompressorPanel);
                     EXPECT_EQ(Panel(shown, "QualityPanel").isVisible(), c.QualityPanel);
                     EXPECT_EQ(Panel(shown, "OptionsPanel").isVisible(), c.OptionsPanel);
                     EXPECT_TRUE(Panel(shown, "ButtonPanel").isVisible());
                     const QCheckBox& transparency = Check(shown, "TransparencyCheck");
                     const QCheckBox& layers = Check(shown, "LayersCheck");
                     EXPECT_EQ(transparency.isEnabled(), c.TransparencyEnabled);
                     EXPECT_EQ(transparency.isChecked(), c.TransparencyChecked);
                     EXPECT_EQ(layers.isEnabled(), c.LayersEnabled);
                     EXPECT_EQ(layers.isChecked(), c.LayersChecked);
                     // height adds up the real panels and expected adds up their scaled constants.
                     // Visible panels must follow each other without a gap: for a movie the
                     // compressor panel is at 0, the quality panel starts where it ends, and the
                     // buttons come below that.
                     int height = 0, expected = 0;
                     for (const auto& [name, panelHeight] :
                          {std::pair{"CompressorPanel", TExportForm::kCompressorPanelHeight},
                           std::pair{"QualityPanel", TExportForm::kQualityPanelHeight},
                           std::pair{"OptionsPanel", TExportForm::kOptionsPanelHeight},
                           std::pair{"ButtonPanel", TExportForm::kButtonPanelHeight}}) {
                       const QWidget& panel = Panel(shown, name);
                       if (!panel.isVisible()) continue;
                       EXPECT_EQ(panel.y(), height) << name;
                       height += panel.height();
                       // Each constant is scaled on its own before adding, since rounding the
                       // scaled sum once could differ from the sum of rounded panels.
                       expected += ScaleDpi(shown, panelHeight);
                     }
                     EXPECT_EQ(shown.height(), height);
                     EXPECT_EQ(height, expected);
                     EXPECT_EQ(shown.width(), ScaleDpi(shown, TExportForm::kClientWidth));
                     Ok(shown);
                   }),
              QDialog::Accepted);
    // OK stores the boxes as they stand, disabled ones included: for a bitmap the stored layers go
    // from on to off, and for Photoshop transparency goes from off to on.
    EXPECT_EQ(form.Settings().SaveLayers(), c.LayersChecked);
    EXPECT_EQ(form.Settings().SaveTransparency(), c.TransparencyChecked);
  }
}

TEST_F(ExportForm, LayersOfTheirOwnCheckAndLockTransparencyAndUncheckingThemFreesItWithItsCheck) {
  TExportForm form(nullptr, FCompressors.List());
  form.Settings().SetSaveLayers(false);
  form.Settings().SetSaveTransparency(false);
  Show(form, efPhotoshop, [](TExportForm& shown) {
    QCheckBox& transparency = Check(shown, "TransparencyCheck");
    QCheckBox& layers = Check(shown, "LayersCheck");
    EXPECT_TRUE(transparency.isEnabled());
    EXPECT_FALSE(transparency.isChecked());
    // The click lands 6 pixels from the left edge, on the box itself. The middle of a wide check
    // box may lie beyond its label, where a click does nothing.
    QTest::mouseClick(&layers, Qt::LeftButton, {}, QPoint(6, layers.height() / 2));
    EXPECT_TRUE(layers.isChecked());
    EXPECT_FALSE(transparency.isEnabled());
    EXPECT_TRUE(transparency.isChecked());
    QTest::mouseClick(&layers, Qt::LeftButton, {}, QPoint(6, layers.height() / 2));
    EXPECT_FALSE(layers.isChecked());
    EXPECT_TRUE(transparency.isEnabled());
    // Unlocking does not bring back the unchecked state from before: transparency went from off to
    // on with the layers and stays on, and so it is stored.
    EXPECT_TRUE(transparency.isChecked());
    Ok(shown);
  });
  EXPECT_FALSE(form.Settings().SaveLayers());
  EXPECT_TRUE(form.Settings().SaveTransparency());
}

TEST_F(ExportForm, TheCompressorListStartsUncompressedAndOkStoresTheChosenCompressor) {
  struct TCase {
    const char* Name;
    std::uint32_t Stored;     // the stored compressor, with the configuration "AABB" unless 0
    int Selected;             // the item the list stands on
    int Chosen;               // the item the user chooses
    std::uint32_t Result;     // the compressor OK stores
    const char* Configuration;
  };
  const TCase cases[] = {
      {"uncompressed", 0, 0, 0, 0, ""},
      // Settings from a computer that had another compressor: written as it is, the movie would fail.
      {"not installed", FourCharacterCode("XVID"), 0, 0, 0, ""},
      {"kept", TTestCompressors::kConfigurableCode, 2, 2, TTestCompressors::kConfigurableCode, "AABB"},
      {"another", TTestCompressors::kConfigurableCode, 2, 1, kMotionJPEGCompressor, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExportForm form(nullptr, FCompressors.List());
    form.Settings().SetCompressor(c.Stored);
    // A configuration belongs to a compressor, so the uncompressed case starts without one.
    form.Settings().Configuration().SetText(c.Stored != 0 ? "AABB" : "");
    Show(form, efMovie, [&](TExportForm& shown) {
      TAdvComboBox& list = Compressors(shown);
      // Checked before Choose, which would press keys without end for an item the list lacks.
      ASSERT_EQ(list.count(), 3);
      EXPECT_EQ(list.itemText(0), "(Uncompressed)");
      EXPECT_EQ(list.itemText(1), "Motion JPEG");
      EXPECT_EQ(list.currentIndex(), c.Selected);
      Choose(list, c.Chosen);
      // Only the test compressor has a configuration; "(Uncompressed)" and Motion JPEG have none.
      EXPECT_EQ(Configure(shown).isEnabled(), c.Chosen == 2);
      Ok(shown);
    });
    // In the "another" case the list opens on item 2, one Up chooses Motion JPEG, and "AABB" must
    // be gone because it belonged to the compressor left behind. In the "kept" case no key is
    // pressed and "AABB" survives.
    EXPECT_EQ(form.Settings().Compressor(), c.Result);
    EXPECT_EQ(form.Settings().Configuration().Text(), c.Configuration);
  }
  // Choosing compressors and pressing OK must not open a compressor's own configuration; only the
  // Configure button does.
  EXPECT_TRUE(FCompressors.HandedStates.empty());
}

TEST_F(ExportForm, ConfiguringHandsInTheStoredStateOfTheSameCompressorAndKeepsTheNewOne) {
  struct TCase {
    const char* Name;
    std::uint32_t Stored;
    bool Cancel;
    const char* Handed;
    std::uint32_t Result;
    const char* Configuration;
  };
  const TCase cases[] = {
      {"same compressor", TTestCompressors::kConfigurableCode, false, "AABB", TTestCompressors::kConfigurableCode,
       "0102A0"},
      {"another compressor", kMotionJPEGCompressor, false, "", TTestCompressors::kConfigurableCode, "0102A0"},
      {"cancelled", TTestCompressors::kConfigurableCode, true, "AABB", TTestCompressors::kConfigurableCode, "AABB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The test compressors are shared by the cases, so the states handed over in the case before
    // have to be cleared.
    FCompressors.HandedStates.clear();
    FCompressors.Cancel = c.Cancel;
    TExportForm form(nullptr, FCompressors.List());
    form.Settings().SetCompressor(c.Stored);
    form.Settings().Configuration().SetText("AABB");
    Show(form, efMovie, [&](TExportForm& shown) {
      Choose(Compressors(shown), 2);
      ASSERT_TRUE(Configure(shown).isEnabled());
      Configure(shown).click();
      // With Motion JPEG stored, "AABB" is that compressor's state, so the newly chosen one must
      // be handed an empty text. Exactly one entry also means that one click configures once.
      EXPECT_EQ(FCompressors.HandedStates, std::vector<std::string>{c.Handed});
      // The new state is in the settings as soon as the button's click returns, before OK. A
      // cancelled configuration leaves "AABB" as it was.
      EXPECT_EQ(shown.Settings().Configuration().Text(), c.Configuration);
      Ok(shown);
    });
    EXPECT_EQ(form.Settings().Compressor(), c.Result);
    EXPECT_EQ(form.Settings().Configuration().Text(), c.Configuration);
  }
}

TEST_F(ExportForm, KeyFramesTakeIntegersAboveZeroOnly) {
  TExportForm form(nullptr, FCompressors.List());
  form.Settings().SetKeyFrames(4);
  Show(form, efMovie, [&](TExportForm& shown) {
    TAdvEdit& input = KeyFrames(shown);
    EXPECT_EQ(input.text(), "4");
    // Zero, a negative number and a non-number: each is judged when Tab leaves the field, which
    // then shows the last good value, 4, again.
    for (const char* refused : {"0", "-3", "x"}) {
      Type(input, refused);
      EXPECT_EQ(shown.Settings().KeyFrames(), 4) << refused;
      EXPECT_EQ(input.text(), "4") << refused;
    }
    // A good value after three refused ones shows that a refusal does not block the field.
    Type(input, "12");
    EXPECT_EQ(shown.Settings().KeyFrames(), 12);
    Ok(shown);
  });
  EXPECT_EQ(form.Settings().KeyFrames(), 12);
}

TEST_F(ExportForm, TheQualityShowsItsPositionWithAPercentSign) {
  TExportForm form(nullptr, FCompressors.List());
  form.Settings().SetQuality(85);
  Show(form, efJPEG, [&](TExportForm& shown) {
    QSlider& quality = Quality(shown);
    // Looks the label up and reads it at each call, so it gives the text after the latest key.
    const auto value = [&] { return Control<TAdvLabel>(shown, "QualityValue").text(); };
    EXPECT_EQ(quality.minimum(), 1);
    EXPECT_EQ(quality.maximum(), 100);
    EXPECT_EQ(quality.tickInterval(), 5);
    EXPECT_EQ(value(), "85%");
    quality.setFocus();
    QTest::keyClick(&quality, Qt::Key_Home);
    EXPECT_EQ(value(), "1%");
    QTest::keyClick(&quality, Qt::Key_End);
    // End goes to 100 and Left steps back by one to 99, which is also the value OK stores.
    QTest::keyClick(&quality, Qt::Key_Left);
    EXPECT_EQ(value(), "99%");
    Ok(shown);
  });
  EXPECT_EQ(form.Settings().Quality(), 99);
}

TEST_F(ExportForm, ValuesComeBackInANewDialogAndAfterARestartAndCancelKeepsThemToo) {
  // Each call makes a new form that starts from the stored settings, changes it and leaves it by
  // OK or Cancel; the result tells which.
  const auto edit = [&](TExportFormat format, int quality, bool transparency, bool accept) {
    TExportForm form(nullptr, FCompressors.List());
    return Show(form, format, [&](TExportForm& shown) {
      // Set from code, so it also works where the format hides the quality panel: the PNG dialog
      // below still stores 60.
      Quality(shown).setValue(quality);
      Check(shown, "TransparencyCheck").setChecked(transparency);
      // Only the movie dialog touches the compressor. The later PNG and JPEG dialogs must leave
      // Motion JPEG stored.
      if (format == efMovie) Choose(Compressors(shown), 1);
      accept ? Ok(shown) : Cancel(shown);
    });
  };
  // Reads through a new form that is never shown, so the values come from the settings and not
  // from an earlier dialog's controls.
  const auto stored = [&] {
    TExportForm form(nullptr, FCompressors.List());
    return std::tuple{form.Settings().Quality(), form.Settings().SaveTransparency(), form.Settings().Compressor()};
  };
  EXPECT_EQ(stored(), std::tuple(100, false, 0u));
  EXPECT_EQ(edit(efMovie, 40, false, true), QDialog::Accepted);
  EXPECT_EQ(stored(), std::tuple(40, false, kMotionJPEGCompressor));
  EXPECT_EQ(edit(efPNG, 60, true, true), QDialog::Accepted);
  // The new manager reads the store again, so values kept only in the old manager's memory would
  // be lost here.
  RestartSettings();
  EXPECT_EQ(stored(), std::tuple(60, true, kMotionJPEGCompressor));
  // The caller ignores a cancelled dialog's values, but the dialog keeps them for the next time.
  EXPECT_EQ(edit(efJPEG, 20, false, false), QDialog::Rejected);
  RestartSettings();
  EXPECT_EQ(stored(), std::tuple(20, false, kMotionJPEGCompressor));
}

TEST_F(ExportForm, EveryControlHasItsPopupText) {
  TExportForm form(nullptr, FCompressors.List());
  // Comparing with an empty list instead of a count makes a failure print the entries concerned.
  EXPECT_EQ(test::ControlsWithoutHelpContext(form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
