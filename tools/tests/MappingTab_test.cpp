// The Mapping tab of the Layer Properties window offscreen, docked in the fractal window of Mapping.zpr: the rows
// the selected layers share, the commands on them as one undo step each, the row buttons, renaming, drops from a
// browser window, the list panel's layout and the Ctrl+Alt keys of the tab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/DragSupport.h"
#include "controls/widgets/EditListBox.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/UIUtilities.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "foundation/files/FileTypes.h"
#include "layers/History.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MenuImages.h"
#include "shell/ToolWindowServices.h"
#include "tools/layer/LayerToolForm.h"
#include "tools/tests/AdapterFixture.h"
#include "shell/tests/support/MenuImageDrawn.h"

namespace zt::mapping_tab {
namespace {

// Absolute indices in Mapping_Tests: One uses A, B, C; Two A, C; Three B.
constexpr int kOne = 0, kTwo = 1, kThree = 2;
using Strings = std::vector<std::string>;

// What a browser window's drag of entries carries.
class TBrowseDrag : public TDragObject, public IBrowseDragData {
 public:
  // The strings are taken by value and moved into the object, so a drag built from temporaries
  // owns its file name and entry names.
  TBrowseDrag(std::string file, TFileTypeId kind, Strings entries)
      : FFile(std::move(file)), FKind(kind), FEntries(std::move(entries)) {}
  const std::string& Container() const override { return FFile; }
  // The answer is fixed, so what Items() returns stands for entries inside the Container() file,
  // such as "P" in Drops.zxf, and not for files.
  bool DragEntries() const override { return true; }
  const TFileType* DragType() const override { return &FileTypeList().FileTypes(FKind); }
  const Strings& Items() const override { return FEntries; }

 private:
  std::string FFile;
  TFileTypeId FKind;
  Strings FEntries;
};

// Each test gets the document opened anew, with the Layer Properties window on its Mapping page.
// Beside the test's own checks, the fixture repaints the list on fractal events and counts the
// paints that meet rows no layer holds; TearDown turns that count into a failure.
class MappingTab : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterLayerToolForm();
    // ShellFixture::SetUp has already made a main form. It is dropped and made again after the
    // registration above, so that the new one picks up the real Layer Properties window; with
    // another form in the slot Tool() throws.
    FMain.reset();
    MakeMainForm();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Mapping.zpr", "Mapping_Tests");
    // A fatal failure inside OpenDocument returns from that function alone. Without this check
    // SetUp would go on to Tool(), which needs the open fractal window.
    if (HasFatalFailure()) return;
    Tool().PageControl().setCurrentIndex(TLayerToolForm::kMappingPage);
    QApplication::processEvents();
    // The counting handler is in place before the subscription below, so the repaints that the
    // subscription causes already pass through it.
    WatchRowPaints();
    FractalManager().Subscribe(TNotifyEvent::Of<&MappingTab::RepaintList>(this),
                               {TFractalEvent::feChange, TFractalEvent::feStartStop, TFractalEvent::feTimer}, nullptr);
  }
  void TearDown() override {
    // RepaintList reaches the list through the fractal window, so it must be unsubscribed before
    // the base class takes the windows down.
    FractalManager().Unsubscribe(TNotifyEvent::Of<&MappingTab::RepaintList>(this));
    // Checking the count here covers paints at any point of the test body, also those in the
    // middle of an undo or a command.
    EXPECT_EQ(FStaleRowPaints, 0) << "the list was painted against transformations the layers no longer hold";
    ShellFixture::TearDown();
  }

  TInteractiveFractal& Fractal() const { return FForm->Fractal(); }
  TLayer& Layer(int index) const { return test::LayerAt(Fractal(), index); }
  TLayerToolForm& Tool() const {
    TToolPanel& panel = FForm->DockBar()->ToolClasses(ToolClassName(TToolKind::tkLayer));
    auto* form = dynamic_cast<TLayerToolForm*>(panel.Form());
    // The cast gives null when the panel holds no form or one of another class. ASSERT macros
    // cannot be used in a function that returns a value, so it throws, which gtest reports as a
    // failure of the test.
    if (form == nullptr) throw std::logic_error("no Layer Properties window");
    return *form;
  }
  TEditListBox& List() const { return *Tool().MapControls().List; }
  void Select(std::initializer_list<std::int32_t> indices) {
    test::SelectLayers(Fractal(), indices);
    // Pending events run here, so that the window has caught up with the new selection before a
    // test reads the list.
    QApplication::processEvents();
  }
  // The list's lines.
  Strings Rows() const {
    Strings rows;
    // The texts come from the list widget's own items and not from the layers, so a refresh that
    // did not happen shows up as a wrong row.
    for (int i = 0; i < List().Count(); ++i) rows.push_back(List().item(i)->text().toStdString());
    return rows;
  }
  // A layer's transformations by caption, a "*" after the selected ones.
  Strings Transforms(int index) const {
    Strings captions;
    const TTransformList& list = Layer(index).Mapping().Transforms();
    for (int i = 0; i < list.Count(); ++i)
      captions.push_back(list.GetTransform(i).Caption() + (list.GetTransform(i).Selected() ? "*" : ""));
    return captions;
  }
  // A click on a line alone, as the mouse does it.
  void ClickRow(int row) {
    // Clearing first leaves the given line as the sole selected one. Setting the current row in
    // code is no click, so OnClick is called by hand; through it the line becomes the active
    // transformation in the layers.
    List().clearSelection();
    List().setCurrentRow(row);
    List().OnClick(List());
    QApplication::processEvents();
  }
  // Taking the steps also empties the record. Tests therefore call this once and ignore the result
  // before the command they examine, which drops the steps of the preparation.
  Strings Steps() { return FSteps->Take(); }
  // A transformation file of this test in the formula folder.
  std::string WriteTransforms(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::path(FFolders.Path()) / "documents" / "formulas" / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned. A second call with the same name replaces the content, which the
    // compile error test relies on.
    std::ofstream(path) << text;
    return path;
  }
  static std::string Entry(const std::string& name, const std::string& code) {
    // The title is the entry name, so a transformation added from entry "P" is expected under the
    // caption "P". The blank line at the end lets several entries be joined into one file.
    return name + " {\ntransform:\n  " + code + "\ndefault:\n  title = \"" + name + "\"\n}\n\n";
  }
  bool Drag(const TDragObject& object, int row, bool dropped) {
    // Accept starts as true, so a refusal must come from the handler itself. With dropped false
    // the call is the pointer hovering over the row, with true the release of the button.
    bool accept = true;
    TEditListPart part = TEditListPart::lpTop;
    List().OnAdvancedDrag(List(), TDragSource{nullptr, const_cast<TDragObject*>(&object)}, row, part, dropped, accept);
    QApplication::processEvents();
    return accept;
  }

  // A window may repaint at once on any change of the document or start of a calculation (the status texts do):
  // the list then paints too.
  void RepaintList(TObject* /*sender*/) { List().viewport()->repaint(); }
  // Every paint of the list asks for its rows' buttons: the rows must then be transformations the layers hold.
  // A paint against rows of a refresh still under way is counted, and its freed rows are not read.
  void WatchRowPaints() {
    // The capture copies the handler in place before the assignment replaces it, so the wrapper
    // can pass the call on to the list's real handler.
    List().OnButtonGet = [this, paint = List().OnButtonGet](TEditListBox& list, int item, int column,
                                                             int& imageIndex, bool& enabled) {
      if (!RowsAreHeld()) {
        ++FStaleRowPaints;
        // Returning here leaves imageIndex and enabled as the caller set them.
        return;
      }
      paint(list, item, column, imageIndex, enabled);
    };
  }
  // Gathers the addresses of the transformations of all layers, selected or not, and looks each
  // row up among them. Rows are compared by address alone and their contents are not read, since a
  // row may name a freed transformation.
  bool RowsAreHeld() const {
    std::vector<const TTransform*> held;
    for (std::int32_t i = 0; i < Fractal().All().Count(); ++i) {
      // All() counts groups as well as layers, and groups are passed over.
      if (!Fractal().All().IsLayer(i)) continue;
      const TTransformList& list = Fractal().All().GetLayer(i)->Mapping().Transforms();
      for (int t = 0; t < list.Count(); ++t) held.push_back(&list.GetTransform(t));
    }
    // With no rows this is true, so painting an empty list is not counted as stale.
    return std::ranges::all_of(Tool().MapFormulas(), [&held](const TTransform* row) {
      return std::ranges::find(held, row) != held.end();
    });
  }

  int FStaleRowPaints = 0;
};

TEST_F(MappingTab, OneLayerShowsItsTransformationsWithTheActiveOneAsItemIndex) {
  Select({kOne});
  EXPECT_EQ(Rows(), (Strings{"A", "B", "C"}));
  EXPECT_EQ(Tool().MapStride(), 1);
  ClickRow(1);
  EXPECT_EQ(Layer(kOne).Mapping().ActiveIndex(), 1);
  EXPECT_EQ(Transforms(kOne), (Strings{"A", "B*", "C"}));
  EXPECT_EQ(List().ItemIndex(), 1);
  EXPECT_TRUE(Tool().MapControls().RemoveButton->isEnabled());
}

TEST_F(MappingTab, TwoLayersShowTheSharedRowsAndMovingARowMovesItInBothInOneStep) {
  Select({kOne, kTwo});
  EXPECT_EQ(Rows(), (Strings{"A", "C"}));
  EXPECT_EQ(Tool().MapStride(), 2);
  ClickRow(1);
  EXPECT_EQ(Transforms(kOne), (Strings{"A", "B", "C*"}));
  EXPECT_EQ(Transforms(kTwo), (Strings{"A", "C*"}));
  Steps();
  Tool().MapMoveUpItemClick();
  // The row moves ahead of the shared row above it, not by one place: in One, C passes both B,
  // which is no row, and A. Moving by a single index would give A, C, B and leave the rows as they
  // were.
  EXPECT_EQ(Transforms(kOne), (Strings{"C*", "A", "B"}));
  EXPECT_EQ(Transforms(kTwo), (Strings{"C*", "A"}));
  EXPECT_EQ(Steps(), (Strings{"Move Transformation"}));
  EXPECT_EQ(Rows(), (Strings{"C", "A"}));
  // The first line goes no higher.
  Tool().MapMoveUpItemClick();
  EXPECT_EQ(Steps(), Strings{});
  Tool().MapMoveDownItemClick();
  EXPECT_EQ(Transforms(kTwo), (Strings{"A", "C*"}));
}

TEST_F(MappingTab, LayersThatShareNothingLeaveTheListEmptyAndItsCommandsDisabled) {
  Select({kTwo, kThree});
  EXPECT_EQ(Rows(), Strings{});
  EXPECT_FALSE(Tool().MapControls().RemoveButton->isEnabled());
  EXPECT_FALSE(Tool().MapControls().RemoveItem->isEnabled());
  // Adding needs no shared row, so it stays available while the commands on a row are disabled.
  EXPECT_TRUE(Tool().MapControls().AddButton->isEnabled());
  Select({kOne, kThree});
  EXPECT_EQ(Rows(), Strings{"B"});
}

TEST_F(MappingTab, DisablingAndDeletingReachTheRowInEveryLayerAsOneStepEach) {
  Select({kOne, kTwo});
  ClickRow(0);
  Steps();
  Tool().MapEnabledItemClick();
  EXPECT_FALSE(Layer(kOne).Mapping().Transforms().GetTransform(0).Enabled());
  EXPECT_FALSE(Layer(kTwo).Mapping().Transforms().GetTransform(0).Enabled());
  // Index 2 of One is C, which was not on the clicked row and so must stay enabled.
  EXPECT_TRUE(Layer(kOne).Mapping().Transforms().GetTransform(2).Enabled());
  EXPECT_EQ(Steps(), (Strings{"Disable Transformation"}));
  EXPECT_FALSE(Tool().MapControls().EnabledItem->isChecked());
  Tool().MapRemoveItemClick();
  // The transformation that takes the deleted one's place becomes active, and so selected.
  EXPECT_EQ(Transforms(kOne), (Strings{"B*", "C"}));
  // The active transformation after the deletion is found in each layer by itself: B follows A in
  // One, but C follows it in Two.
  EXPECT_EQ(Transforms(kTwo), (Strings{"C*"}));
  EXPECT_EQ(Steps(), (Strings{"Delete Transformation"}));
}

// Undo and redo make the layers' transformations anew: the rows of the last refresh name freed ones until the
// rows are merged again, and no paint may read them meanwhile (the fixture counts such paints).
TEST_F(MappingTab, UndoAndRedoOfADeletionInTwoLayersNeverPaintTheRowsOfTheTransformationsTheyReplace) {
  Select({kOne, kTwo});
  ClickRow(1);
  Tool().MapRemoveItemClick();
  // C was the last one in Two, so nothing takes its place and A before it becomes active.
  ASSERT_EQ(Transforms(kTwo), (Strings{"A*"}));
  // No check for stale paints follows in this body; the wrapper counts them while undo and redo
  // run, and TearDown compares the count with 0.
  Fractal().History().Undo();
  QApplication::processEvents();
  EXPECT_EQ(Rows(), (Strings{"A", "C"}));
  Fractal().History().Redo();
  QApplication::processEvents();
  EXPECT_EQ(Rows(), Strings{"A"});
}

TEST_F(MappingTab, BrowserEntriesDroppedOnTheListAreAddedInDragOrderToEveryLayerAsOneStep) {
  const std::string file =
      WriteTransforms("Drops.zxf", Entry("P", "#pixel = #pixel * 2") + Entry("Q", "#pixel = #pixel + 1") +
                                       Entry("R", "#pixel = #pixel - 1"));
  Select({kOne, kTwo});
  ClickRow(1);
  Steps();
  // Two drags that must be refused: an entry of the wrong file type, then the right type without
  // any entries.
  EXPECT_FALSE(Drag(TBrowseDrag(file, TFileTypeId::fiFormula, {"P"}), 0, false));
  EXPECT_FALSE(Drag(TBrowseDrag(file, TFileTypeId::fiTransform, {}), 0, false));
  EXPECT_TRUE(Drag(TBrowseDrag(file, TFileTypeId::fiTransform, {"P", "Q", "R"}), 0, false));
  // Hovering was accepted above, but it must not change the document yet.
  EXPECT_EQ(Steps(), Strings{});
  EXPECT_TRUE(Drag(TBrowseDrag(file, TFileTypeId::fiTransform, {"P", "Q", "R"}), 0, true));
  EXPECT_EQ(Transforms(kOne), (Strings{"A", "B", "P*", "Q", "R", "C"}));
  EXPECT_EQ(Transforms(kTwo), (Strings{"A", "P*", "Q", "R", "C"}));
  EXPECT_EQ(Steps(), (Strings{"Add Transformations"}));
  EXPECT_EQ(Rows(), (Strings{"A", "P", "Q", "R", "C"}));
}

TEST_F(MappingTab, TheButtonOfARowWithACompileErrorOpensTheEditorAtTheErrorInsteadOfToggling) {
  const std::string file = WriteTransforms("Errors.zxf", Entry("Bad", "#pixel = #pixel * 3"));
  Select({kOne, kTwo});
  Tool().AddTransformation(file, "Bad");
  QApplication::processEvents();
  // The same entry is written again with its expression cut off after the "*". The transformation
  // compiled before, so the error arises only with the reload below.
  WriteTransforms("Errors.zxf", Entry("Bad", "#pixel = #pixel *"));
  TTransform& bad = *Layer(kOne).Mapping().ActiveTransform();
  ASSERT_EQ(bad.Caption(), "Bad");
  bad.ReloadSilently();
  ASSERT_TRUE(bad.ContainsErrors());
  QApplication::processEvents();
  const Strings rows = Rows();
  ASSERT_EQ(rows, (Strings{"Bad", "A", "C"}));
  const int row = 0;
  Strings calls;
  FHooks.EditorWindows.OnOpenInEditor = [&](const std::string& name) -> TDocumentForm* {
    calls.push_back("open " + std::filesystem::path(name).filename().string());
    // The address of calls serves as a non-null form pointer. The hook below leaves its form
    // parameter unnamed, so nothing in this test reads it as a form.
    return reinterpret_cast<TDocumentForm*>(&calls);
  };
  FHooks.EditorWindows.OnSetCodePosition = [&](TDocumentForm&, TCodePosition position) {
    calls.push_back("at " + std::to_string(position.Row) + ":" + std::to_string(position.Column));
  };
  // The error row's button shows the error picture, the others the enabled check; neither is an empty square.
  const auto picture = [this](int item) {
    // The call goes through the fixture's wrapper, which returns without setting the image if the
    // rows are stale; -1 then fails the comparisons below.
    int image = -1;
    bool enabled = false;
    List().OnButtonGet(List(), item, 0, image, enabled);
    return image;
  };
  EXPECT_EQ(picture(row), kImageTraceError);
  EXPECT_EQ(picture(1), kImageEnabled);
  EXPECT_TRUE(test::MenuImageDrawn(kImageTraceError));
  EXPECT_TRUE(test::MenuImageDrawn(kImageEnabled));
  List().show();
  // A real click on the viewport, at the middle of the button in column 0, so that the list's own
  // search for the button under the pointer is tested too.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().ButtonRect(0, row).center());
  QApplication::processEvents();
  const TCodePosition at = bad.ErrorPosition();
  // A row of 0 would mean that no position was found, and the comparison below would then prove
  // little.
  EXPECT_GT(at.Row, 0);
  EXPECT_EQ(calls, (Strings{"open Errors.zxf", "at " + std::to_string(at.Row) + ":" + std::to_string(at.Column)}));
  EXPECT_TRUE(bad.Enabled());
  // A row without errors toggles.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().ButtonRect(0, 1).center());
  QApplication::processEvents();
  EXPECT_FALSE(Layer(kOne).Mapping().Transforms().GetTransform(1).Enabled());
  // Still the two calls of the first click, so toggling opened no editor.
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(MappingTab, RenamingGivesTheActiveTransformationOfTheActiveLayerTheTextUnlessItIsEmpty) {
  Select({kOne, kTwo});
  ClickRow(1);
  QString text;
  // Starts as false, so that permission to edit must come from the handler, which also fills in
  // the present caption.
  bool allow = false;
  List().OnEditing(List(), text, allow);
  EXPECT_TRUE(allow);
  EXPECT_EQ(text, "C");
  QString empty;
  List().OnEdited(List(), empty);
  // The empty text was ignored and C keeps its caption.
  EXPECT_EQ(Transforms(kOne), (Strings{"A", "B", "C*"}));
  QString renamed = "Turn";
  List().OnEdited(List(), renamed);
  QApplication::processEvents();
  EXPECT_EQ(Transforms(kOne), (Strings{"A", "B", "Turn*"}));
  // Two is selected and shares the row, but it is not the active layer, so its C is not renamed.
  EXPECT_EQ(Transforms(kTwo), (Strings{"A", "C*"}));
}

TEST_F(MappingTab, ALowListPanelHidesReloadAndEditAndMovesMoreUp) {
  const auto s = [this](int value) { return ScaleDpi(Tool(), value); };
  const TLayerToolForm::TFormulaTab& tab = Tool().FormulaTab(TLayerToolForm::kMappingPage);
  struct TCase {
    int Height;
    bool Reload, Edit;
    int MoreTop;
  };
  // The heights lie around the points where buttons appear: 100 has room for neither, 108 for
  // Reload, 134 for both. At 300 the More button stays at 108 and goes no lower, and at 40 it is
  // up at 30.
  for (const TCase& c : {TCase{100, false, false, 56}, TCase{108, true, false, 82}, TCase{134, true, true, 108},
                         TCase{300, true, true, 108}, TCase{40, false, false, 30}}) {
    Tool().MapListPanel().resize(Tool().MapListPanel().width(), s(c.Height));
    QApplication::processEvents();
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents.
    EXPECT_EQ(!tab.ReloadButton->isHidden(), c.Reload) << c.Height;
    EXPECT_EQ(!tab.EditButton->isHidden(), c.Edit) << c.Height;
    // MoreTop is given unscaled and turned into a number of button steps: 82 gives (82 - 4) / 26 =
    // 3, so the button is expected 3 scaled steps below s(4). The step is the difference of two
    // scaled positions, which can differ from s(26) by rounding.
    EXPECT_EQ(tab.MenuButton->y(), s(4) + (s(82) - s(56)) * ((c.MoreTop - 4) / 26)) << c.Height;
  }
}

TEST_F(MappingTab, TheSplitterBelowTheListPanelSetsItsHeightAndTheRestOfTheTabFollowsIt) {
  const auto s = [this](int value) { return ScaleDpi(Tool(), value); };
  const TLayerToolForm::TFormulaTab& tab = Tool().FormulaTab(TLayerToolForm::kMappingPage);
  TAdvPanel& panel = Tool().MapListPanel();
  TAdvSplitter& splitter = Tool().MapSplitter();
  const QWidget& parameters = *tab.Interface;
  // Positions are mapped to the tab, so that widgets with different parents can be compared.
  const auto top = [&tab](const QWidget& widget) { return widget.mapTo(tab.Tab, QPoint(0, 0)).y(); };
  // The heights expected after the drags build on this one, so the test stops if it differs.
  ASSERT_EQ(panel.height(), s(82));
  EXPECT_EQ(top(splitter), panel.height());
  // The left button held down, the pointer moves down in steps (the splitter goes along) and lets go.
  const auto drag = [&splitter](int distance) {
    const QPoint start = splitter.mapToParent(splitter.rect().center());
    const auto send = [&splitter](QEvent::Type type, QPoint inParent, Qt::MouseButtons buttons) {
      // The splitter moves during the drag, so the local position is worked out anew for each
      // event from where the splitter is now. A local position fixed at the start would add the
      // splitter's own movement to the pointer's.
      const QPointF local = inParent - splitter.pos();
      QMouseEvent event(type, local, splitter.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(&splitter, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Four equal steps: a distance of 60 sends the pointer to 15, 30, 45 and 60 below the start.
    for (int step = 1; step <= 4; ++step)
      send(QEvent::MouseMove, start + QPoint(0, distance * step / 4), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(0, distance), Qt::NoButton);
    QApplication::processEvents();
  };
  drag(s(60));
  // The two parts are scaled separately, as the panel and the drag are; s(142) could differ by a
  // pixel.
  EXPECT_EQ(panel.height(), s(82) + s(60));
  EXPECT_EQ(top(splitter), panel.height());
  // Reload and Edit show beside the taller list; the title row and the parameters follow the splitter down.
  EXPECT_FALSE(tab.ReloadButton->isHidden());
  EXPECT_FALSE(tab.EditButton->isHidden());
  EXPECT_EQ(top(*tab.Panel), top(splitter) + splitter.height());
  EXPECT_GT(top(parameters), top(*tab.Panel));
  drag(-s(40));
  // 82 + 60 - 40 leaves 102 unscaled, less than the 108 at which the previous test still finds
  // Edit hidden.
  EXPECT_EQ(panel.height(), s(82) + s(20));
  EXPECT_TRUE(tab.EditButton->isHidden());
}

TEST_F(MappingTab, CtrlAltKeysAddDeleteAndToggleOnTheMappingTabOnly) {
  const std::string file = WriteTransforms("Keys.zxf", Entry("K", "#pixel = #pixel * 2"));
  Select({kOne, kTwo});
  ClickRow(0);
  Steps();
  Strings browsed;
  bool choose = false;
  // Takes the place of the browser dialog. It notes what it was called with, then either cancels
  // by returning false or hands back the file and the entry K through name and entry.
  FHooks.Dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId kind, std::string& name, std::string& entry,
                                                  const std::string&, bool,
                                                  std::shared_ptr<const IPreviewContext> preview) {
    browsed.push_back(std::to_string(static_cast<int>(kind)) + " " + name + "|" + entry);
    // The browser previews an entry inserted into the active layer's transformations.
    EXPECT_TRUE(preview != nullptr && preview->GetOptions().Contains(TPreviewContextOption::pcInsertTransform));
    if (preview != nullptr) {
      // The preview must describe One, the active layer, although Two is selected as well.
      EXPECT_EQ(preview->GetLayerParText(), TPreviewContext(Layer(kOne), nullptr).GetLayerParText());
    }
    if (!choose) return false;
    name = file;
    entry = "K";
    return true;
  };
  Strings recent;
  FHooks.FileHistory.OnNotifyFormulaOpen = [&](TFileTypeId, const std::string&, const std::string& entry,
                                               const std::string& title, const std::string&) {
    // Entry() writes the name as the title too, so adding K is noted as "K K".
    recent.push_back(entry + " " + title);
  };
  // The result tells whether the window took the key.
  const auto key = [this](int k) { return Tool().FormShortCut(k, Qt::ControlModifier | Qt::AltModifier); };
  // A cancelled browser changes and records nothing.
  EXPECT_TRUE(key(Qt::Key_A));
  // File name and entry come in empty, so nothing stands on either side of the "|".
  EXPECT_EQ(browsed, (Strings{std::to_string(static_cast<int>(TFileTypeId::fiTransform)) + " |"}));
  EXPECT_EQ(Steps(), Strings{});
  EXPECT_EQ(recent, Strings{});
  choose = true;
  EXPECT_TRUE(key(Qt::Key_A));
  QApplication::processEvents();
  // K goes in before the active A and becomes active itself, so the next two keys act on K.
  EXPECT_EQ(Transforms(kOne), (Strings{"K*", "A", "B", "C"}));
  EXPECT_EQ(Transforms(kTwo), (Strings{"K*", "A", "C"}));
  EXPECT_EQ(Steps(), (Strings{"Add Transformation"}));
  EXPECT_EQ(recent, (Strings{"K K"}));
  EXPECT_TRUE(key(Qt::Key_T));
  QApplication::processEvents();
  EXPECT_FALSE(Layer(kTwo).Mapping().Transforms().GetTransform(0).Enabled());
  EXPECT_TRUE(key(Qt::Key_D));
  QApplication::processEvents();
  EXPECT_EQ(Transforms(kTwo), (Strings{"A*", "C"}));
  // Both steps together, as the record was last emptied after the addition.
  EXPECT_EQ(Steps(), (Strings{"Disable Transformation", "Delete Transformation"}));

  Tool().PageControl().setCurrentIndex(TLayerToolForm::kFormulaPage);
  QApplication::processEvents();
  EXPECT_FALSE(key(Qt::Key_A));
  EXPECT_FALSE(key(Qt::Key_D));
  // One call was cancelled and one chose K; the key on the Formula page opened no browser.
  EXPECT_EQ(browsed.size(), 2u);
}

}  // namespace
}  // namespace zt::mapping_tab
