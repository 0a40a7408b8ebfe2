// The formula parameter panel over the layers of Panel.zpr (offscreen): rows only where they can be seen, one pass
// per turn, one row per parameter of several layers with edits reaching all of them, lists that differ, folding,
// the rows' heights, texts and tab orders, the splitter, plug-in rows with their commands, the plug-in loader and
// image rows.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/DrawingRoutines.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/Params.h"
#include "foundation/files/FileTypes.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalOpeners.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/adapters/ClassParamRows.h"
#include "tools/adapters/FormulaInterface.h"
#include "tools/adapters/ParamRows.h"
#include "tools/gradient/ColorForm.h"
#include "tools/tests/support/CountingParReader.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt::formula_interface {
namespace {

using Strings = std::vector<std::string>;

// Drives a formula panel against layers of a real document and checks both sides: what the rows
// display, and what reached the formulas and the recorded steps. A test hands the panel a set of
// layers with Show, which queues a pass and runs it through the event loop; it then fetches rows
// by caption, acts on them and reads the values back from the layers. Rows belong to the pass that
// made them, so after another Show they are fetched anew. FSteps collects the names of the
// finished steps, and taking them empties the list, so each check counts from the previous one.
class FormulaInterface : public test::ToolDocumentFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenDocument(std::string(ZT_TEST_DATA) + "/Panel.zpr", "Panel_Layers");
    FPanel = std::make_unique<TFormulaInterface>();
    FPanel->resize(320, 240);
    FPanel->show();
  }
  // The panel goes before the base fixture's teardown, because it was handed pointers to formulas
  // of the open document and must not outlive them.
  void TearDown() override {
    FPanel.reset();
    ShellFixture::TearDown();
  }

  TLayer& Layer(int index) const { return test::LayerAt(FForm->Fractal(), index); }
  TAbstractFormula& Formula(int layer) const { return Layer(layer).Formula(); }
  // Reads the value from the layer itself, past the panel, so a test can tell an edit that reached
  // the formula from one that changed just the row.
  template <class TValue>
  TInterfacePtr<TValue> Param(int layer, const std::string& name) const {
    return test::ParamValue<TValue>(Layer(layer), name);
  }
  // The cast is unchecked: the layer's formula must have a plug-in parameter named "shape". The
  // tests call this for layers 0 and 1; the formula of layer 2 has no such parameter.
  TClassParam& Shape(int layer) const {
    TParamList& params = Formula(layer).Params();
    return static_cast<TClassParam&>(params.GetParam(params.Find("shape", {pcParameter})));
  }

  // The panel shows the formulas of these layers after the pass.
  void Show(std::initializer_list<int> layers) {
    // The list is local, but it lives until processEvents has returned, so the queued pass runs
    // while it still exists.
    TFormulaRefList formulas;
    for (int layer : layers) formulas.push_back(&Formula(layer));
    FPanel->Update(&formulas);
    // Update merely asks for a pass. Without this turn of the event loop the rows would still be
    // those of the previous layers.
    QApplication::processEvents();
  }
  // The row whose first parameter has this caption; nullptr when none exists.
  TParamInterface* Row(const std::string& caption) const {
    // Searches existing rows, so nullptr can also mean that the parameter is scrolled out of view
    // or folded away. The text-only heading has an empty caption and is found with "".
    for (int i = 0; i < FPanel->RowCount(); ++i)
      if (FPanel->Row(i).CurrentParam()->Info().Caption() == caption) return &FPanel->Row(i);
    return nullptr;
  }
  // Fails by exception instead of handing out a null: runtime_error when there is no such row,
  // bad_cast when the row is of another kind. The test then ends there with a message.
  template <class TRow>
  TRow& RowOf(const std::string& caption) const {
    TParamInterface* row = Row(caption);
    if (row == nullptr) throw std::runtime_error("no row " + caption);
    return dynamic_cast<TRow&>(*row);
  }
  Strings Captions() const {
    Strings captions;
    for (int i = 0; i < FPanel->RowCount(); ++i) captions.push_back(FPanel->Row(i).CurrentParam()->Info().Caption());
    return captions;
  }
  // Turns a length in unscaled pixels into the panel's own, so the expected positions hold at
  // other screen densities too.
  int Scaled(int value) const { return ScaleDpi(*FPanel, value); }
  // The control Tab moves the focus to from Control.
  static QWidget* NextTabStop(QWidget& control) {
    // The focus chain is a ring through the window's widgets, including those Tab passes over.
    // Widgets without Tab focus or not visible in their window are skipped; when no other
    // qualifies, the walk comes round and returns Control itself.
    QWidget* next = control.nextInFocusChain();
    while (next != &control && !(next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(next->window())))
      next = next->nextInFocusChain();
    return next;
  }

  std::unique_ptr<TFormulaInterface> FPanel;
};

// A formula of Count float parameters "P0" .. in a parameter file of the test's home; its entry is "Many".
std::string WriteManyParameters(const std::string& folder, int count) {
  std::ostringstream text;
  // The text holds two entries: the parameter set "Many", whose layer names many.zfm, and after it
  // the formula embedded under that file name. Opening the one file therefore needs no formula
  // installed beforehand.
  text << "Many {\nfractal:\n  title=\"Many\" width=16 height=12 layers=1\nlayer:\n  caption=\"Only\" method=linear\n"
       << "mapping:\n  center=0/0 magn=1\nformula:\n  maxiter=10 percheck=off filename=\"many.zfm\" entry=\"Many\"\n"
       << "}\n\nmany.zfm:Many {\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\ndefault:\n  title = \"Many\"\n";
  // Each default equals the parameter's index, so a value read later tells which parameter it came
  // from: p499 holds 499.
  for (int i = 0; i < count; ++i)
    text << "  float param p" << i << "\n    caption = \"P" << i << "\"\n    default = " << i << "\n  endparam\n";
  text << "}\n";
  const std::string fileName = folder + "/Many.zpr";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // name is returned and opened.
  std::ofstream(fileName) << text.str();
  return fileName;
}

TEST_F(FormulaInterface, OnlyRowsInViewExistAndScrollingMakesAndFreesThemWhileTheValuesStay) {
  OpenDocument(WriteManyParameters(FFolders.Path(), 500), "Many");
  Show({0});
  const int before = FPanel->PassCount();
  TFormulaRefList formulas{&Formula(0)};
  // A hundred requests within one turn have to merge: the pass count may grow by one, not by a
  // hundred.
  for (int i = 0; i < 100; ++i) FPanel->Update(&formulas);
  QApplication::processEvents();
  EXPECT_EQ(FPanel->PassCount(), before + 1);

  // Rows of 26 pixels from 6 down: those crossing the view exist, no more.
  const int height = FPanel->viewport()->height(), row = Scaled(26), top = Scaled(6);
  // Division rounded up, so that a row cut off by the lower edge counts too. Unscaled with a view
  // 250 high: (250 - 6 + 25) / 26 = 10, the tenth row running from 240 to 266.
  const int crossing = (height - top + row - 1) / row;
  EXPECT_EQ(FPanel->RowCount(), crossing);
  EXPECT_EQ(Captions().front(), "P0");
  // The range covers the parameters without a row as well: unscaled 6 + 500 * 26 = 13006.
  EXPECT_EQ(FPanel->VertScrollBar().Range(), top + 500 * row);

  FPanel->VertScrollBar().SetPosition(FPanel->VertScrollBar().Range());
  QApplication::processEvents();
  // At the end of the range the view need not begin on a row's edge. One row may be cut at the top
  // and another at the bottom, which makes one more than at position 0.
  EXPECT_LE(FPanel->RowCount(), crossing + 1);
  EXPECT_EQ(Captions().back(), "P499");
  EXPECT_EQ(Row("P0"), nullptr);
  EXPECT_EQ(RowOf<TEditInterface>("P499").Input().text(), "499");

  FPanel->VertScrollBar().SetPosition(0);
  QApplication::processEvents();
  EXPECT_EQ(Captions().front(), "P0");
  // The values live in the formula, so freeing the rows of p0 and p499 on the way must not have
  // changed them.
  EXPECT_EQ(Param<IFloatValue>(0, "p0")->Value(), "0");
  EXPECT_EQ(Param<IFloatValue>(0, "p499")->Value(), "499");
}

TEST_F(FormulaInterface, TwoLayersOfOneFormulaShowOneRowPerParameterAndAnEditChangesBothAsOneStep) {
  // High enough for the complete list. At the 240 pixels of SetUp the lower rows would not exist
  // and Captions would miss them.
  FPanel->resize(320, 800);
  Show({0, 1});
  // The empty caption is the text-only heading. "Shape" has no "Radius" after it, because the two
  // layers hold different plug-ins.
  EXPECT_EQ(Captions(), (Strings{"Numbers", "Scale", "Count", "Mode", "Wide", "Seed", "Looks", "Function", "Blend",
                                 "Tint", "", "Shape"}));
  TAnimationEdit& scale = RowOf<TEditInterface>("Scale").Input();
  EXPECT_EQ(scale.text(), "0.5");
  scale.setFocus();
  // With the old text selected the keys replace "0.5" instead of adding to it; Return then commits
  // the edit.
  scale.selectAll();
  QTest::keyClicks(&scale, "0.75");
  QTest::keyClick(&scale, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Param<IFloatValue>(0, "scale")->Value(), "0.75");
  EXPECT_EQ(Param<IFloatValue>(1, "scale")->Value(), "0.75");
  // One entry under the parameter's caption, although two layers changed.
  EXPECT_EQ(FSteps->Take(), Strings{"Scale"});
}

TEST_F(FormulaInterface, ListsOfDifferentLengthShowNothingAndOfOneLengthRowsUpToTheFirstOtherType) {
  Show({0, 2});
  // Lists of different length are not matched even in part; layer 2 alone shows its two rows
  // below.
  EXPECT_EQ(FPanel->RowCount(), 0);
  Show({2});
  EXPECT_EQ(Captions(), (Strings{"Scale", "Limit"}));
  // "Same_Start" has as many parameters as "Every_Kind"; its third is of another type.
  Show({0, 3});
  EXPECT_EQ(Captions(), (Strings{"Numbers", "Scale"}));
  // A null list is a valid request and empties the panel.
  FPanel->Update(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(FPanel->RowCount(), 0);
}

TEST_F(FormulaInterface, RowsHaveTheirHeightsTextsAndTabOrders) {
  FPanel->resize(320, 800);
  Show({0, 1});
  // Measures a row by its first focusable control, since rows do not give their own top here. A
  // row without such controls, like a heading, yields 0 and cannot be compared this way.
  const auto top = [&](const std::string& caption) { return RowOf<TParamInterface>(caption).FocusControls().empty()
                                                                ? 0
                                                                : RowOf<TParamInterface>(caption).FocusControls()[0]->y(); };
  EXPECT_EQ(top("Count") - top("Scale"), Scaled(26));
  EXPECT_EQ(top("Mode") - top("Count"), Scaled(26));
  EXPECT_EQ(top("Wide") - top("Mode"), Scaled(26));
  EXPECT_EQ(top("Seed") - top("Wide"), Scaled(22));
  // Between the two controls lie the two lines of the complex pair, 2 * 26 = 52, and the whole
  // "Looks" heading, whose height depends on its wrapped text and is therefore asked for.
  EXPECT_EQ(top("Function") - top("Seed"), Scaled(52) + RowOf<THeadingInterface>("Looks").GetDynamicHeight());
  EXPECT_EQ(top("Blend") - top("Function"), Scaled(26));

  EXPECT_EQ(RowOf<TComboBoxInterface>("Function").Input().currentText(), "recip");
  EXPECT_EQ(RowOf<TComboBoxInterface>("Blend").Input().currentText(), "HSL Addition");
  EXPECT_EQ(RowOf<TComboBoxInterface>("Mode").Input().currentText(), "Slow");
  TAnimationCheckBox& wide = RowOf<TBoolInterface>("Wide").Check();
  EXPECT_EQ(wide.text(), "Wide");
  EXPECT_EQ(wide.checkState(), Qt::PartiallyChecked);

  // Tab orders without gaps: the complex pair takes two, the colour none.
  std::vector<int> orders;
  for (int i = 0; i < FPanel->RowCount(); ++i)
    for (QWidget* control : FPanel->Row(i).FocusControls()) orders.push_back(control->property("zt_tab_order").toInt());
  // The numbers must run 0, 1, 2 and so on in row order, over all rows together and not anew in
  // each row.
  std::vector<int> expected(orders.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(orders, expected);
  TComplexInterface& seed = RowOf<TComplexInterface>("Seed");
  EXPECT_EQ(NextTabStop(seed.RealInput()), &seed.ImagInput());
  // The property alone does not move the focus, so Qt's real chain is followed too: from the
  // imaginary part it has to pass the "Looks" heading and land on "Function".
  EXPECT_EQ(NextTabStop(seed.ImagInput()), &RowOf<TComboBoxInterface>("Function").Input());
}

// Left where it starts, the splitter gives the labels room for their whole texts, in a font too large for the default
// column ("Seed (Re):" and the others); a place the user chose stays.
TEST_F(FormulaInterface, TheLabelColumnHoldsTheWholeLabelsUntilTheUserPlacesTheSplitter) {
  QFont large = FPanel->font();
  large.setPointSize(large.pointSize() * 2);
  FPanel->setFont(large);
  FPanel->resize(640, 800);
  Show({0, 1});
  EXPECT_GT(FPanel->Splitter().x(), Scaled(124));
  // Collects the labels left of the splitter that display something other than their full text,
  // which is how a shortened label shows. An empty result means that the column is wide enough.
  const auto cut = [&] {
    Strings texts;
    for (const TAdvLabel* label : FPanel->viewport()->findChildren<TAdvLabel*>())
      if (!label->isHidden() && label->x() < FPanel->Splitter().x() && label->DisplayedText() != label->text())
        texts.push_back(label->text().toStdString());
    return texts;
  };
  EXPECT_EQ(cut(), Strings{});
  EXPECT_EQ(RowOf<TComplexInterface>("Seed").FocusControls()[0]->x(),
            FPanel->Splitter().x() + FPanel->Splitter().width());

  FPanel->Splitter().move(Scaled(60), 0);
  // Moving the widget from code is no drag by the user, so the handler a drag would reach is
  // called by hand. Without it the panel would not learn of the new place.
  FPanel->Splitter().OnMoved();
  QApplication::processEvents();
  // The place survives the pass, although labels are now cut: a chosen width takes precedence over
  // fitting.
  EXPECT_EQ(FPanel->Splitter().x(), Scaled(60));
  EXPECT_NE(cut(), Strings{});
  // A double click gives the fitted column back.
  FPanel->Splitter().OnDblClick();
  QApplication::processEvents();
  EXPECT_EQ(cut(), Strings{});
}

TEST_F(FormulaInterface, AnEnumerationGainsTheItemsItsRecompiledDeclarationGained) {
  Show({0, 1});
  EXPECT_EQ(RowOf<TComboBoxInterface>("Mode").Input().count(), 3);
  const std::string fileName = Formula(0).FileName();
  std::ifstream in(fileName);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the same file is opened again for writing.
  in.close();
  const std::string old = "enum = \"Fast\" \"Slow\" \"Exact\"";
  // Guards the replacement below: with npos as its position, replace would throw instead of giving
  // a readable failure.
  ASSERT_NE(text.find(old), std::string::npos);
  text.replace(text.find(old), old.size(), old + " \"Extra\"");
  std::ofstream(fileName) << text;
  // The file manager is told of the changed file before the formulas reload. Both reloads then lie
  // within one update, so that the layers change together.
  FileManager().Notify(fileName);
  FractalManager().BeginUpdate();
  Formula(0).ReloadSilently();
  Formula(1).ReloadSilently();
  FractalManager().EndUpdate({});
  Show({0, 1});
  TAnimationComboBox& mode = RowOf<TComboBoxInterface>("Mode").Input();
  ASSERT_EQ(mode.count(), 4);
  EXPECT_EQ(mode.itemText(3), "Extra");
  // The chosen item stays chosen while the list grows from three to four.
  EXPECT_EQ(mode.currentText(), "Slow");
}

TEST_F(FormulaInterface, HeadingsFoldTheirSectionsAndTextOnlyHeadingsFoldNothing) {
  FPanel->resize(320, 800);
  Show({0});
  THeadingInterface& looks = RowOf<THeadingInterface>("Looks");
  // Each part is scaled by itself, as Scaled(20) - Scaled(1) can differ from Scaled(19) by
  // rounding.
  EXPECT_EQ(looks.TextLabel().y() - looks.CaptionLabel().y(), Scaled(20) - Scaled(1));
  // An unfolded heading is the caption line of 20, a margin of 10 and the text. Without a caption
  // the 20 drop out, as for the text-only heading below; folded, the 20 alone remain.
  EXPECT_EQ(looks.GetDynamicHeight(), Scaled(20) + Scaled(10) + looks.TextLabel().height());
  THeadingInterface& words = RowOf<THeadingInterface>("");
  EXPECT_FALSE(words.CaptionLabel().isVisibleTo(FPanel->viewport()));
  EXPECT_EQ(words.GetDynamicHeight(), Scaled(10) + words.TextLabel().height());

  RowOf<THeadingInterface>("Numbers").ToggleExpanded();
  QApplication::processEvents();
  // Plug-in parameters start unfolded.
  EXPECT_EQ(Captions(), (Strings{"Numbers", "Looks", "Function", "Blend", "Tint", "", "Shape", "Radius"}));
  looks.ToggleExpanded();
  QApplication::processEvents();
  // The text-only heading is no fold point: its section folds with "Looks".
  EXPECT_EQ(Captions(), (Strings{"Numbers", "Looks"}));
  EXPECT_EQ(RowOf<THeadingInterface>("Looks").GetDynamicHeight(), Scaled(20));

  FPanel->ExpandHeadings(true);
  // The twelve rows of the two-layer list plus "Radius", which appears because a single layer has
  // a single plug-in. No event turn is needed: ExpandHeadings has renewed the rows when it
  // returns.
  EXPECT_EQ(FPanel->RowCount(), 13);
  FPanel->ExpandHeadings(false);
  EXPECT_EQ(Captions(), (Strings{"Numbers", "Looks"}));
  // The fold state belongs to the parameter, not to the row, so it outlasts rows that come and go.
  auto& heading = static_cast<TExpandingParam&>(*Row("Looks")->CurrentParam());
  EXPECT_FALSE(heading.Expanded());
  // "Collapse All" folds the text-only heading too, so its text and height vanish until "Expand All".
  auto& wordsParam = static_cast<TExpandingParam&>(Formula(0).Params().GetParam(10));
  // Index 10 counts from "Numbers" at 0 through "Tint" at 9. The parameter is taken from the
  // formula because its row is folded away, and this check secures the cast made above.
  ASSERT_EQ(wordsParam.Specifier(), tyHeading);
  EXPECT_FALSE(wordsParam.Expanded());
  FPanel->ExpandHeadings(true);
  EXPECT_TRUE(wordsParam.Expanded());
  EXPECT_GT(RowOf<THeadingInterface>("").GetDynamicHeight(), Scaled(10));
}

TEST_F(FormulaInterface, FoldButtonsDrawTheArrowPicturesAtDoubleSizeOnADenseScreen) {
  Show({0});
  TAdvImageList* arrows = nullptr;
  // The fold buttons are private to their rows, so they are recognized by an image list of exactly
  // two pictures.
  for (QWidget* child : FPanel->viewport()->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<TAdvSpeedButton*>(child); button != nullptr && button->Images() != nullptr &&
                                                              button->Images()->Count() == 2)
      arrows = button->Images();
  ASSERT_NE(arrows, nullptr);
  const QScreen& screen = *QGuiApplication::primaryScreen();
  // Logical density times pixel ratio, with the step at 144: 96 * 1 = 96 gives single size, 96 *
  // 1.5 = 144 and 96 * 2 = 192 give double.
  const int scale = std::lround(screen.logicalDotsPerInch() * screen.devicePixelRatio()) >= 144 ? 2 : 1;
  for (int index : {0, 1}) {
    const QImage& arrow = arrows->Image(index);
    EXPECT_EQ(arrow.size(), QSize(8, 8) * scale);
    // The ground is transparent, the arrow's middle ink.
    EXPECT_EQ(qAlpha(arrow.pixel(0, 0)), 0);
    // The point moves with the size: for picture 0 it is (2, 4) at single and (5, 8) at double
    // size, for picture 1 the coordinates are swapped.
    const QPoint middle = index == 0 ? QPoint(2 * scale + scale / 2, 4 * scale) : QPoint(4 * scale, 2 * scale + scale / 2);
    EXPECT_EQ(arrow.pixel(middle), qRgba(0, 0, 0, 255)) << index;
  }
}

TEST_F(FormulaInterface, UnfoldingAHeadingNearTheBottomScrollsToTheEndOfItsSectionWithTheHeadingInView) {
  FPanel->resize(320, 150);
  Show({0});
  FPanel->ExpandHeadings(false);
  // The parameter is kept rather than the row, as it stays valid through the passes that follow.
  auto& looks = static_cast<TExpandingParam&>(*Row("Looks")->CurrentParam());
  RowOf<THeadingInterface>("Looks").ToggleExpanded();
  QApplication::processEvents();
  EXPECT_TRUE(looks.Expanded());
  THeadingInterface& heading = RowOf<THeadingInterface>("Looks");
  // Label positions are relative to the viewport, so a negative one would mean that the scrolling
  // pushed the heading out at the top. The next check shows that scrolling did take place.
  EXPECT_GE(heading.CaptionLabel().y(), 0);
  EXPECT_GT(FPanel->VertScrollBar().Position(), 0);
}

TEST_F(FormulaInterface, DifferingPlugInsShowMultipleSelectedWithoutNestedRowsAndEqualOnesNestTheirParameters) {
  FPanel->resize(320, 800);
  Show({0, 1});
  TClassInterface& shape = RowOf<TClassInterface>("Shape");
  EXPECT_EQ(shape.ClassLabel().Caption(), "(Multiple selected)");
  EXPECT_FALSE(shape.ClassLabel().isHidden() );
  EXPECT_EQ(Row("Radius"), nullptr);
  Show({0});
  EXPECT_EQ(RowOf<TClassInterface>("Shape").ClassLabel().Caption(), "Dot");
  Shape(0).SetExpanded(true);
  // Setting the fold state on the parameter directly does not go through a row, so the panel is
  // asked for a new pass.
  Show({0});
  EXPECT_EQ(RowOf<TEditInterface>("Radius").Input().text(), "0.3");
}

TEST_F(FormulaInterface, TheBracketLineOfNestedParametersRunsDownTheFoldButtonAndTurnsRightAtTheEnd) {
  FPanel->resize(320, 800);
  Show({0});
  const QImage image = FPanel->viewport()->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  const auto ref = [](const QColor& color) { return RGB(color.red(), color.green(), color.blue()); };
  const TColorRef blend =
      BlendColors(ref(SystemColor(TSystemColor::clWindowText)), ref(SystemColor(TSystemColor::clBtnFace)), 64);
  // A TColorRef keeps red in its lowest byte, then green, then blue, so the channels are unpacked
  // in that order.
  const QColor line(blend & 0xFF, (blend >> 8) & 0xFF, (blend >> 16) & 0xFF);
  // Somewhere around a logical point, as the device's pixels place it.
  const auto lineNear = [&](int x, int y) {
    // A logical point may fall between device pixels: at a ratio of 1.25, 10 becomes 12.5 and is
    // cut to 12. Looking one pixel to each side absorbs that.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const QPoint device(static_cast<int>(x * ratio) + dx, static_cast<int>(y * ratio) + dy);
        if (image.rect().contains(device) && image.pixelColor(device) == line) return true;
      }
    return false;
  };
  const int shapeTop = RowOf<TClassInterface>("Shape").ClassLabel().y() - Scaled(6);
  // Unscaled, the line runs from 18 to 44 below the top of the "Shape" row, one nested row of 26
  // pixels. It is probed at 20, at the middle 31 and, five pixels further right, at its end 44.
  const int begin = shapeTop + Scaled(30) - Scaled(12), end = shapeTop + Scaled(30 + 26) - Scaled(12);
  const int x = Scaled(7);
  EXPECT_TRUE(lineNear(x, begin + 2));
  EXPECT_TRUE(lineNear(x, (begin + end) / 2));
  EXPECT_TRUE(lineNear(x + Scaled(6) - 1, end));
  // The counterpart: well right of the line, at the same height, its colour must not occur.
  // Otherwise the probes above could be met by anything painted in that colour.
  EXPECT_FALSE(lineNear(x + Scaled(20), (begin + end) / 2));
}

TEST_F(FormulaInterface, ResetPlugInIsOneStepAndTheLoaderSetsBothLayersAndRecordsTheRecentPlugInOnce) {
  FPanel->resize(320, 800);
  Show({0, 1});
  RowOf<TClassInterface>("Shape").ResetClass();
  EXPECT_EQ(FSteps->Take(), Strings{"Reset Plug-In"});
  // The layers began with different plug-ins, so equal identifiers show that the reset reached
  // both.
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), Shape(1).Value().ClassDecl()->Identifier());

  Strings recent;
  FHooks.FileHistory.OnNotifyFormulaOpen = [&](TFileTypeId, const std::string& file, const std::string& entry,
                                               const std::string& title, const std::string&) {
    recent.push_back(std::filesystem::path(file).filename().string() + ":" + entry + ":" + title);
  };
  const std::string library = Shape(1).Value().ClassDecl()->FileName();
  const std::string inheritance = Shape(1).ClassInfo().Inheritance();
  // Answers in place of a dialog. File and entry are returned through the references, and true
  // means that the user chose something. The restriction must be the parameter's inheritance,
  // which limits the choice to fitting plug-ins.
  FHooks.Dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId type, std::string& file, std::string& entry,
                                                  const std::string& restriction, bool replace,
                                                  const std::shared_ptr<const IPreviewContext>&) {
    EXPECT_EQ(type, TFileTypeId::fiClass);
    EXPECT_EQ(restriction, inheritance);
    EXPECT_FALSE(replace);
    file = library;
    entry = "Ring";
    return true;
  };
  Show({0, 1});
  RowOf<TClassInterface>("Shape").Browse();
  // Browse queues the loading, so the plug-in arrives with this event turn and not before.
  QApplication::processEvents();
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Ring");
  EXPECT_EQ(Shape(1).Value().ClassDecl()->Identifier(), "Ring");
  EXPECT_EQ(FSteps->Take().size(), 1u);
  // Two layers took the plug-in, yet the history hears of it once.
  EXPECT_EQ(recent.size(), 1u);
}

TEST_F(FormulaInterface, BrowseHandsTheBrowserThePanelsLayerToPreviewAPlugInInThisParameter) {
  FPanel->resize(320, 800);
  Show({0, 1});
  std::vector<std::shared_ptr<const IPreviewContext>> contexts;
  FHooks.Dialogs.OnBrowseForRestrictedEntry = [&](TFileTypeId, std::string&, std::string&, const std::string&, bool,
                                                  std::shared_ptr<const IPreviewContext> context) {
    // Keeps what the browser was handed and answers false, as a cancelled dialog does.
    contexts.push_back(std::move(context));
    return false;
  };
  RowOf<TClassInterface>("Shape").Browse();
  const TFileType& formulaKind = FileTypeList().FileTypes(TFileTypeId::fiFormula);
  const auto layer = std::make_shared<TPreviewContext>(Layer(0), &formulaKind);
  FPanel->SetPreviewContext(layer);
  RowOf<TClassInterface>("Shape").Browse();

  ASSERT_EQ(contexts.size(), 2u);
  // Before SetPreviewContext the panel has no layer to offer, and the browser gets null.
  EXPECT_EQ(contexts[0], nullptr);
  ASSERT_NE(contexts[1], nullptr);
  // The browser gets a context of its own: the layer's text, formula type and aspect ratio as set
  // on the panel, with the id of this row's parameter added.
  EXPECT_EQ(contexts[1]->GetParamId(), Formula(0).GetIdFromParam(Shape(0)));
  EXPECT_EQ(contexts[1]->GetFormulaType(), &formulaKind);
  EXPECT_EQ(contexts[1]->GetLayerParText(), layer->GetLayerParText());
  EXPECT_EQ(contexts[1]->GetAspectRatio(), layer->GetAspectRatio());
  // Cancelled: nothing changed.
  QApplication::processEvents();
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Dot");
  EXPECT_TRUE(FSteps->Take().empty());
}

TEST_F(FormulaInterface, ALoaderWhosePanelWentChangesNothingAndAMissingParameterIsReportedWithoutRecording) {
  Show({0, 1});
  int recorded = 0;
  FHooks.FileHistory.OnNotifyFormulaOpen = [&](TFileTypeId, const std::string&, const std::string&,
                                               const std::string&, const std::string&) { ++recorded; };
  const std::string library = Shape(1).Value().ClassDecl()->FileName();
  TClassParamLoader::Post(*FPanel, Shape(0), library, "Ring");
  // The loader is queued but has not run. The panel goes first, so the event turn that follows
  // must find nothing left to do.
  FPanel.reset();
  QApplication::processEvents();
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Dot");
  EXPECT_EQ(FSteps->Take().size(), 0u);

  // "Three" has no such parameter: the first layer took the plug-in, the update ended, nothing was recorded.
  FPanel = std::make_unique<TFormulaInterface>();
  Show({0, 2});
  TClassParamLoader::Post(*FPanel, Shape(0), library, "Ring");
  QApplication::processEvents();
  EXPECT_EQ(recorded, 0);
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Ring");
  // The failure at the second layer must still close the update opened for both, or the document
  // would stay locked in it.
  EXPECT_FALSE(FForm->Fractal().Updating());
  // The message may come later than the loader's event turn, so it is waited for.
  EXPECT_TRUE(test::WaitFor([&] { return !FWatcher.Texts.empty(); }));
  EXPECT_EQ(FWatcher.Texts, Strings{"Cannot set plug-in parameter."});
}

TEST_F(FormulaInterface, CopyThenPasteSetsEveryLayerAsOneStepNamedByTheParameterAndPasteNeedsAPlugInOnTheClipboard) {
  FPanel->resize(320, 800);
  Show({1});
  RowOf<TClassInterface>("Shape").CopyClass();
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfPluginParam);
  // The menu outlives the row it is asked from: it is used again below after a pass has replaced
  // the rows, and then acts for the row that prepared it last.
  QMenu& menu = RowOf<TClassInterface>("Shape").PrepareMenu();
  const auto item = [&](const QString& caption) {
    for (QAction* action : menu.actions())
      if (action->text() == caption) return action;
    throw std::runtime_error("no item " + caption.toStdString());
  };
  EXPECT_TRUE(item("&Paste")->isEnabled());
  Show({0, 1});
  // The pass made new rows: the menu is made ready for the one shown now, as when it opens.
  RowOf<TClassInterface>("Shape").PrepareMenu();
  item("&Paste")->trigger();
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Ring");
  // Pasting the plug-in leaves the formula's other parameters alone.
  EXPECT_EQ(Param<IFloatValue>(0, "scale")->Value(), "0.5");
  EXPECT_EQ(FSteps->Take(), Strings{"Paste Shape"});
  ClipboardManager().SetContents("no entry here", TClipboardFormat::cfText);
  // Text of another format disables the item. It is picked by position here, and separators count
  // as actions too.
  EXPECT_FALSE(RowOf<TClassInterface>("Shape").PrepareMenu().actions()[4]->isEnabled());
}

// Counts the readers a paste makes and the warning boxes they show (the stand-in reader's one box each).
using test::TCountingParReader;

TEST_F(FormulaInterface, PasteIntoTwoLayersReadsTheClipboardOncePerLayerAndShowsItsWarningsOnce) {
  FPanel->resize(320, 800);
  Show({1});
  RowOf<TClassInterface>("Shape").CopyClass();
  // A parameter the plug-in does not have: each reader warns of it.
  std::string text = ClipboardManager().Contents();
  // The unknown parameter is put directly before an existing one, so the text stays readable and
  // the reader has exactly this to warn about.
  const std::size_t width = text.find("p_width=");
  ASSERT_NE(width, std::string::npos) << text;
  text.insert(width, "p_girth=2 ");
  ClipboardManager().SetContents(text, TClipboardFormat::cfPluginParam);

  // The reader class is global state. It is put back right after the paste, so that later tests
  // get the usual one.
  const TInteractiveParReaderClass saved = InteractiveParReaderClass();
  SetInteractiveParReaderClass(CreateParReaderOf<TCountingParReader>);
  // Both counters are static and may hold counts from before, so they start from zero here.
  TCountingParReader::Made = TCountingParReader::Shown = 0;
  Show({0, 1});
  RowOf<TClassInterface>("Shape").PasteClass();
  SetInteractiveParReaderClass(saved);

  EXPECT_EQ(TCountingParReader::Made, 2);
  EXPECT_EQ(TCountingParReader::Shown, 1);
  ASSERT_EQ(FWatcher.Texts.size(), 1u);
  EXPECT_NE(FWatcher.Texts[0].find("girth"), std::string::npos) << FWatcher.Texts[0];
  EXPECT_EQ(Shape(0).Value().ClassDecl()->Identifier(), "Ring");
  EXPECT_EQ(FSteps->Take(), Strings{"Paste Shape"});
}

TEST_F(FormulaInterface, AClickOnAColourSwatchOpensThePickerWithoutPreviewAndItsOkIsOneStepOnBothLayers) {
  FPanel->resize(320, 800);
  Show({0, 1});
  TAnimationColorSelector& swatch = RowOf<TColorInterface>("Tint").Selector();
  const std::uint32_t before = Param<IColorValue>(0, "tint")->Value().Value();
  const TColor chosen = RGB(10, 200, 30);
  // Starts as true, so the check fails if the timer's handler never reached the dialog.
  bool previewing = true;
  // The click below opens a modal dialog and does not return until it closes. The timer runs
  // inside the dialog's own event loop and is therefore started before the click.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* form = dynamic_cast<TColorForm*>(QApplication::activeModalWidget());
    if (form == nullptr || !form->isVisible()) return;
    // Stopped before processEvents below, which could otherwise deliver another timeout and enter
    // this handler a second time.
    timer->stop();
    timer->deleteLater();
    form->SetSelectedColor(chosen);
    QApplication::processEvents();
    // While the dialog is open with a new colour selected, neither layer may be in preview mode
    // and the parameter must keep its old value.
    previewing = Layer(0).PreviewMode() || Layer(1).PreviewMode() ||
                 Param<IColorValue>(0, "tint")->Value().Value() != before;
    form->OkButton().click();
  });
  timer->start();
  QTest::mouseClick(&swatch, Qt::LeftButton, {}, swatch.rect().center());

  EXPECT_FALSE(previewing);
  for (int layer : {0, 1})
    EXPECT_EQ(Param<IColorValue>(layer, "tint")->Value().Value(), ColorToRGBA(chosen, 255).Value());
  EXPECT_EQ(FSteps->Take().size(), 1u);
  EXPECT_FALSE(FForm->Fractal().Updating());
}

// A picture 400 x 20 pixels in the test's home.
std::string WriteWidePicture(const std::string& folder) {
  // Twenty times as wide as high, so that its preview can outgrow the room in a narrow panel.
  QImage picture(400, 20, QImage::Format_RGB32);
  picture.fill(QColor(200, 40, 40));
  const std::string fileName = folder + "/wide.png";
  picture.save(QString::fromStdString(fileName));
  return fileName;
}

TEST_F(FormulaInterface, AnImageRowPreviewsTheCommonPictureScaledToTheRoomAndClearsBothLayersAsOneStep) {
  OpenDocument(std::string(ZT_TEST_DATA) + "/Panel.zpr", "Picture_Layers");
  FPanel->resize(Scaled(500), Scaled(300));
  Show({0, 1});
  TImageInterface& row = RowOf<TImageInterface>("Picture");
  EXPECT_EQ(row.PreviewPanel().Caption(), "(None)");
  EXPECT_EQ(row.PreviewPanel().contentsRect().size(), QSize(Scaled(120), Scaled(32)));
  {
    // Takes the dialogs away for this block. Without them there is nothing to open an image with,
    // so the first menu item is disabled; after the block it is enabled again.
    const test::TScopedRegistration<IBrowseDialogs> noDialogs(nullptr);
    EXPECT_FALSE(row.PrepareMenu().actions()[0]->isEnabled());
  }

  const std::string picture = WriteWidePicture(FFolders.Path());
  FHooks.Dialogs.OnOpenImage = [&] { return picture; };
  EXPECT_TRUE(row.PrepareMenu().actions()[0]->isEnabled());
  row.Open();
  EXPECT_EQ(FSteps->Take().size(), 1u);
  Show({0, 1});
  TImageInterface& shown = RowOf<TImageInterface>("Picture");
  EXPECT_FALSE(shown.IsAmbiguous());
  EXPECT_EQ(shown.PreviewPanel().Caption(), "");
  ASSERT_FALSE(shown.Preview().isNull());
  EXPECT_EQ(shown.PreviewPanel().contentsRect().width(), shown.Preview().width());
  // Wider than the room before the open button: the panel ends 4 pixels before it.
  FPanel->resize(Scaled(124) + Scaled(100), FPanel->height());
  QApplication::processEvents();
  // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge.
  EXPECT_EQ(shown.PreviewPanel().geometry().right() + 1 + Scaled(4), shown.OpenButton().x());
  // The panel cuts the picture off; the preview itself keeps its width.
  EXPECT_LT(shown.PreviewPanel().contentsRect().width(), shown.Preview().width());
  EXPECT_EQ(shown.GetDynamicHeight(), shown.PreviewPanel().height() + Scaled(6));

  // One layer without the picture: the layers differ.
  Show({0});
  RowOf<TImageInterface>("Picture").Clear();
  // Discards the step of this clearing, so that the count after the next one starts from nothing.
  FSteps->Take();
  Show({0, 1});
  EXPECT_TRUE(RowOf<TImageInterface>("Picture").IsAmbiguous());
  EXPECT_EQ(RowOf<TImageInterface>("Picture").PreviewPanel().Caption(), "(Multiple selected)");
  RowOf<TImageInterface>("Picture").Clear();
  EXPECT_EQ(FSteps->Take().size(), 1u);
  Show({0, 1});
  EXPECT_EQ(RowOf<TImageInterface>("Picture").PreviewPanel().Caption(), "(None)");
}

TEST_F(FormulaInterface, TheSplitterGoesBackTo124OnADoubleClickAndAMoveStoresItsUnscaledPlace) {
  // The width is stored before the panel is made anew, because the one from SetUp was built with
  // the earlier setting.
  UIConfigManager()->Fractal().SetFormulaLabelWidth(150);
  FPanel = std::make_unique<TFormulaInterface>();
  FPanel->resize(320, 240);
  FPanel->show();
  EXPECT_EQ(FPanel->Splitter().x(), Scaled(150));
  FPanel->Splitter().OnDblClick();
  EXPECT_EQ(FPanel->Splitter().x(), Scaled(124));
  // Zero stands for no place chosen. This panel was given no formulas, so without labels to fit
  // the column is the default 124.
  EXPECT_EQ(UIConfigManager()->Fractal().FormulaLabelWidth(), 0);
  FPanel->Splitter().move(Scaled(90), 0);
  FPanel->Splitter().OnMoved();
  // Stored without the scaling: at a scale of 1.5 the splitter stands at 135 and 90 is kept, which
  // suits another density as well.
  EXPECT_EQ(UIConfigManager()->Fractal().FormulaLabelWidth(), 90);
}

TEST_F(FormulaInterface, AWiderPanelWidensEveryInputAndMovesTheButtonsWithoutAFullPass) {
  FPanel->resize(320, 800);
  Show({0});
  Shape(0).SetExpanded(false);
  TEditInterface& scale = RowOf<TEditInterface>("Scale");
  TClassInterface& shape = RowOf<TClassInterface>("Shape");
  // Measured before the resize. The splitter stays, so the whole gain of 100 pixels goes to the
  // right-hand side: inputs and lines grow by it and buttons shift by it.
  const int width = scale.Input().width(), caption = shape.ClassLabel().width(), browse = shape.BrowseButton().x();
  const int bevel = RowOf<THeadingInterface>("Numbers").Bevel().width();
  FPanel->resize(420, 800);
  QApplication::processEvents();
  // The same address shows that the row was kept and laid out again; a full pass could have
  // replaced it.
  EXPECT_EQ(&RowOf<TEditInterface>("Scale"), &scale);
  EXPECT_EQ(scale.Input().width(), width + 100);
  EXPECT_EQ(shape.ClassLabel().width(), caption + 100);
  EXPECT_EQ(shape.BrowseButton().x(), browse + 100);
  EXPECT_EQ(RowOf<THeadingInterface>("Numbers").Bevel().width(), bevel + 100);
}

}  // namespace
}  // namespace zt::formula_interface
