// The Adjust and Randomize dialogs of the Gradient window, offscreen on a real fractal window: the Adjust arithmetic
// against an independent Python model and its edge cases, both dialogs previewing on the gradient with OK as one
// undo step and Cancel restoring it, and the Randomize dialog's rules (seeded).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/TrackBar.h"
#include "shell/fractal/FractalCommands.h"
#include "tools/gradient/GradientAdjustForm.h"
#include "tools/gradient/GradientRandomizeForm.h"
#include "tools/gradient/NumberInput.h"
#include "tools/tests/GradientToolFixture.h"
#include "tools/tests/support/ModelQueries.h"

namespace zt {
namespace {

using test::Rgb;

// TRGBAColor is filled in the order blue, green, red, alpha, so the arguments are turned round
// here. Unlike test::Rgb it takes an alpha, which the arithmetic has to carry through: the case at
// rest expects 77 back.
constexpr TRGBAColor Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {b, g, r, a}; }

// ---- the arithmetic ----

TEST(ColorAdjustment, MatchesTheModelOnRandomColoursAndSettings) {
  // The fixed seed makes every run ask the same 10000 questions, so a reported mismatch can be
  // reproduced.
  std::mt19937 random(86);
  const auto draw = [&random](int low, int high, int rest) {
    // A third of the settings stay at rest, so that every step is also skipped.
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) return rest;
    // Both ends are included, so the extremes such as -100 and 100 are drawn too.
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<std::string> queries;
  std::vector<std::uint32_t> results;
  for (int i = 0; i < 10000; ++i) {
    // All 32 bits are random, so the alpha varies along with the three colour channels.
    const TRGBAColor color = TRGBAColor::FromValue(static_cast<std::uint32_t>(random()));
    TColorAdjustment a;
    a.Red = draw(-100, 100, 0);
    a.Green = draw(-100, 100, 0);
    a.Blue = draw(-100, 100, 0);
    a.PreserveLuminosity = random() % 2 == 0;
    a.Hue = draw(-180, 180, 0);
    a.Saturation = draw(-100, 100, 0);
    a.Luminance = draw(-100, 100, 0);
    a.Contrast = draw(-100, 100, 0);
    a.Brightness = draw(-100, 100, 0);
    // Gamma rests at kNeutralGamma and not at 0, because 0 is already a strong change: the edge
    // cases below show it lifting a channel of 1 to 147.
    a.Gamma = draw(0, 100, TColorAdjustment::kNeutralGamma);
    std::ostringstream query;
    // The order of these eleven numbers is the contract with adjust_model.py, which gets them as
    // one line of text. The colour goes as a single decimal value and PreserveLuminosity as 0 or
    // 1. A new setting has to be added at the same place on both sides.
    query << color.Value() << ' ' << a.Red << ' ' << a.Green << ' ' << a.Blue << ' ' << a.PreserveLuminosity << ' '
          << a.Hue << ' ' << a.Saturation << ' ' << a.Luminance << ' ' << a.Contrast << ' ' << a.Brightness << ' '
          << a.Gamma;
    queries.push_back(query.str());
    results.push_back(AdjustColor(color, a).Value());
  }
  // All queries go to the model in one call, after the loop, and answer i belongs to query i.
  const std::vector<std::string> answers = test::AskPythonModel(ZT_TEST_DATA "/adjust_model.py", queries);
  int mismatches = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (answers[i] == std::to_string(results[i])) continue;
    // Only the first five mismatches are printed, with the full query so that it can be replayed;
    // the others are just counted for the check below.
    if (++mismatches <= 5) ADD_FAILURE() << queries[i] << ": " << results[i] << ", model " << answers[i];
  }
  EXPECT_EQ(mismatches, 0);
}

// Settings at the ends of their ranges, with results fixed by hand. Contrast +100 splits the
// channels just above 128, so 128 becomes 0 and 129 becomes 255. Gamma 100 leaves only a full 255
// standing, while gamma 0 lifts 1 to 147 but keeps 0 at 0.
TEST(ColorAdjustment, EdgeCases) {
  // Starts from an adjustment at rest and lets the lambda change it, so each case names just the
  // settings that matter.
  const auto with = [](auto set) {
    TColorAdjustment a;
    set(a);
    return a;
  };
  // The "preserve" case takes its expectation from AdjustColor itself. The mean of the three
  // shifts is taken off each of them: red 30 alone has the mean 10, which leaves 30 - 10 = 20 for
  // red and 0 - 10 = -10 for green and blue.
  const struct {
    const char* Name;
    TRGBAColor Color;
    TColorAdjustment Adjustment;
    TRGBAColor Expected;
  } cases[] = {
      {"at rest", Rgba(12, 200, 99, 77), TColorAdjustment{}, Rgba(12, 200, 99, 77)},
      {"red +100", Rgba(12, 200, 99, 255), with([](auto& a) { a.Red = 100; }), Rgba(255, 200, 99, 255)},
      {"red -100", Rgba(12, 200, 99, 255), with([](auto& a) { a.Red = -100; }), Rgba(0, 200, 99, 255)},
      {"preserve", Rgba(100, 100, 100, 255), with([](auto& a) { a.Red = 30, a.PreserveLuminosity = true; }),
       AdjustColor(Rgba(100, 100, 100, 255), with([](auto& a) { a.Red = 20, a.Green = -10, a.Blue = -10; }))},
      // Cyan, as near as the integer HSL of luminance 127 comes.
      {"hue +180", Rgba(255, 0, 0, 255), with([](auto& a) { a.Hue = 180; }), Rgba(0, 254, 254, 255)},
      {"hue -180", Rgba(255, 0, 0, 255), with([](auto& a) { a.Hue = -180; }), Rgba(0, 254, 254, 255)},
      {"contrast -100", Rgba(0, 200, 255, 255), with([](auto& a) { a.Contrast = -100; }), Rgba(128, 128, 128, 255)},
      {"contrast +100", Rgba(128, 129, 10, 255), with([](auto& a) { a.Contrast = 100; }), Rgba(0, 255, 0, 255)},
      {"gamma 100", Rgba(128, 255, 0, 255), with([](auto& a) { a.Gamma = 100; }), Rgba(0, 255, 0, 255)},
      {"gamma 0", Rgba(1, 0, 255, 255), with([](auto& a) { a.Gamma = 0; }), Rgba(147, 0, 255, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(AdjustColor(c.Color, c.Adjustment).Value(), c.Expected.Value()) << c.Name;
  // A gamma of 1 lies at 50, the middle of the 0 to 100 scale, and a gamma of 2 at 65. The Adjust
  // dialog's track bar is checked against the same 65 further down.
  EXPECT_EQ(GammaPosition(2), 65);
  EXPECT_EQ(GammaPosition(1), 50);
}

// ---- the dialogs on a gradient ----

class GradientDialogs : public test::GradientToolFixture {
 protected:
  // The base class has to run first, because Window() needs the main form it creates. The three
  // nodes set here are what the tests mean by indexes 0, 1 and 2; node 1, at position 100, has a
  // red of 10.
  void SetUp() override {
    GradientToolFixture::SetUp();
    FWindow = Window();
    FGradient = &GradientOf(*FWindow);
    SetColors(*FGradient, {{0, Rgb(200, 10, 10)}, {100, Rgb(10, 200, 10)}, {200, Rgb(10, 10, 200)}});
    FGradient->Color().SetActive(true);
    // Going back to a saved gradient selects a node of a group without selection: one is selected from the start.
    Select(FGradient->Color(), {0});
    // The dialog draws from this shared generator. Seeding it before each test makes the rolls
    // independent of which tests ran earlier.
    GradientRandomizeRandom().seed(86);
  }
  THistoryList& History() const { return FWindow->Fractal().History(); }
  // The whole gradient as text, under a constant name, so that two texts can be compared to see
  // whether anything in the gradient changed.
  std::string Text() const { return FGradient->SaveToParText("G"); }
  // Types Text into an edit of a shown dialog and commits it.
  static void Type(TAdvEdit& edit, const char* text) {
    // The dialog must be shown and activated beforehand, or the edit never gets the focus and the
    // wait fails. A failed ASSERT leaves only this helper, not the calling test.
    edit.setFocus();
    ASSERT_TRUE(test::WaitFor([&] { return edit.hasFocus(); }));
    edit.setText(text);
    edit.CommitPendingInput();
  }
  std::vector<int> Positions() const {
    std::vector<int> positions;
    for (int i = 0; i < FGradient->Color().Count(); ++i) positions.push_back(FGradient->Color().GetItem(i).Position());
    return positions;
  }
  TRGBAColor ColorAt(int index) const { return FGradient->Color().GetItem(index).Color().Value(); }
  // The Randomize dialog with every check and the default limits, spaced randomly.
  std::unique_ptr<TGradientRandomizeForm> Randomize() {
    // The caller owns the dialog, which is never shown: clicks and limits take effect on the
    // gradient without that. The gradient is therefore already randomized when this returns.
    auto form = std::make_unique<TGradientRandomizeForm>(*FGradient, FWindow);
    // The dialog may open with any of these checked, so only the unchecked ones are clicked. A
    // click is used rather than setChecked because it also sends the clicked signal, as a user's
    // click does.
    for (TAdvCheckBox* check : {&form->PositionCheck(), &form->ColorCheck(), &form->HueCheck(),
                                &form->SaturationCheck(), &form->LuminanceCheck(), &form->OpacityCheck()})
      if (!check->isChecked()) check->click();
    form->SpaceRandomlyRadio().click();
    const std::pair<TGradientRandomizeForm::TLimit, TGradientRandomizeForm::TRange> defaults[] = {
        {TGradientRandomizeForm::rlCount, {4, 10}},          {TGradientRandomizeForm::rlHue, {0, 359}},
        {TGradientRandomizeForm::rlSaturation, {0, 255}},    {TGradientRandomizeForm::rlEvenLuminance, {0, 255}},
        {TGradientRandomizeForm::rlOddLuminance, {0, 255}},  {TGradientRandomizeForm::rlOpacity, {0, 255}}};
    // The bool selects the end of the range: false sets the minimum, true the maximum.
    for (const auto& [limit, range] : defaults) {
      form->SetLimit(limit, false, range.Min);
      form->SetLimit(limit, true, range.Max);
    }
    return form;
  }

  TFractalForm* FWindow = nullptr;
  // Belongs to the active layer of FWindow. It has to be fetched again when another layer becomes
  // the active one, as the last test does.
  TGradient* FGradient = nullptr;
};

TEST_F(GradientDialogs, AdjustPreviewsAndOkIsOneStep) {
  Select(FGradient->Color(), {1});
  // Counted before the dialog opens, so that the previews and the final OK are measured against
  // the same number.
  const int steps = History().Count();
  {
    TGradientAdjustForm form(*FGradient, FWindow);
    form.show();
    Activate(form);
    // With luminosity preserved, the red shift would be spread over all three channels and the
    // expected values below would not hold.
    form.PreserveCheck().setChecked(false);
    // Selection only, with node 1 selected.
    form.SelectCheck().setChecked(true);
    Type(form.Input(TGradientAdjustForm::arRed).Edit(), "50");
    EXPECT_EQ(form.TrackBar(TGradientAdjustForm::arRed).Position(), 50);
    // A positive shift closes that share of the gap to 255: the gap is 255 - 10 = 245, half of it
    // in whole numbers is 122, and 255 - 122 = 133.
    EXPECT_EQ(ColorAt(1).R, 255 - (255 - 10) * 50 / 100);
    // Node 0 is not selected and keeps its red of 200.
    EXPECT_EQ(ColorAt(0).R, 200);
    // Again from the saved colours, not on top of the preview.
    Type(form.Input(TGradientAdjustForm::arRed).Edit(), "100");
    EXPECT_EQ(ColorAt(1).R, 255);
    // Typing a gamma moves its track bar.
    Type(form.GammaInput(), "2");
    EXPECT_EQ(form.TrackBar(TGradientAdjustForm::arGamma).Position(), 65);
    // This button puts gamma back to 1 and leaves the red setting alone: node 1 still has its red
    // of 255 after OK.
    form.ResetButton(2).click();
    EXPECT_EQ(form.GammaInput().text(), "1");
    // Three edits and a reset have been previewed by now, and none of them may have reached the
    // history.
    EXPECT_EQ(History().Count(), steps);
    form.OkButton().click();
  }
  EXPECT_FALSE(FGradient->PreviewMode());
  EXPECT_EQ(ColorAt(1).R, 255);
  // An ASSERT, because the next line reads the newest entry at Count() - 1.
  ASSERT_EQ(History().Count(), steps + 1);
  EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), kAdjustColorsUndo);
}

TEST_F(GradientDialogs, AdjustCancelRestoresAndSelectionOnlyWithoutSelectionChangesNothing) {
  const std::string before = Text();
  const int steps = History().Count();
  {
    TGradientAdjustForm form(*FGradient, FWindow);
    form.show();
    Activate(form);
    // Contrast -100 turns a colour into the grey 128. SetUp has selected node 0, so the text
    // changes whether or not the dialog is limited to the selection.
    Type(form.Input(TGradientAdjustForm::arContrast).Edit(), "-100");
    EXPECT_NE(Text(), before);
    form.CancelButton().click();
  }
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().Count(), steps);
  // A dialog that goes without being closed restores too.
  { TGradientAdjustForm form(*FGradient, FWindow); }
  EXPECT_EQ(Text(), before);
  EXPECT_FALSE(FGradient->PreviewMode());

  Select(FGradient->Color(), {});
  // Compares the colours of all nodes, selected or not.
  const auto colors = [this] {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < FGradient->Color().Count(); ++i) values.push_back(ColorAt(i).Value());
    return values;
  };
  const std::vector<std::uint32_t> original = colors();
  TGradientAdjustForm form(*FGradient, FWindow);
  form.show();
  Activate(form);
  form.SelectCheck().setChecked(true);
  Type(form.Input(TGradientAdjustForm::arHue).Edit(), "90");
  Type(form.Input(TGradientAdjustForm::arBrightness).Edit(), "50");
  // Both settings are in place, but limited to a selection that is empty, so no node may change.
  EXPECT_EQ(colors(), original);
  // Lifting the limit applies the hue and brightness typed before to all nodes at once, without
  // typing them again.
  form.SelectCheck().setChecked(false);
  EXPECT_NE(colors(), original);
  form.CancelButton().click();
  EXPECT_EQ(colors(), original);
}

TEST_F(GradientDialogs, RandomizeWithEveryCheckBuildsFourToTenNodesFromPositionZero) {
  auto form = Randomize();
  // With every check set the dialog builds a new set of nodes on each roll. Without Hue it
  // re-rolls the existing ones, as the next test shows.
  ASSERT_TRUE(form->FullRegeneration());
  std::set<std::vector<int>> layouts;
  for (int i = 0; i < 8; ++i) {
    form->GenerateButton().click();
    const std::vector<int> positions = Positions();
    EXPECT_GE(positions.size(), 4u);
    EXPECT_LE(positions.size(), 10u);
    EXPECT_EQ(positions.front(), 0);
    layouts.insert(positions);
  }
  // At least seven of the eight rolls must differ in their positions; one chance repetition is let
  // through.
  EXPECT_GT(layouts.size(), 6u);
  EXPECT_TRUE(form->Input(TGradientRandomizeForm::rlCount, false).isEnabled());
  // Five evenly spaced points.
  form->SpaceEvenlyRadio().click();
  // Minimum and maximum of 5 leave no choice of the count. The points then lie 400 / 5 = 80 apart,
  // and setting a limit rolls again by itself, so Generate is not clicked.
  form->SetLimit(TGradientRandomizeForm::rlCount, false, 5);
  form->SetLimit(TGradientRandomizeForm::rlCount, true, 5);
  EXPECT_EQ(Positions(), (std::vector<int>{0, 80, 160, 240, 320}));
  // A maximum below the minimum lowers the minimum.
  form->SetLimit(TGradientRandomizeForm::rlCount, true, 3);
  EXPECT_EQ(form->Limit(TGradientRandomizeForm::rlCount).Min, 3);
  // The input has to follow the limit that was lowered from 5 to 3, not just the stored value.
  EXPECT_EQ(form->Input(TGradientRandomizeForm::rlCount, false).Position(), 3);
  EXPECT_EQ(Positions().size(), 3u);
}

TEST_F(GradientDialogs, RandomizeWithoutHueKeepsTheNodesAndTheirHues) {
  SetColors(*FGradient, {{0, Rgb(200, 10, 10)}, {50, Rgb(10, 200, 10)}, {60, Rgb(10, 10, 200)},
                         {70, Rgb(200, 200, 10)}});
  std::vector<int> hues;
  // The hues are read before the dialog is made, because Randomize() replaces these nodes in its
  // preview. Unchecking Hue must then bring back the four saved nodes.
  for (int i = 0; i < 4; ++i) hues.push_back(ColorToHSL(RGBAToColor(ColorAt(i))).H);
  auto form = Randomize();
  form->HueCheck().click();
  EXPECT_FALSE(form->FullRegeneration());
  // The number of nodes and their hues are now given by the gradient, so both limits have nothing
  // to act on and are disabled.
  EXPECT_FALSE(form->Input(TGradientRandomizeForm::rlCount, false).isEnabled());
  EXPECT_FALSE(form->Input(TGradientRandomizeForm::rlHue, false).isEnabled());
  form->SpaceEvenlyRadio().click();
  // Four nodes spread evenly lie 400 / 4 = 100 apart, whatever their old distances were.
  EXPECT_EQ(Positions(), (std::vector<int>{0, 100, 200, 300}));
  for (int i = 0; i < 4; ++i) {
    const THSLColor hsl = ColorToHSL(RGBAToColor(ColorAt(i)));
    // A grey or black result has no hue left to keep.
    if (hsl.S > 0 && hsl.L > 0 && hsl.L < 255) {
      // Converting to RGB and back in whole numbers can shift a hue slightly, hence the tolerance
      // of 2.
      EXPECT_NEAR(hsl.H, hues[static_cast<std::size_t>(i)], 2) << i;
    }
  }
  // Without Position the positions stay, and the number row and the spacing are disabled.
  form->PositionCheck().click();
  // The spacing had moved the nodes to 0, 100, 200 and 300; a roll without Position must start
  // from the saved positions again.
  form->GenerateButton().click();
  EXPECT_EQ(Positions(), (std::vector<int>{0, 50, 60, 70}));
  EXPECT_FALSE(form->SpaceEvenlyRadio().isEnabled());
  EXPECT_FALSE(form->Input(TGradientRandomizeForm::rlCount, true).isEnabled());
}

// Even and odd points have separate luminance limits, and the two ways of rolling number the
// points differently. Regenerated, index 0 is point 1 and so odd; re-rolled, index 0 is point 0
// and so even. The colours therefore swap when Hue is unchecked.
TEST_F(GradientDialogs, RandomizeCountsRegeneratedPointsFromOneAndReRolledOnesFromZero) {
  auto form = Randomize();
  // With the default minimum of 0 this pins even points to luminance 0, which is black, and the
  // next line pins odd points to 255, which is white, whatever hue and saturation are drawn.
  form->SetLimit(TGradientRandomizeForm::rlEvenLuminance, true, 0);
  form->SetLimit(TGradientRandomizeForm::rlOddLuminance, false, 255);
  ASSERT_TRUE(form->FullRegeneration());
  EXPECT_EQ(ColorAt(0).Value(), Rgb(255, 255, 255).Value());
  EXPECT_EQ(ColorAt(1).Value(), Rgb(0, 0, 0).Value());
  form->HueCheck().click();
  EXPECT_EQ(ColorAt(0).Value(), Rgb(0, 0, 0).Value());
  EXPECT_EQ(ColorAt(1).Value(), Rgb(255, 255, 255).Value());
}

TEST_F(GradientDialogs, RandomizeOkIsOneStepAndCancelRestores) {
  const std::string before = Text();
  const int steps = History().Count();
  {
    auto form = Randomize();
    form->GenerateButton().click();
    form->GenerateButton().click();
    EXPECT_NE(Text(), before);
    form->CancelButton().click();
  }
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().Count(), steps);
  std::string result;
  {
    auto form = Randomize();
    // The preview that Randomize() left is the expected result: OK must keep exactly these nodes
    // and not roll once more.
    result = Text();
    form->OkButton().click();
  }
  EXPECT_EQ(Text(), result);
  ASSERT_EQ(History().Count(), steps + 1);
  EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), kRandomizeGradientUndo);
}

TEST_F(GradientDialogs, TheGradientWindowsItemsOpenBothDialogs) {
  TGradientToolForm& tool = Tool();
  for (TGradientMenuItem item : {TGradientMenuItem::miAdjustColors, TGradientMenuItem::miRandomizeCustom}) {
    const std::string before = Text();
    bool shown = false;
    // Triggering the item blocks until the modal dialog is closed, so the check has to be queued
    // beforehand and runs in the dialog's own event loop. The captured locals are still alive
    // then. Without the reject the test would hang.
    QTimer::singleShot(50, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      shown = dynamic_cast<TGradientAdjustForm*>(dialog) != nullptr ||
              dynamic_cast<TGradientRandomizeForm*>(dialog) != nullptr;
      if (dialog) static_cast<QDialog*>(dialog)->reject();
    });
    tool.MenuItem(item).trigger();
    EXPECT_TRUE(shown) << static_cast<int>(item);
    EXPECT_EQ(Text(), before);
  }
}

TEST_F(GradientDialogs, TheFractalWindowsKeysAndItemsOpenTheDialogsOnTheActiveLayersGradient) {
  // A second layer is the active one: its gradient is the one changed, the first layer's stays.
  const std::string first = Text();
  // FGradient is about to point at the second layer's gradient, so the first one is kept here for
  // the check that it stays the same.
  TGradient& firstGradient = *FGradient;
  FWindow->Fractal().AddNewLayer("Second");
  FGradient = &GradientOf(*FWindow);
  ASSERT_NE(FGradient, &firstGradient);
  FGradient->Color().SetActive(true);
  QWidget& display = FWindow->Display();

  using C = TFractalCommand;
  // One row for each command: its key together with Ctrl, the caption its undo step must have, and
  // the change to make. A Change called without the right dialog returns false, as dynamic_cast
  // yields null.
  const struct {
    C Command;
    Qt::Key Key;
    const char* Undo;
    // Finds the dialog among the modal widgets and changes something in it.
    std::function<bool(QWidget*)> Change;
  } commands[] = {
      {C::fcAdjustColors, Qt::Key_J, kAdjustColorsUndo,
       [](QWidget* dialog) {
         auto* form = dynamic_cast<TGradientAdjustForm*>(dialog);
         if (form) Type(form->Input(TGradientAdjustForm::arContrast).Edit(), "-100");
         return form != nullptr;
       }},
      {C::fcRandomizeCustom, Qt::Key_4, kRandomizeGradientUndo,
       [](QWidget* dialog) {
         auto* form = dynamic_cast<TGradientRandomizeForm*>(dialog);
         // Color has to be checked, so that the roll really changes the gradient.
         if (form && !form->ColorCheck().isChecked()) form->ColorCheck().click();
         if (form) form->Generate();
         return form != nullptr;
       }},
  };
  for (const auto& command : commands) {
    ASSERT_TRUE(FWindow->Commands().Action(command.Command).isEnabled());
    for (bool byKey : {true, false}) {
      SCOPED_TRACE(std::string(command.Undo) + (byKey ? ", key" : ", menu item"));
      // Every round starts from these colours again. After contrast -100 both nodes are the grey
      // 128, and a second round on them would change nothing.
      SetColors(*FGradient, {{0, Rgb(90, 90, 90)}, {200, Rgb(30, 120, 220)}});
      const std::string before = Text();
      // Counted after SetColors, so that only the dialog's own step is measured.
      const int steps = History().Count();
      bool shown = false;
      QTimer::singleShot(0, [&] {
        auto* dialog = static_cast<QDialog*>(QApplication::activeModalWidget());
        // Type waits for the focus, which an edit gets only in an active window.
        if (dialog) Activate(*dialog);
        shown = command.Change(dialog);
        if (dialog) dialog->accept();
      });
      if (byKey) {
        display.setFocus();
        QTest::keyClick(&display, command.Key, Qt::ControlModifier);
      } else {
        FWindow->Commands().Action(command.Command).trigger();
      }
      EXPECT_TRUE(shown);
      EXPECT_NE(Text(), before);
      // The commands must act on the active layer alone.
      EXPECT_EQ(firstGradient.SaveToParText("G"), first);
      ASSERT_EQ(History().Count(), steps + 1);
      EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), command.Undo);
    }
  }
}

}  // namespace
}  // namespace zt
