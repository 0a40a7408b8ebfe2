// The Layer Properties window's formula commands offscreen, with recording browser, editor and recent-list slots:
// choosing an entry from the browser, a drop or a preset, copy and paste of a tab, edit, error trace, the "More..."
// menu's items, and the commands doing nothing without an object.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "compiler/Compiler.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "formula/entries/EntryError.h"
#include "foundation/streams/Stream.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/tests/BrowseDragData.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "tools/adapters/Presets.h"
#include "tools/tests/LayerToolFixture.h"
#include "tools/tests/support/CountingParReader.h"

namespace zt::layer_formula_commands {
namespace {

using test::kOne;
using test::kPair;
using test::kThree;
using test::kTwo;
using Strings = std::vector<std::string>;

// The title repeats the entry name, so a recent-list line for this entry ends in "Stripes
// Stripes".
constexpr char kColorings[] =
    "Stripes {\r\nfinal:\r\n  #index = @width * #numiter\r\ndefault:\r\n  title = \"Stripes\"\r\n"
    "  float param width\r\n    default = 0.1\r\n  endparam\r\n}\r\n";
// "Twist" has one float parameter whose default of 1.0 differs from the 3 a preset sets later, so
// a preset's value can be told from the default. "Broken" calls a function that does not exist,
// which gives the error tests a formula with a compile error and a position for it.
constexpr char kFormulas[] =
    "Twist {\r\ninit:\r\n  z = 0\r\nloop:\r\n  z = sqr(z) * @twist + #pixel\r\nbailout:\r\n  |z| <= 4\r\n"
    "default:\r\n  title = \"Twist\"\r\n  float param twist\r\n    default = 1.0\r\n  endparam\r\n}\r\n\r\n"
    "Broken {\r\nloop:\r\n  z = nosuchfunction(z)\r\ndefault:\r\n  title = \"Broken\"\r\n}\r\n";
// The quoted word "Nudge" occurs once, in the title, because the entry name stands without quotes.
// The reload test relies on this when it searches for the quoted word to change the title alone.
constexpr char kTransforms[] =
    "Nudge {\r\ntransform:\r\n  #pixel = #pixel + @offset\r\ndefault:\r\n  title = \"Nudge\"\r\n"
    "  complex param offset\r\n    default = (0, 0)\r\n  endparam\r\n}\r\n";

using test::TCountingParReader;

// An editor window of a file, as the recording editor slot finds it: its save writes Text to the file.
class TEditorWindow : public test::TTestDocumentForm {
 public:
  TEditorWindow(std::string fileName, std::string text)
      : TTestDocumentForm("Editor"), FileName(std::move(fileName)), Text(std::move(text)) {}
  // A new window counts as modified; only a successful save clears Dirty, so a second save of the
  // same window has to be asked for by setting it again.
  bool DocumentModified() const override { return Dirty; }
  // A failing save throws before it touches the file, Dirty or the base class, so the file on disk
  // and the list of saves stay as they were. Binary mode keeps the \r\n line ends of Text.
  bool SaveDocument(TSaveToFileOptions options) override {
    if (Fails) throw EWriteError("Cannot write \"" + FileName + "\".");
    std::ofstream(FileName, std::ios::binary) << Text;
    Dirty = false;
    return TTestDocumentForm::SaveDocument(options);
  }
  std::string FileName;
  std::string Text;
  bool Dirty = true;
  bool Fails = false;
};

// Each test starts with three formula files on disk and an empty system folder for preset files.
// Steps are read through FSteps and recent-list entries through FRecent; the dialogs and editor
// windows are replaced by the hooks a test sets itself.
class LayerFormulaCommands : public test::LayerToolFixture {
 protected:
  void SetUp() override {
    LayerToolFixture::SetUp();
    const std::filesystem::path formulas = UIConfigManager()->Folder().Folders(TFolderType::foFormula);
    // The full paths are kept as strings because the tests hand them to the tool and compare them
    // with the file names the hooks receive.
    FColorings = Write(formulas / "command colorings.zcl", kColorings);
    FFormulas = Write(formulas / "command formulas.zfm", kFormulas);
    FTransforms = Write(formulas / "command transforms.zxf", kTransforms);
    const std::filesystem::path system = std::filesystem::path(FFolders.Path()) / "system";
    std::filesystem::create_directories(system);
    UIConfigManager()->Folder().SetFolders(TFolderType::foSystem, system.string());
    // One recorded line reads "kind file:entry title", with the kind as its number. The last
    // argument is left out of the record.
    FHooks.FileHistory.OnNotifyFormulaOpen = [this](TFileTypeId kind, const std::string& file,
                                                    const std::string& entry, const std::string& title,
                                                    const std::string&) {
      FRecent.push_back(std::to_string(static_cast<int>(kind)) + " " + file + ":" + entry + " " + title);
    };
  }
  void TearDown() override {
    LayerToolFixture::TearDown();
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete on
  // disk when the path is returned. An existing file is overwritten, which the tests use to change
  // an entry behind the tool's back.
  static std::string Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  TLayerToolForm::TFormulaTab Tab(TLayerToolForm::TPage page) const { return Tool().FormulaTab(page); }
  // Offers a browser drag to a widget; true when it is taken, and then dropped.
  static bool Drop(QWidget& target, test::TBrowseDrag& data) {
    // As in a real drag, the drop follows only if the widget accepted the enter event. The result
    // tells about that acceptance alone; what the drop did is checked on the layers afterwards.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    QApplication::processEvents();
    return true;
  }
  // The text must match exactly, including the "&" of the mnemonic; without a match the result is
  // nullptr, so callers check it before use.
  static QAction* ItemNamed(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
      if (action->text() == text) return action;
    return nullptr;
  }

  std::string FColorings, FFormulas, FTransforms;
  Strings FRecent;
};

TEST_F(LayerFormulaCommands, TheBrowserGivesEverySelectedLayerTheNewColoringInOneStepAndACancelChangesNothing) {
  Select({kOne, kTwo});
  ShowPage(TLayerToolForm::kInsidePage);
  Strings started;
  bool confirm = true;
  // The file and the entry are passed by reference: they come in with the current choice and go
  // out with the new one. The hook captures locals of this test, among them confirm, which later
  // turns the same hook into a cancelled dialog.
  FHooks.Dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId kind, std::string& file, std::string& entry,
                                                  const std::string& restriction, bool replace,
                                                  std::shared_ptr<const IPreviewContext> preview) {
    started.push_back(std::to_string(static_cast<int>(kind)) + " " + entry);
    // No restriction, the plain caption, and the entries previewed in the active layer as they are.
    EXPECT_EQ(restriction, "");
    EXPECT_FALSE(replace);
    EXPECT_NE(preview, nullptr);
    if (preview != nullptr) {
      EXPECT_EQ(preview->GetFormulaType(), nullptr);
      EXPECT_TRUE(preview->GetOptions().Empty());
      EXPECT_EQ(preview->GetLayerParText(), TPreviewContext(Layer(kOne), nullptr).GetLayerParText());
    }
    // Cancelling returns before file and entry are written, so nothing new can reach the layers
    // through them.
    if (!confirm) return false;
    file = FColorings;
    entry = "Stripes";
    return true;
  };
  ASSERT_TRUE(Tab(TLayerToolForm::kInsidePage).BrowseButton->isEnabled());
  Tab(TLayerToolForm::kInsidePage).BrowseButton->Click();
  QApplication::processEvents();
  const std::string inside = std::to_string(static_cast<int>(TFileTypeId::fiInside));
  // The browser opens once for both layers and starts at "Red", the entry the tab had before.
  EXPECT_EQ(started, Strings{inside + " Red"});
  EXPECT_EQ(Layer(kOne).Inside().Entry(), "Stripes");
  EXPECT_EQ(Layer(kTwo).Inside().Entry(), "Stripes");
  EXPECT_EQ(FSteps->Take(), Strings{"Select Inside Coloring Algorithm"});
  // Two layers took the coloring, but the recent list is told once.
  EXPECT_EQ(FRecent, Strings{inside + " " + FColorings + ":Stripes Stripes"});
  EXPECT_EQ(Tab(TLayerToolForm::kInsidePage).TitleLabel->text(), "Stripes");

  confirm = false;
  // The shortcut goes the same way as the button: started grows to two, so the dialog did open and
  // the unchanged layers come from the cancel.
  Tool().FormShortCut(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(Layer(kOne).Inside().Entry(), "Stripes");
  EXPECT_TRUE(FSteps->Take().empty());
  EXPECT_EQ(FRecent.size(), 1u);
}

TEST_F(LayerFormulaCommands, ATitleTakesAColoringEntryDroppedFromABrowserAndRefusesAFormulaEntry) {
  Select({kOne, kThree});
  ShowPage(TLayerToolForm::kOutsidePage);
  QWidget& title = *Tab(TLayerToolForm::kOutsidePage).TitleLabel;
  test::TBrowseDrag formula(FFormulas, true, TFileTypeId::fiFormula, {"Twist"});
  EXPECT_FALSE(Drop(title, formula));
  // This drag carries a file name within a folder instead of entries within a file. Its kind fits
  // the tab, so it is refused for not naming an entry.
  test::TBrowseDrag files(std::filesystem::path(FColorings).parent_path().string(), false, TFileTypeId::fiColoring,
                          {"command colorings.zcl"});
  EXPECT_FALSE(Drop(title, files));
  EXPECT_TRUE(FSteps->Take().empty());

  // Two entries are dragged and the first one is taken. "Other" does not exist in the file, so an
  // attempt to use it could not succeed.
  test::TBrowseDrag coloring(FColorings, true, TFileTypeId::fiColoring, {"Stripes", "Other"});
  EXPECT_TRUE(Drop(title, coloring));
  EXPECT_EQ(Layer(kOne).Outside().Entry(), "Stripes");
  EXPECT_EQ(Layer(kThree).Outside().Entry(), "Stripes");
  EXPECT_EQ(FSteps->Take(), Strings{"Select Outside Coloring Algorithm"});
  // The Formula tab's button takes formula entries, not colorings.
  ShowPage(TLayerToolForm::kFormulaPage);
  // The same two drags as above with the outcome reversed: what is accepted depends on the tab's
  // kind of entry, not on the data alone.
  EXPECT_FALSE(Drop(*Tab(TLayerToolForm::kFormulaPage).BrowseButton, coloring));
  EXPECT_TRUE(Drop(*Tab(TLayerToolForm::kFormulaPage).BrowseButton, formula));
  EXPECT_EQ(Layer(kThree).Formula().Entry(), "Twist");
}

TEST_F(LayerFormulaCommands, AnEntryTheSecondLayerCannotOpenLeavesTheFirstChangedInOneStepAndRaisesOnce) {
  Select({kOne, kThree});
  ShowPage(TLayerToolForm::kFormulaPage);
  // An editor saves the file without the entry while the first layer takes it.
  TCompiler& first = Layer(kOne).Formula();
  // The handler already installed is kept, so that the replacement can pass the event on and the
  // formula can get it back at the end.
  const TCompilerEvent ended = first.OnEndCompile;
  first.OnEndCompile = [&](TObject* sender) {
    // This runs when the first layer's compile has ended, so that layer already has "Twist". The
    // file now holds only "Other", and the third layer, which comes next, no longer finds the
    // entry.
    Write(FFormulas, "Other {\r\nloop:\r\n  z = z\r\n}\r\n");
    if (ended) ended(sender);
  };
  int raised = 0;
  try {
    // Called directly instead of through the browser, so that the exception arrives here and can
    // be counted.
    Tool().SelectFormula(FFormulas, "Twist");
  } catch (const EEntryError&) {
    ++raised;
  }
  // The replacement refers to locals of this test by reference, so it must be gone before they
  // are.
  first.OnEndCompile = ended;
  QApplication::processEvents();
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(Layer(kOne).Formula().Entry(), "Twist");
  // The failing layer keeps its former formula, and the change to the first layer is still closed
  // as one step.
  EXPECT_EQ(Layer(kThree).Formula().Entry(), "Drift");
  EXPECT_EQ(FSteps->Take(), Strings{"Select Formula"});
  // Nothing went to the recent list.
  EXPECT_TRUE(FRecent.empty());
}

TEST_F(LayerFormulaCommands, CopyTakesTheActiveLayersFormulaAndPasteGivesItToEverySelectedLayerWithWarningsOnce) {
  Select({kOne, kThree});
  ShowPage(TLayerToolForm::kFormulaPage);
  EXPECT_FALSE(Tool().TabMenuItem(TLayerToolForm::tmPaste).isEnabled());
  Tool().FormShortCut(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfFormula);
  std::string text = ClipboardManager().Contents();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("Clipboard {", 0), 0u) << text;
  EXPECT_NE(text.find("entry=\"Spin\""), std::string::npos) << text;
  EXPECT_NE(text.find("p_scale=0.5"), std::string::npos) << text;
  EXPECT_TRUE(Tool().TabMenuItem(TLayerToolForm::tmPaste).isEnabled());
  // Copying changed nothing.
  EXPECT_TRUE(FSteps->Take().empty());

  // A parameter the formula does not have: each reader warns of it.
  text.insert(text.find("p_scale="), "p_girth=2 ");
  // The text now reads "p_girth=2 p_scale=0.5": the unknown parameter precedes a valid one, so the
  // check of scale below also shows that reading goes on after the warning.
  ClipboardManager().SetContents(text, TClipboardFormat::cfFormula);
  // The reader class is a global setting. It is put back right after the paste, before any check,
  // so that later tests get the usual reader.
  const TInteractiveParReaderClass saved = InteractiveParReaderClass();
  SetInteractiveParReaderClass(CreateParReaderOf<TCountingParReader>);
  // The counters are static and keep their values between tests, so they are reset before the
  // paste.
  TCountingParReader::Made = TCountingParReader::Shown = 0;
  Tool().TabMenuItem(TLayerToolForm::tmPaste).trigger();
  SetInteractiveParReaderClass(saved);
  // One reader is made for each of the two selected layers and both meet p_girth, yet only one
  // shows its warnings, which leaves a single text with the watcher.
  EXPECT_EQ(TCountingParReader::Made, 2);
  EXPECT_EQ(TCountingParReader::Shown, 1);
  EXPECT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_EQ(Layer(kThree).Formula().Entry(), "Spin");
  EXPECT_EQ(test::ParamValue<IFloatValue>(Layer(kThree), "scale")->Value(), "0.5");
  EXPECT_EQ(FSteps->Take(), Strings{"Paste Formula"});
}

TEST_F(LayerFormulaCommands, AFormulaPresetReplacesEachFormulaAndATransformationPresetAddsOneBeforeTheActive) {
  // The "&" in the caption is a menu mnemonic: the item reads "Select T&wisted", while the step is
  // called "Select Twisted". The file name is streamed in because its path is known only at run
  // time.
  std::ofstream(PresetFileName(TFileTypeId::fiFormulaPreset), std::ios::binary)
      << "Twisted {\r\nformula:\r\n  caption=\"T&wisted\" filename=\"" << FFormulas
      << "\" entry=\"Twist\" p_twist=3\r\n}\r\n";
  std::ofstream(PresetFileName(TFileTypeId::fiTransformPreset), std::ios::binary)
      << "Nudged {\r\ntransform:\r\n  caption=\"Nudged\" filename=\"" << FTransforms
      << "\" entry=\"Nudge\" p_offset=1/0\r\n}\r\n";
  Select({kOne, kThree});
  ShowPage(TLayerToolForm::kFormulaPage);
  QMenu& menu = *Tab(TLayerToolForm::kFormulaPage).ButtonMenu;
  // The menu is never opened on screen, so the signal is sent by hand to have the preset items put
  // in before the search.
  emit menu.aboutToShow();
  QAction* preset = ItemNamed(menu, "Select T&wisted");
  ASSERT_NE(preset, nullptr);
  preset->trigger();
  for (int layer : {kOne, kThree}) {
    EXPECT_EQ(Layer(layer).Formula().Entry(), "Twist");
    EXPECT_EQ(test::ParamValue<IFloatValue>(Layer(layer), "twist")->Value(), "3");
  }
  EXPECT_EQ(FSteps->Take(), Strings{"Select Twisted"});

  // This action does not come from a menu. Its text carries a mnemonic "&", which must not show in
  // the step's name "Nudged".
  QAction nudged("Nud&ged");
  nudged.setData(0);
  Tool().ApplyPreset(TFileTypeId::fiTransformPreset, nudged);
  // Applied twice to tell inserting before the active transformation from appending: the first
  // becomes active at index 0, the second goes in front of it and is active at 0 again. Appending
  // would leave the active index at 1.
  Tool().ApplyPreset(TFileTypeId::fiTransformPreset, nudged);
  for (int layer : {kOne, kThree}) {
    const TTransformList& list = Layer(layer).Mapping().Transforms();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetTransform(0).Entry(), "Nudge");
    EXPECT_EQ(Layer(layer).Mapping().ActiveIndex(), 0);
  }
  EXPECT_EQ(FSteps->Take(), (Strings{"Nudged", "Nudged"}));
}

TEST_F(LayerFormulaCommands, EditSeeksTheEntryAndTheErrorButtonPutsTheEditorAtTheError) {
  Strings calls;
  TDocumentForm* editor = Document("Editor");
  // All three hooks write to one list, so the order of opening, seeking and positioning can be
  // checked as well as the calls themselves.
  FHooks.EditorWindows.OnOpenInEditor = [&](const std::string& file) {
    calls.push_back("open " + std::filesystem::path(file).filename().string());
    return editor;
  };
  FHooks.EditorWindows.OnSeek = [&](TDocumentForm& form, const std::string& entry) {
    // The suffix shows up in the comparison if the seek goes to another window than the one just
    // opened.
    calls.push_back("seek " + entry + (&form == editor ? "" : " elsewhere"));
    return true;
  };
  FHooks.EditorWindows.OnSetCodePosition = [&](TDocumentForm&, TCodePosition position) {
    calls.push_back("at " + std::to_string(position.Row) + ":" + std::to_string(position.Column));
  };
  Select({kThree});
  ShowPage(TLayerToolForm::kFormulaPage);
  ASSERT_TRUE(Tab(TLayerToolForm::kFormulaPage).EditButton->isEnabled());
  Tab(TLayerToolForm::kFormulaPage).EditButton->Click();
  // The count is asserted first because the next line reads calls[1].
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], "seek Drift");

  // Cleared so that the comparison after the error button's click sees that click's calls alone.
  calls.clear();
  try {
    Tool().SelectFormula(FFormulas, "Broken");
  } catch (const std::exception&) {
    // The compile error reaches the application's report; the layer keeps the entry with its errors.
  }
  QApplication::processEvents();
  ASSERT_TRUE(Layer(kThree).Formula().ContainsErrors());
  EXPECT_TRUE(Tab(TLayerToolForm::kFormulaPage).ErrorButton->isVisible());
  Tab(TLayerToolForm::kFormulaPage).ErrorButton->Click();
  // The expected position is read from the formula itself, so the test does not depend on where
  // exactly the compiler reports the error in "Broken".
  const TCodePosition at = Layer(kThree).Formula().ErrorPosition();
  // The list is compared as a whole: the error button opens the file and sets the position without
  // seeking the entry.
  EXPECT_EQ(calls, (Strings{"open command formulas.zfm",
                            "at " + std::to_string(at.Row) + ":" + std::to_string(at.Column)}));
  // A formula that fails to compile is still a change of the layer and makes its one step.
  EXPECT_EQ(FSteps->Take(), Strings{"Select Formula"});
}

TEST_F(LayerFormulaCommands, ReloadSavesAModifiedEditorWindowFirstAndRereadsEverySelectedTransformation) {
  // "One" and "Three" hold two transformations each, all selected (the list shows the two they share).
  for (int layer : {kOne, kOne, kThree, kThree}) Layer(layer).Mapping().AddTransform(FTransforms, "Nudge");
  // The selection is set on the transformations directly, before the layers are selected in the
  // tool.
  for (int layer : {kOne, kThree})
    for (int i = 0; i < Layer(layer).Mapping().Transforms().Count(); ++i)
      Layer(layer).Mapping().Transforms().GetTransform(i).SetSelected(true);
  Select({kOne, kThree});
  ShowPage(TLayerToolForm::kMappingPage);
  // Drops the steps of the preparation, so that the later check sees only the reload.
  FSteps->Take();
  // Collects the titles layer by layer, the first layer's two before the third's. They come from
  // the entry's text, so they show whether the file was read again.
  const auto titles = [this] {
    Strings captions;
    for (int layer : {kOne, kThree})
      for (int i = 0; i < Layer(layer).Mapping().Transforms().Count(); ++i)
        captions.push_back(Layer(layer).Mapping().Transforms().GetTransform(i).OriginalCaption());
    return captions;
  };
  ASSERT_EQ(titles(), (Strings{"Nudge", "Nudge", "Nudge", "Nudge"}));

  std::string text = kTransforms;
  // Seven characters are replaced: the five letters of the word and its two quotes.
  text.replace(text.find("\"Nudge\""), 7, "\"Nudge Again\"");
  // The new title exists only in this window until it is saved. The transformations can therefore
  // show "Nudge Again" only if the save comes before the reread.
  auto* window = CreateDocumentForm<TEditorWindow>(FTransforms, text);
  // A window of another file, modified too, is left alone.
  auto* other = CreateDocumentForm<TEditorWindow>(FColorings, "");
  // Windows are found by comparing whole path strings, so the tool has to ask with the same path
  // the transformations were added with.
  FHooks.EditorWindows.OnFindEditorWindow = [&](const std::string& file) -> TDocumentForm* {
    if (file == FTransforms) return window;
    return file == FColorings ? other : nullptr;
  };
  ASSERT_TRUE(Tab(TLayerToolForm::kMappingPage).ReloadButton->isEnabled());
  Tab(TLayerToolForm::kMappingPage).ReloadButton->Click();
  EXPECT_EQ(window->Saves.size(), 1u);
  EXPECT_TRUE(other->Saves.empty());
  // All four titles change, including those of the layer that is not the active one, and it
  // remains one step.
  EXPECT_EQ(titles(), (Strings{"Nudge Again", "Nudge Again", "Nudge Again", "Nudge Again"}));
  EXPECT_EQ(FSteps->Take(), Strings{"Reload Transformation"});

  // An unmodified window is not saved again (the list's popup menu reloads too); a save that fails stops the reload
  // with its error.
  ASSERT_TRUE(Tool().MapControls().ReloadItem->isEnabled());
  Tool().MapControls().ReloadItem->trigger();
  // The first save cleared Dirty, so the count stays at one.
  EXPECT_EQ(window->Saves.size(), 1u);
  FSteps->Take();
  window->Dirty = window->Fails = true;
  // The old title is put back on disk. If the reload went on after the failed save, the titles
  // would return to "Nudge" and the check below would notice.
  std::ofstream(FTransforms, std::ios::binary) << kTransforms;
  EXPECT_THROW(Tool().FormShortCut(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier), EWriteError);
  EXPECT_EQ(titles(), (Strings{"Nudge Again", "Nudge Again", "Nudge Again", "Nudge Again"}));
  EXPECT_TRUE(FSteps->Take().empty());
}

TEST_F(LayerFormulaCommands, TheMoreMenuNamesTheTabsObjectAndShowsReloadEditAndHelpOnlyWhereTheTabHasNoButtons) {
  Select({kOne});
  // Help is the name of the tab's object and fills two tips: "fractal formula" gives "Shows help
  // on the fractal formula." and "Resets the parameters of the fractal formula to the default
  // values."
  const struct {
    TLayerToolForm::TPage Page;
    const char* Copy;
    const char* Help;
    bool HelpShown;
    // The Mapping list's panel is 82 pixels high at first, too low for the Reload and Edit buttons.
    bool ReloadAndEditShown;
  } cases[] = {
      {TLayerToolForm::kFormulaPage, "Copies the settings on this tab to the Clipboard.", "fractal formula", false,
       false},
      {TLayerToolForm::kInsidePage, "Copies the settings on this tab to the Clipboard.", "coloring algorithm", false,
       false},
      {TLayerToolForm::kMappingPage, "Copies the selected transformation to the Clipboard.", "selected transformation",
       true, true},
  };
  for (const auto& c : cases) {
    ShowPage(c.Page);
    // The menu adapts its items to the current page when it is about to show, so the signal is
    // sent again after each change of page.
    emit Tool().TabMenu().aboutToShow();
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmCopy).statusTip(), c.Copy);
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmHelp).statusTip(),
              QString("Shows help on the %1.").arg(c.Help));
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmReset).statusTip(),
              QString("Resets the parameters of the %1 to the default values.").arg(c.Help));
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmHelp).isVisible(), c.HelpShown);
    // Where the buttons are there, no Reload or Edit items.
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmReload).isVisible(), c.ReloadAndEditShown);
    EXPECT_EQ(Tool().TabMenuItem(TLayerToolForm::tmEdit).isVisible(), c.ReloadAndEditShown);
  }
}

TEST_F(LayerFormulaCommands, CopyPasteAndResetDoNothingOnTheLocationTabOrWithoutAnActiveLayer) {
  // Known contents that a copy would replace; they also give Paste nothing it could use as a
  // formula.
  ClipboardManager().SetContents("text", TClipboardFormat::cfText);
  // The handlers are called directly, since a disabled button or item would not pass a click on.
  // This way their own checks are tested.
  const auto commands = [this] {
    Tool().CopyClick();
    Tool().PasteClick();
    Tool().ResetClick();
    Tool().BrowseClick();
  };
  bool browsed = false;
  // The assignment is also the return value, so a dialog that did open would be recorded and count
  // as confirmed.
  FHooks.Dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId, std::string&, std::string&, const std::string&, bool,
                                                  std::shared_ptr<const IPreviewContext>) { return browsed = true; };
  Select({kOne});
  ShowPage(TLayerToolForm::kLocationPage);
  commands();
  Select({kPair});
  ShowPage(TLayerToolForm::kFormulaPage);
  commands();
  EXPECT_FALSE(Tab(TLayerToolForm::kFormulaPage).BrowseButton->isEnabled());
  // One check at the end covers both rounds: the clipboard still holds the first text, no step was
  // made and no browser was opened.
  EXPECT_EQ(ClipboardManager().Contents(), "text");
  EXPECT_TRUE(FSteps->Take().empty());
  EXPECT_FALSE(browsed);
}

}  // namespace
}  // namespace zt::layer_formula_commands
