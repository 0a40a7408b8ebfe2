// The Layer Properties window offscreen, docked in the fractal window of Layers.zpr: the selection it edits and
// names, the refresh of its tabs and panels, the Location commands, its keys and its settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/ControlHelp.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "formula/entries/EntryError.h"
#include "foundation/files/FileTypes.h"
#include "layers/Mapping.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "tools/layer/LayerToolForm.h"
#include "tools/tests/LayerToolFixture.h"

namespace zt {
namespace {

using test::kDeep;
using test::kFive;
using test::kInner;
using test::kOne;
using test::kPair;
using test::kThree;
using test::kTwo;

class LayerProperties : public test::LayerToolFixture {
 protected:
  // "One" is 32 x 24: unturned and unstretched, its corners lie 2 / M left and right of the centre and 1.5 / M above
  // and below it, at magnification M.
  void ExpectCornersShown(double centerR, double centerI, double magnification) {
    // The cast to a reference throws if the input is no line edit, and stod throws if its text is
    // no number, so a wrong input fails the test instead of comparing as zero.
    const auto shown = [this](int input) {
      return std::stod(dynamic_cast<QLineEdit&>(Tool().LocInput(input)).text().toStdString());
    };
    // At magnification 2 these are 1 and 0.75, so around centre -0.5 the real parts run from -1.5
    // to 0.5 and the imaginary parts from -0.75 to 0.75.
    const double hw = 2 / magnification, hh = 1.5 / magnification;
    // Three corners are checked: left top, right top and right bottom. The imaginary part grows
    // upwards, so the top corners add hh and the bottom one subtracts it.
    const std::pair<int, double> expected[] = {
        {TLayerToolForm::liLTRe, centerR - hw}, {TLayerToolForm::liLTIm, centerI + hh},
        {TLayerToolForm::liRTRe, centerR + hw}, {TLayerToolForm::liRTIm, centerI + hh},
        {TLayerToolForm::liRBRe, centerR + hw}, {TLayerToolForm::liRBIm, centerI - hh}};
    for (const auto& [input, value] : expected) EXPECT_NEAR(shown(input), value, 1e-9) << magnification << " " << input;
  }
};

TEST_F(LayerProperties, VisitsTheActiveLayerFirstThenTheSelectedLayersSkippingGroupsAndNamesThemInTheCaption) {
  // The first index given becomes the active layer, so Two is visited before One although One has
  // the lower index. Pair is a group and is passed over, which leaves three layers for the caption
  // to count.
  Select({kTwo, kOne, kPair, kInner});
  EXPECT_EQ(Visited(), (std::vector<std::string>{"Two", "One", "Inner"}));
  EXPECT_EQ(Tool().windowTitle(), "Layer Properties - Layer Tests, 3 layers");
  Select({kThree});
  // With a single layer the caption gives its name in place of a count.
  EXPECT_EQ(Visited(), std::vector<std::string>{"Three"});
  EXPECT_EQ(Tool().windowTitle(), "Layer Properties - Layer Tests, Three");
  // The group alone: no active layer, no detail.
  Select({kPair});
  EXPECT_TRUE(Visited().empty());
  EXPECT_EQ(Tool().windowTitle(), "Layer Properties");
}

TEST_F(LayerProperties, AMagnificationTypedOnTheLocationTabChangesEverySelectedLayerInOneStep) {
  Select({kOne, kTwo});
  ShowPage(TLayerToolForm::kLocationPage);
  Type(Tool().LocInput(TLayerToolForm::liMagn), "4");
  EXPECT_EQ(Magnification(kOne), "4");
  EXPECT_EQ(Magnification(kTwo), "4");
  EXPECT_EQ(Magnification(kFive), "1");
  // Two layers changed but one step was recorded, and neither selecting the layers nor showing the
  // tab added another.
  EXPECT_EQ(FSteps->Take().size(), 1u);
}

// "One" lies at centre -0.5.
TEST_F(LayerProperties, TheCornersShownAreThoseOfTheLocationAndATypedCornerMovesFromThere) {
  Select({kOne});
  ShowPage(TLayerToolForm::kLocationPage);
  // At magnification 1 the real parts run from -2.5 to 1.5 and the imaginary parts from -1.5 to
  // 1.5.
  ExpectCornersShown(-0.5, 0, 1);
  Type(Tool().LocInput(TLayerToolForm::liMagn), "2");
  ExpectCornersShown(-0.5, 0, 2);
  // Left top 0.1 further left: the centre moves half of that, the picture stays about as large.
  FSteps->Take();
  // Left top was at -1.5. The centre lies midway between left top and right bottom, so it becomes
  // (-1.6 + 0.5) / 2 = -0.55, while the imaginary parts 0.75 and -0.75 still cancel out.
  Type(Tool().LocInput(TLayerToolForm::liLTRe), "-1.6");
  TMapping& mapping = Layer(kOne).Mapping();
  EXPECT_NEAR(std::stod(mapping.Center().RealValue()), -0.55, 1e-9);
  EXPECT_NEAR(std::stod(mapping.Center().ImagValue()), 0, 1e-9);
  // The tolerance is wide because the top edge grows from 2 to 2.1, so the magnification need not
  // stay exactly 2.
  EXPECT_NEAR(std::stod(Magnification(kOne)), 2, 0.2);
  EXPECT_EQ(FSteps->Take().size(), 1u);
}

// The fractal's Reset Location sets every layer's location inside one edit of the document.
TEST_F(LayerProperties, TheCornersShownFollowTheFractalsResetLocation) {
  Select({kOne});
  ShowPage(TLayerToolForm::kLocationPage);
  // Moves the layer away from its loaded location first, so that inputs left unrefreshed after the
  // reset would show the old corners.
  Type(Tool().LocInput(TLayerToolForm::liCenterRe), "0.25");
  Type(Tool().LocInput(TLayerToolForm::liMagn), "8");
  ExpectCornersShown(0.25, 0, 8);
  Fractal().ResetLocation();
  // Lets pending refreshes of the window run before its inputs are read.
  QApplication::processEvents();
  TMapping& mapping = Layer(kOne).Mapping();
  // The corner arithmetic holds only for an unturned, unstretched and unskewed picture, so the
  // test stops here if the reset gives anything else.
  ASSERT_EQ(mapping.Angle().Value() + " " + mapping.Stretch().Value() + " " + mapping.Skew().Value(), "0 1 0");
  // The expected corners are derived from the layer's own mapping, so the check compares window
  // and document without fixing what the reset location is.
  ExpectCornersShown(std::stod(mapping.Center().RealValue()), std::stod(mapping.Center().ImagValue()),
                     mapping.Magnification().Float());
}

TEST_F(LayerProperties, DifferentFormulasShowMultipleSelectedWithAnEmptyPanelAndTheCommonValues) {
  Select({kOne, kTwo});
  ShowPage(TLayerToolForm::kFormulaPage);
  const TLayerToolForm::TFormulaTab& tab = Tool().FormulaTab(TLayerToolForm::kFormulaPage);
  EXPECT_EQ(tab.TitleLabel->text(), "Spin");
  // Both layers use the same formula, so the panel takes both of their formula objects at once
  // instead of only the active layer's.
  EXPECT_EQ(tab.Interface->Formulas().size(), 2u);

  // One and Three differ in formula. The tab reference taken above is still used, since the same
  // labels and panel are refreshed for the new selection.
  Select({kOne, kThree});
  EXPECT_EQ(tab.TitleLabel->text(), "(Multiple selected)");
  EXPECT_TRUE(tab.Interface->Formulas().empty());
  // Reload, edit and help need one definite formula, so they are disabled while the selection has
  // several.
  for (TAdvSpeedButton* button : {tab.ReloadButton, tab.EditButton, tab.HelpButton}) EXPECT_FALSE(button->isEnabled());
  // Method and iteration limit are settings of the layers and not of the formula. Both layers
  // agree on them, so they are still shown and can still be edited.
  EXPECT_EQ(Tool().FormMethodInput().currentText(), "One-pass Linear");
  EXPECT_EQ(Tool().FormMaxIterInput().currentText(), "20");
  EXPECT_TRUE(Tool().FormMaxIterInput().isEnabled());
}

TEST_F(LayerProperties, AHiddenTabShowsNewFormulasWhenOpenedAndKeepsItsPanelWhileTheyStay) {
  Select({kOne});
  // Opening the tab once fills its panel; switching to the Formula tab then hides it with that
  // content in place.
  ShowPage(TLayerToolForm::kInsidePage);
  ShowPage(TLayerToolForm::kFormulaPage);
  TFormulaInterface& inside = *Tool().FormulaTab(TLayerToolForm::kInsidePage).Interface;
  // Keeps the formula pointers themselves, so the later comparison tells whether the panel still
  // holds the very same objects.
  const std::vector<TAbstractFormula*> shown = inside.Formulas();
  ASSERT_EQ(shown.size(), 1u);
  // A change that leaves the inside colorings as they are: the hidden panel keeps them.
  Type(Tool().FormMaxIterInput(), "30");
  EXPECT_EQ(inside.Formulas(), shown);

  // Another layer becomes the selection: the hidden panel lets go of what is no longer shown, and opening the tab
  // shows the new layer's coloring.
  Select({kTwo});
  // Checked before the tab is opened again: the release must happen while the panel is hidden, and
  // the new coloring comes in only on opening.
  EXPECT_TRUE(inside.Formulas().empty());
  ShowPage(TLayerToolForm::kInsidePage);
  ASSERT_EQ(inside.Formulas().size(), 1u);
  // Compares addresses: the panel must edit layer Two's own coloring and not a copy with equal
  // values.
  EXPECT_EQ(inside.Formulas()[0], &Layer(kTwo).Inside());
}

TEST_F(LayerProperties, TheShownPanelPreviewsTheEntriesOfItsTabInTheActiveLayer) {
  Select({kTwo});
  for (TLayerToolForm::TPage page : {TLayerToolForm::kMappingPage, TLayerToolForm::kInsidePage}) {
    ShowPage(page);
    const std::shared_ptr<const IPreviewContext>& context = Tool().FormulaTab(page).Interface->PreviewContext();
    ASSERT_NE(context, nullptr);
    // The entry type expected depends on the tab: transforms on the Mapping tab, colorings on the
    // Inside tab.
    const TFileType& kind = FileTypeList().FileTypes(page == TLayerToolForm::kMappingPage ? TFileTypeId::fiTransform
                                                                                         : TFileTypeId::fiColoring);
    EXPECT_EQ(context->GetFormulaType(), &kind);
    // The expected text comes from a context built here for layer Two and the same entry type, so
    // a panel that previewed in another layer whose parameters differ would be caught.
    EXPECT_EQ(context->GetLayerParText(), TPreviewContext(Layer(kTwo), &kind).GetLayerParText());
  }
}

TEST_F(LayerProperties, ADirectColoringShowsItsLabelAndMovesTheInputsDown) {
  ShowPage(TLayerToolForm::kInsidePage);
  const TLayerToolForm::TColoringTab& inside = Tool().ColoringTab(TLayerToolForm::kInsidePage);
  const TAdvPanel& panel = *Tool().FormulaTab(TLayerToolForm::kInsidePage).Panel;
  const TAdvPanel& formPanel = *Tool().FormulaTab(TLayerToolForm::kFormulaPage).Panel;
  // Two has no direct coloring, so this measures the plain layout first: the density input at 28
  // and the panel as high as the Formula tab's.
  Select({kTwo});
  EXPECT_TRUE(inside.DirectLabel->isHidden());
  const int top = inside.DensityInput->y();
  EXPECT_EQ(top, ScaleDpi(Tool(), 28));
  EXPECT_EQ(panel.height(), formPanel.height());

  Select({kOne});
  EXPECT_FALSE(inside.DirectLabel->isHidden());
  EXPECT_EQ(inside.DirectLabel->text(), "Direct coloring algorithm");
  // The label takes 18, which pushes the density input from 28 to 46. The offset input lies three
  // rows of 26 further down, at 124.
  EXPECT_EQ(inside.DensityInput->y(), ScaleDpi(Tool(), 28 + 18));
  EXPECT_EQ(inside.OffsetInput->y(), ScaleDpi(Tool(), 28 + 18 + 3 * 26));
  // The panel grows by the same 18 that the inputs moved, so the lowest row keeps its place inside
  // it.
  EXPECT_EQ(panel.height(), formPanel.height() + ScaleDpi(Tool(), 18));
}

TEST_F(LayerProperties, PerturbationOnTheActiveLayerOffersItsPrecisionInPlaceOfPeriodicityChecking) {
  ShowPage(TLayerToolForm::kFormulaPage);
  // Joins the texts of the drop-down list with commas, so that one comparison covers their number,
  // order and wording.
  const auto items = [this] {
    QStringList texts;
    for (int i = 0; i < Tool().FormPerCheckInput().count(); ++i) texts << Tool().FormPerCheckInput().itemText(i);
    return texts.join(",").toStdString();
  };
  Select({kDeep, kOne});
  // The rest depends on the test document having perturbation active in this layer, so that is
  // made sure of first.
  ASSERT_TRUE(Layer(kDeep).Formula().IsPerturbActive());
  EXPECT_EQ(Tool().FormPerCheckLabel().text(), "Pert&urbation:");
  EXPECT_EQ(items(), "Precise,Fast,Very Fast");
  // The same two layers are selected as before and only the active one differs, so it alone
  // decides which label and choices appear.
  Select({kOne, kDeep});
  EXPECT_EQ(Tool().FormPerCheckLabel().text(), "Periodicity &Checking:");
  EXPECT_EQ(items(), "Off,Conservative,Normal,Rough");
}

TEST_F(LayerProperties, CopyAndPasteCarryALocationToEverySelectedLayerInOneStep) {
  Select({kThree});
  ShowPage(TLayerToolForm::kLocationPage);
  // Nothing that could be pasted as a location has been copied yet.
  EXPECT_FALSE(Tool().LocPasteButton().isEnabled());
  Tool().LocCopy();
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfLocation);
  // The location is copied as text, an entry named after the layer. Searching from position 0
  // makes this a test of the beginning only.
  EXPECT_EQ(ClipboardManager().Contents().rfind("ThreeLocation {", 0), 0u) << ClipboardManager().Contents();
  // The button is checked only after pending events have run, as its state follows the clipboard.
  QApplication::processEvents();
  EXPECT_TRUE(Tool().LocPasteButton().isEnabled());

  Select({kOne, kFive});
  // Empties the recorded steps, so that the check after pasting sees the paste and nothing
  // earlier.
  FSteps->Take();
  Tool().LocPaste();
  EXPECT_EQ(Magnification(kOne), "2");
  EXPECT_EQ(Magnification(kFive), "2");
  // Two is not selected and keeps its magnification, while One and Five both take the 2 copied
  // from Three.
  EXPECT_EQ(Magnification(kTwo), "1");
  EXPECT_EQ(FSteps->Take(), std::vector<std::string>{"Paste Location"});

  // Reset: one step, named by the layers.
  Tool().LocReset();
  EXPECT_EQ(FSteps->Take().size(), 1u);
  EXPECT_NE(Magnification(kOne), "2");
}

TEST_F(LayerProperties, PastingATextThatIsNoEntryRaisesAfterTheBracketClosedAndChangesNoLayer) {
  Select({kOne, kTwo});
  // Plain text is put on the clipboard and the paste is called directly, so the command itself has
  // to reject it, whatever state its button is in.
  ClipboardManager().SetContents("no entry at all", TClipboardFormat::cfText);
  FSteps->Take();
  EXPECT_ANY_THROW(Tool().LocPaste());
  // The exception must not leave the fractal in an open update.
  EXPECT_FALSE(Fractal().Updating());
  EXPECT_EQ(Magnification(kOne), "1");
  // A failed paste may not leave an empty step for the user to undo.
  EXPECT_TRUE(FSteps->Take().empty());
}

TEST_F(LayerProperties, CtrlAltKeysReachTheLocationButtonsThereAndAreNotTakenForAddOnTheFormulaTab) {
  Select({kThree});
  ShowPage(TLayerToolForm::kLocationPage);
  // Cleared first, so that the location format found below can only come from this key.
  ClipboardManager().Clear();
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfLocation);
  Select({kOne});
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier));
  // Three's magnification, carried over by the two keys.
  EXPECT_EQ(Magnification(kOne), "2");
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_NE(Magnification(kOne), "2");

  ShowPage(TLayerToolForm::kFormulaPage);
  // False means that the key was not handled here.
  EXPECT_FALSE(Tool().FormShortCut(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_FALSE(Tool().FormShortCut(Qt::Key_C, Qt::ControlModifier));
  // The Location tab's copy is not what Ctrl+Alt+C does elsewhere.
  ClipboardManager().Clear();
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier));
  // The key is still handled on this tab, but what it puts on the clipboard is not a location.
  EXPECT_NE(ClipboardManager().Format(), TClipboardFormat::cfLocation);
}

TEST_F(LayerProperties, CtrlAltZResetsTheFormulaParametersOfEverySelectedLayerInOneStep) {
  const auto scale = [&](int layer) { return test::ParamValue<IFloatValue>(Layer(layer), "scale")->Value(); };
  Select({kOne, kTwo});
  ShowPage(TLayerToolForm::kFormulaPage);
  // The scale must start away from 1, the value the reset gives, or neither the reset nor the undo
  // would show.
  ASSERT_EQ(scale(kOne), "0.5");
  FSteps->Take();
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_EQ(scale(kOne), "1");
  EXPECT_EQ(scale(kTwo), "1");
  EXPECT_EQ(FSteps->Take(), std::vector<std::string>{"Reset Parameters"});
  // A single undo has to bring both layers back, which it can do only if the reset was recorded as
  // one step.
  Fractal().History().Undo();
  EXPECT_EQ(scale(kOne), "0.5");
  EXPECT_EQ(scale(kTwo), "0.5");

  // The group alone: no active layer, nothing happens.
  Select({kPair});
  // The key still counts as handled with no layer to reset, but no step may be recorded.
  EXPECT_TRUE(Tool().FormShortCut(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_TRUE(FSteps->Take().empty());
}

TEST_F(LayerProperties, SettingsDefaultToTheFormulaTabAndAScaledListHeightAndTheInputDelayReachesEveryInput) {
  // No tab has been chosen in this test, so this is the page the window opens with.
  EXPECT_EQ(Tool().PageControl().currentIndex(), TLayerToolForm::kFormulaPage);
  EXPECT_EQ(Tool().MapListPanel().height(), ScaleDpi(Tool(), 82));
  UIConfigManager()->General().SetToolInputDelay(1234);
  // Setting the value alone is not relied on: the delay is checked after the notification and the
  // events that follow it.
  UIConfigManager()->Notify();
  QApplication::processEvents();
  // The search is recursive and goes by type, so inputs nested in panels are covered and a newly
  // added one is checked without being listed here.
  for (QWidget* child : Tool().findChildren<QWidget*>()) {
    const std::string name = child->objectName().toStdString();
    if (auto* combo = dynamic_cast<TAdvComboBox*>(child)) {
      EXPECT_EQ(combo->Delay(), 1234) << name;
    }
    if (auto* edit = dynamic_cast<TAdvEdit*>(child)) {
      EXPECT_EQ(edit->Delay(), 1234) << name;
    }
  }
}

// F1 and the window's help button show the popup text of the control asked about.
TEST_F(LayerProperties, EveryControlCarriesAHelpContextWithItsPopupText) {
  Select({kOne});
  EXPECT_EQ(test::ControlsWithoutHelpContext(Tool()), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(Tool()), std::vector<std::string>{});

  // F1 in the edit of a drop-down box asks for the box's popup, as does the help button's click on its label.
  struct TRecordingHelp : IHelpViewer {
    // Registers itself for the length of the test. The destructor takes it out again even when a
    // failed ASSERT returns early, so no pointer to a dead local object stays behind.
    TRecordingHelp() { SetHelpViewer(this); }
    ~TRecordingHelp() { SetHelpViewer(nullptr); }
    void ShowTextPopup(const std::string&, QPoint) override {}
    void ShowContextPopup(int helpContext, QPoint) override { Contexts.push_back(helpContext); }
    std::vector<int> Contexts;
  } help;
  ShowPage(TLayerToolForm::kFormulaPage);
  TAnimationComboBox& input = Tool().FormMaxIterInput();
  ASSERT_NE(input.lineEdit(), nullptr);
  const auto ask = [](QWidget& control) {
    // The event carries the position both within the control and on the screen, and sendEvent
    // delivers it before returning, so the recorded contexts can be read straight away.
    const QPoint centre = control.rect().center();
    QHelpEvent request(QEvent::WhatsThis, centre, control.mapToGlobal(centre));
    QApplication::sendEvent(&control, &request);
  };
  // Asks the inner edit and not the box, since that is the widget with the focus when the user
  // types there.
  ask(*input.lineEdit());
  QWidget* label = nullptr;
  for (auto* candidate : Tool().findChildren<QLabel*>())
    if (candidate->buddy() == &input) label = candidate;
  ASSERT_NE(label, nullptr);
  ask(*label);
  // Both requests end at the same context: the inner edit and the label each lead to the drop-down
  // box they belong to.
  EXPECT_EQ(help.Contexts, (std::vector<int>{1033, 1033}));
}

TEST_F(LayerProperties, DockedInAShortWindowTheFormulaTabKeepsItsWholeSettingsPanel) {
  ShowPage(TLayerToolForm::kFormulaPage);
  auto* panel = Tool().findChild<QWidget*>("FormPanel");
  auto* lastRow = Tool().findChild<QWidget*>("FormAdjustCheck");
  auto* parameters = Tool().findChild<QWidget*>("FormInterface");
  ASSERT_TRUE(panel != nullptr && lastRow != nullptr && parameters != nullptr);
  // Shorter than the tools' designed heights: the dock bar shrinks them.
  FForm->resize(FForm->width(), ScaleDpi(Tool(), 520));
  QApplication::processEvents();
  ASSERT_TRUE(Tool().isVisible());
  // Makes sure that the window really was shrunk; at full height the checks below would prove
  // nothing about a short one.
  EXPECT_LT(Tool().height(), ScaleDpi(Tool(), 460));
  // The parameter list starts below the panel's last row and still shows within the tab.
  EXPECT_LE(lastRow->geometry().bottom(), panel->height());
  // Both positions are measured in the tab, so the list may begin at the panel's lower edge but
  // not above it, where it would cover settings.
  EXPECT_GE(parameters->y(), panel->y() + panel->height());
  EXPECT_GT(parameters->height(), 0);
  // A positive height alone could still lie beyond the lower edge, so the list must also end
  // within its parent.
  EXPECT_LE(parameters->y() + parameters->height(), parameters->parentWidget()->height());
}

}  // namespace
}  // namespace zt
