// The fractal window's structure and life cycle, offscreen: captions, the first image size and formula, the undo
// history and the save question at closing, Duplicate, activation through the fractal manager with the tool windows
// that follow it, the dock bar's refusals and the settings a window leaves for the next.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "document/InteractiveFractal.h"
#include "formula/tests/support/TestCorpus.h"
#include "shell/ContextualToolForm.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt::fractal_form {
namespace {

using Strings = std::vector<std::string>;

// The Gradient tool of these tests: a tool window that works on the current fractal.
class TTestContextualTool : public TContextualToolForm {
 public:
  using TContextualToolForm::TContextualToolForm;
};

// Records "<name> <event>" for every notification it hears.
class TListener {
 public:
  TListener(std::string name, Strings& calls) : FName(std::move(name)), FCalls(calls) {}
  void Heard(TObject* /*sender*/) {
    static constexpr const char* kNames[] = {"form change", "change", "start/stop", "timer"};
    FCalls.push_back(FName + " " + kNames[static_cast<int>(FractalManager().Event())]);
  }
  TNotifyEvent Method() { return TNotifyEvent::Of<&TListener::Heard>(this); }

 private:
  std::string FName;
  Strings& FCalls;
};

class FractalForm : public test::FractalWindowFixture {
 protected:
  static constexpr int kWidth = 96;
  static constexpr int kHeight = 72;

  void SetUp() override {
    RegisterToolWindowClass<TTestContextualTool>(TToolKind::tkGradient);
    for (TToolKind kind : {TToolKind::tkRender, TToolKind::tkMessages, TToolKind::tkNetwork})
      RegisterToolWindowClass<test::TTestToolForm>(kind);
    ShellFixture::SetUp();
    Settings().SetDefaultWidth(kWidth);
    Settings().SetDefaultHeight(kHeight);
    // Both are on by default.
    Settings().SetResizeWithWindow(false);
    Settings().SetShowAnimationBar(false);
  }

  static bool Calculated(TFractalForm& form) {
    return test::WaitForCalculation(form.Fractal());
  }
};

TEST_F(FractalForm, NewWindowsAreCaptionedFractalAndTheSmallestFreeNumber) {
  TFractalForm* first = Window();
  TFractalForm* second = Window();
  EXPECT_EQ(first->Fractal().Caption(), "Fractal1");
  EXPECT_EQ(first->windowTitle(), "Fractal1");
  EXPECT_EQ(second->Fractal().Caption(), "Fractal2");
  delete first;
  EXPECT_EQ(Window()->Fractal().Caption(), "Fractal1");
  EXPECT_EQ(Window()->Fractal().Caption(), "Fractal3");
}

TEST_F(FractalForm, TheFirstImageHasTheDefaultSizeOrTheScrollBoxsClientSize) {
  TFractalForm* fixed = Window();
  EXPECT_EQ(fixed->Fractal().Width(), kWidth);
  EXPECT_EQ(fixed->Fractal().Height(), kHeight);
  EXPECT_FALSE(fixed->ResizeWithWindow());

  Settings().SetResizeWithWindow(true);
  auto* following = CreateDocumentForm<TFractalForm>();
  const QSize client = following->DisplayPart().AvailableDisplaySize();
  EXPECT_TRUE(following->ResizeWithWindow());
  EXPECT_EQ(following->Fractal().Width(), client.width());
  EXPECT_EQ(following->Fractal().Height(), client.height());
  // The window's default size, not that of a scroll box never laid out.
  EXPECT_GT(client.height(), following->height() / 2);
}

TEST_F(FractalForm, TheFirstLayerTakesTheGivenFormulaOrSilentlyKeepsTheDefault) {
  const std::string fractals = testing::CorpusFolder() + "/Fractals.zfm";
  const struct {
    const char* Name;
    std::string File;
    std::string Entry;
    std::string Expected;  // the entry the first layer uses
  } cases[] = {
      {"a formula of a file", fractals, "Julia", "Julia"},
      {"a missing entry", fractals, "No_Such_Entry", ""},
      {"a missing file", testing::CorpusFolder() + "/missing.zfm", "Julia", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFractalForm* form = Window(c.File, c.Entry);
    EXPECT_EQ(form->Fractal().All().GetLayer(0)->Formula().Entry(), c.Expected);
    EXPECT_TRUE(FWatcher.Texts.empty());
    EXPECT_FALSE(form->Fractal().History().CanUndo());
    delete form;
  }
}

TEST_F(FractalForm, RightAfterOpeningNothingIsUndoneOrAsked) {
  Settings().SetSaveWhenClosing(true);
  TFractalForm* form = Window();
  EXPECT_FALSE(form->Fractal().History().CanUndo());
  EXPECT_FALSE(form->Fractal().Modified());
  EXPECT_TRUE(form->Fractal().RecordChanges());
  FHooks.Calls.clear();
  QPointer<TFractalForm> watch(form);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(test::WaitFor([&] { return watch.isNull(); }));
  EXPECT_TRUE(FWatcher.Texts.empty());
}

// A window manager that keeps Qt's resize increments at a fractional pixel ratio answers the size the window asked
// for a pixel smaller, and only after the window showed (after the history began): a document without changes
// takes that size as part of its opening; one with changes takes it as an edit. A size further off is an edit.
TEST_F(FractalForm, ASizeAPixelOffTheWindowsOwnKeepsADocumentWithoutChangesUnchanged) {
  Settings().SetResizeWithWindow(true);
  const struct {
    const char* Name;
    bool Changed;
    int Less;   // pixels the window manager takes off the window's height
    bool Late;  // the answer comes after the window stopped counting sizes near its own as its own resizes
  } cases[] = {{"unchanged, a pixel off", false, 1, false},
               {"unchanged, a pixel off, late", false, 1, true},
               {"changed, a pixel off", true, 1, false},
               {"unchanged, 2 off", false, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFractalForm* form = Window();
    ASSERT_TRUE(form->ResizeWithWindow());
    // An opening in the document's own image size: the window asks for the size that fits it.
    TInteractiveFractal& fractal = form->Fractal();
    fractal.SetRecordChanges(false);
    fractal.Resize(fractal.Width() + 24, fractal.Height() + 16);
    form->DisplayPart().SettleResize();
    fractal.ResetHistory();
    fractal.SetModified(false);
    fractal.SetRecordChanges(true);
    if (c.Changed) Modify(*form);
    form->DisplayPart().SettleResize();
    QApplication::processEvents();
    const QSize own = form->size();
    const int height = form->Fractal().Height();
    // Past the window's 500 ms for its own sizes: the answer then begins a live resize of the window system's.
    if (c.Late) test::WaitFor([] { return false; }, 700);
    form->resize(own.width(), own.height() - c.Less);
    QApplication::processEvents();
    form->DisplayPart().SettleResize();
    EXPECT_EQ(form->Fractal().Height(), height - c.Less);
    const bool edit = c.Changed || c.Less > 1;
    EXPECT_EQ(form->Fractal().Modified(), edit);
    EXPECT_EQ(form->Fractal().History().CanUndo(), edit);
    EXPECT_TRUE(form->Fractal().RecordChanges());
    delete form;
  }
}

TEST_F(FractalForm, TheStartupDefaultStaysReusableUntilTheFirstRecordedChange) {
  auto* form = CreateDocumentForm<TFractalForm>();
  EXPECT_FALSE(form->Fractal().RecordChanges());
  form->SetIsStartupDefaultFractal(true);
  form->show();
  // The history reset runs.
  QApplication::processEvents();
  EXPECT_TRUE(form->Fractal().RecordChanges());
  EXPECT_TRUE(form->IsStartupDefaultFractal());
  Modify(*form);
  EXPECT_FALSE(form->IsStartupDefaultFractal());
}

TEST_F(FractalForm, AModifiedWindowAsksBeforeClosingOnlyWhenTheSettingSaysSo) {
  std::vector<std::string> closed;
  FHooks.FileHistory.OnNotifyClose = [&](QWidget& form) {
    closed.push_back(static_cast<TFractalForm&>(form).Fractal().Caption());
  };
  TFractalForm* form = Window();
  Modify(*form);
  Settings().SetSaveWhenClosing(true);
  // Cancel keeps the window; so does Save while saving fails.
  FWatcher.PressCancel = true;
  EXPECT_FALSE(form->close());
  FWatcher.PressCancel = false;
  EXPECT_FALSE(form->close());
  EXPECT_EQ(FWatcher.Texts, (Strings{"Save changes to 'Fractal1'?", "Save changes to 'Fractal1'?"}));
  EXPECT_TRUE(closed.empty());

  Settings().SetSaveWhenClosing(false);
  QPointer<TFractalForm> watch(form);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(FWatcher.Texts.size(), 2u);
  EXPECT_EQ(closed, Strings{"Fractal1"});
  EXPECT_TRUE(test::WaitFor([&] { return watch.isNull(); }));
}

TEST_F(FractalForm, DuplicateCopiesTheDocumentAndItsCalculatedPixels) {
  int opened = 0;
  FHooks.FileHistory.OnNotifyOpenNew = [&] { ++opened; };
  TFractalForm* source = Window();
  ASSERT_TRUE(Calculated(*source));
  // A pixel no calculation would give: the copy must take the data, not calculate it again.
  TLayer& layer = *source->Fractal().All().GetLayer(0);
  constexpr int kMark = 12345;
  layer.Image().SetIndex(1, 1, kMark);
  const std::int32_t calculated = layer.Statistics().Calculated();

  source->Duplicate();
  auto* copy = dynamic_cast<TFractalForm*>(DocumentList().back());
  ASSERT_NE(copy, source);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isVisible());
  EXPECT_EQ(copy->Fractal().Caption(), "Copy of Fractal1");
  EXPECT_EQ(opened, 1);
  TLayer& copied = *copy->Fractal().All().GetLayer(0);
  ASSERT_TRUE(Calculated(*copy));
  EXPECT_EQ(copied.Image().GetIndex(1, 1), kMark);
  EXPECT_EQ(copied.Statistics().Calculated(), calculated);
  EXPECT_EQ(copy->Fractal().Width(), kWidth);
  EXPECT_FALSE(source->Fractal().Computing());
  QApplication::processEvents();
  EXPECT_FALSE(copy->Fractal().History().CanUndo());

  copy->Duplicate();
  EXPECT_EQ(dynamic_cast<TFractalForm&>(*DocumentList().back()).Fractal().Caption(), "Copy (2) of Fractal1");
}

// A tool window that fails on the copy's first change makes Duplicate fail: the half-made copy goes, the source
// goes on calculating.
class TFailingListener {
 public:
  void Heard(TObject* /*sender*/) {
    auto* last = dynamic_cast<TFractalForm*>(DocumentList().back());
    if (last != nullptr && last->FractalOrNull() != nullptr && last->Fractal().Caption().starts_with("Copy of"))
      throw std::runtime_error("The tool window failed");
  }
  TNotifyEvent Method() { return TNotifyEvent::Of<&TFailingListener::Heard>(this); }
};

TEST_F(FractalForm, AFailedDuplicateFreesTheCopyAndResumesTheSource) {
  TFractalForm* source = Window();
  // A larger picture, so that it still calculates when the duplicate is made.
  source->Fractal().Resize(640, 480);
  TFailingListener listener;
  FractalManager().Subscribe(listener.Method(), {TFractalEvent::feChange}, nullptr);
  EXPECT_THROW(source->Duplicate(), std::runtime_error);
  FractalManager().Unsubscribe(listener.Method());
  EXPECT_EQ(DocumentList().size(), 1u);
  // A stopped document that nobody resumed would never finish.
  EXPECT_TRUE(Calculated(*source));
  EXPECT_EQ(source->Fractal().Caption(), "Fractal1");
}

TEST_F(FractalForm, TheActiveWindowIsTheManagersAndItsSubscriptionsAreBoundToIt) {
  TFractalForm* a = Window();
  TFractalForm* b = Window();
  EXPECT_EQ(FractalManager().FractalForm(), b);
  EXPECT_TRUE(b->Fractal().Active());
  EXPECT_FALSE(a->Fractal().Active());
  EXPECT_TRUE(b->FractalDockBar().Active());

  Strings calls;
  TListener inA("A", calls), inB("B", calls), everywhere("all", calls);
  const TFractalEvents events{TFractalEvent::feChange, TFractalEvent::feFormChange, TFractalEvent::feTimer};
  FractalManager().Subscribe(inA.Method(), events, &a->Display());
  FractalManager().Subscribe(inB.Method(), events, &b->FractalDockBar());
  FractalManager().Subscribe(everywhere.Method(), events, nullptr);
  FractalManager().Notify(TFractalEvent::feTimer, a);
  EXPECT_EQ(calls, (Strings{"A timer", "all timer"}));

  calls.clear();
  Activate(*a);
  EXPECT_EQ(FractalManager().FractalForm(), a);
  EXPECT_EQ(calls, (Strings{"A change", "B change", "all change", "A form change", "B form change",
                            "all form change"}));
  EXPECT_TRUE(a->Fractal().Active());
  EXPECT_FALSE(b->Fractal().Active());
  calls.clear();
  FractalManager().SetFractalForm(a);
  EXPECT_TRUE(calls.empty());

  // The window's own edits reach its subscriptions and the unbound ones.
  Modify(*b);
  EXPECT_EQ(calls, (Strings{"B change", "all change"}));
  for (TListener* listener : {&inA, &inB, &everywhere}) FractalManager().Unsubscribe(listener->Method());
}

TEST_F(FractalForm, DockedToolsKeepTheirWindowAndFloatingOnesFollowTheActiveOne) {
  TFractalForm* a = Window();
  TFractalForm* b = Window();
  TToolConfig& gradient = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkGradient));
  gradient.SetDocked(true);
  auto* inA = dynamic_cast<TContextualToolForm*>(a->FractalDockBar().ToolClasses(gradient.FormClassName()).Form());
  ASSERT_NE(inA, nullptr);
  EXPECT_EQ(inA->FractalForm(), a);
  EXPECT_EQ(inA->Fractal(), &a->Fractal());
  EXPECT_EQ(inA->ActiveLayer(), a->Fractal().ActiveLayer());
  EXPECT_TRUE(inA->ActiveLayerValid());

  gradient.SetDocked(false);
  auto* floating = dynamic_cast<TContextualToolForm*>(gradient.Form());
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->FractalForm(), b);
  Activate(*a);
  EXPECT_EQ(floating->FractalForm(), a);
  delete a;
  delete b;
  EXPECT_FALSE(floating->FractalFormValid());
  EXPECT_FALSE(floating->FractalValid());
}

TEST_F(FractalForm, TheDockBarRefusesRenderToDiskCompilerMessagesAndNetwork) {
  TFractalForm* form = Window();
  for (TToolKind kind : {TToolKind::tkLayer, TToolKind::tkGradient, TToolKind::tkRender, TToolKind::tkMessages,
                         TToolKind::tkNetwork}) {
    SCOPED_TRACE(ToolClassName(kind));
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(kind));
    tool.SetDocked(false);
    ASSERT_NE(tool.Form(), nullptr);
    const bool refused = kind == TToolKind::tkRender || kind == TToolKind::tkMessages || kind == TToolKind::tkNetwork;
    EXPECT_EQ(form->FractalDockBar().CanDock(*tool.Form()), !refused);
  }
}

TEST_F(FractalForm, DestroyingTheActiveWindowLeavesNoneActive) {
  TFractalForm* a = Window();
  TFractalForm* b = Window();
  delete b;
  EXPECT_EQ(FractalManager().FractalForm(), nullptr);
  Activate(*a);
  EXPECT_EQ(FractalManager().FractalForm(), a);
}

TEST_F(FractalForm, TheDockBarAndAnimationBarSettingsPassToTheNextWindow) {
  // A stand-in animation bar: the program's own comes with the tool windows.
  test::TTestAnimationTools animation;
  animation.OnCreateAnimationBar = [](TFractalForm&, QWidget& parent) {
    auto* bar = new QWidget(&parent);
    bar->resize(100, 30);
    return bar;
  };
  TFractalForm* first = Window();
  ASSERT_NE(first->AnimationBar(), nullptr);
  EXPECT_FALSE(first->ShowAnimationBar());
  EXPECT_TRUE(first->AnimationBar()->isHidden());
  first->SetShowAnimationBar(true);
  first->FractalDockBar().SetFullWidth(first->FractalDockBar().FullWidth() + 30);
  first->FractalDockBar().SetRolledUp(true);
  const int width = first->FractalDockBar().FullWidth();
  delete first;

  TFractalForm* second = Window();
  EXPECT_TRUE(second->ShowAnimationBar());
  EXPECT_FALSE(second->AnimationBar()->isHidden());
  EXPECT_EQ(second->FractalDockBar().FullWidth(), width);
  EXPECT_TRUE(second->FractalDockBar().RolledUp());
}

TEST_F(FractalForm, TheFileHistoryFlagsAreTheResizeWithWindowBit) {
  TFractalForm* form = Window();
  EXPECT_EQ(form->GetFlags(), 0);
  form->SetFlags(1);
  EXPECT_TRUE(form->ResizeWithWindow());
  EXPECT_EQ(form->GetFlags(), 1);
  form->SetFlags(-1);
  EXPECT_TRUE(form->ResizeWithWindow());
  form->SetFlags(0);
  EXPECT_FALSE(form->ResizeWithWindow());
  // Only the flag: the setting stays.
  EXPECT_FALSE(Settings().ResizeWithWindow());

  form->ShowHelp();
  EXPECT_EQ(FHooks.Calls.back(), "help Html/fractalwindows/fractalwindows.html");
}

TEST_F(FractalForm, EveryHelpContextHasItsPopupText) {
  EXPECT_EQ(test::HelpContextsWithoutTopic(*Window()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::fractal_form
