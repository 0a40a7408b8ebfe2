// The fractal window's commands, offscreen: the merged menus with their texts and shortcuts, the enabling rules
// (finished image, history, clipboard, switch target, frames, active layer, dialogs not registered), the mode marks of
// menus and buttons, the tool bar's pictures and captions and the menu items that share them, the animation bar's
// item, Render to Disk's source text, replacing the gradient, and the keys
// that reach the popup's items.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvToolBar.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "layers/Gradient.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalForm.h"
#include "shell/MainForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/FractalProgressDouble.h"
#include "shell/tests/FractalWindowFixture.h"
#include "shell/tests/support/EditorTestDoubles.h"
#include "shell/tests/support/MenuImageDrawn.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using C = TFractalCommand;
using Strings = std::vector<std::string>;

// Each test opens its fractal windows with Window() and checks a command from two sides: its
// QAction, reached through Commands(), and where there is one, the tool bar button found by its
// object name. Commands run through Execute, a button's Click or a key press, and the effect is
// then read back from the items, the document or a test double that records its calls.
class FractalCommands : public test::FractalWindowFixture {
 protected:
  // The settings are written after the base's SetUp, so they hold over what it prepares, and
  // before a test opens its first window. The animation bar test relies on the bar being off: it
  // expects "Show &Animation Bar" at the start and takes that height as its base.
  void SetUp() override {
    FractalWindowFixture::SetUp();
    Settings().SetDefaultWidth(60);
    Settings().SetDefaultHeight(40);
    Settings().SetResizeWithWindow(false);
    Settings().SetShowAnimationBar(false);
  }
  void TearDown() override {
    FractalWindowFixture::TearDown();
  }
  static QAction& Item(TFractalForm& form, C command) { return form.Commands().Action(command); }
  // The caption keeps its '&' marks, so expected texts must carry them, as in "&Undo Rotate".
  static std::string Text(TFractalForm& form, C command) { return MenuItemCaption(Item(form, command)); }
  static bool Enabled(TFractalForm& form, C command) { return Item(form, command).isEnabled(); }
  // A recorded edit named Caption.
  static void Edit(TFractalForm& form, const std::string& caption) {
    // The resize makes the edit a real change: a width of 60 becomes 62. EndUpdate closes the
    // bracket opened by BeginUpdate and gives the history step its name, which the Undo item then
    // shows. Events are processed last so that menus and buttons have caught up when the caller
    // reads them.
    form.Fractal().BeginUpdate();
    form.Fractal().Resize(form.Fractal().Width() + 2, form.Fractal().Height());
    form.Fractal().EndUpdate(caption);
    QApplication::processEvents();
  }
  // The name must be the object name of a button somewhere below the tool bar. EXPECT_NE is used
  // because the ASSERT macros return without a value and so don't compile in a function that
  // returns a reference.
  static TAdvSpeedButton& Button(TFractalForm& form, const char* name) {
    auto* button = form.ToolBar()->findChild<TAdvSpeedButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }

  // As a member it outlives SetUp and TearDown, so it is there for the whole life of a test's
  // windows. A test answers a browse by setting its OnBrowseForEntry.
  test::TTestBrowseDialogs FDialogs;
};

TEST_F(FractalCommands, TheMenusMergeWithTheMainFormsAndShowTheirShortcuts) {
  TFractalForm* form = Window();
  Strings menus;
  for (QAction* menu : form->MenuBar()->actions()) menus.push_back(menu->text().toStdString());
  EXPECT_EQ(menus, (Strings{"&File", "&Edit", "&View", "F&ractal", "&Animation", "&Window", "&Help"}));
  // The window's File items sit among the base class's Save items and Exit.
  Strings file;
  // File is taken by position, as the first entry of the menu bar, which the check above expects.
  // Separators are skipped, so the positions compared below count only real items.
  for (QAction* item : form->MenuBar()->actions().front()->menu()->actions())
    if (!item->isSeparator()) file.push_back(item->text().toStdString());
  // Gives the item's position in the File menu. A text that isn't found gives file.size(), so a
  // missing item on the left of EXPECT_LT fails the check, as no position is greater.
  const auto at = [&file](const std::string& text) { return std::find(file.begin(), file.end(), text) - file.begin(); };
  EXPECT_LT(at("Sa&ve All"), at("Save Parame&ters..."));
  EXPECT_LT(at("&Export Image..."), at("How to &Print"));
  EXPECT_LT(at("How to &Print"), at("E&xit"));
  const struct {
    C Command;
    const char* Caption;
    const char* ShortCut;
  } cases[] = {
      {C::fcSaveParameters, "Save Parame&ters...", "Ctrl+A"}, {C::fcExportImage, "&Export Image...", "Ctrl+E"},
      {C::fcCopyImage, "Copy &Image", "Ctrl+I"},              {C::fcPaste, "P&aste", "Ctrl+V"},
      {C::fcGradient, "&Gradient", "F4"},                     {C::fcZoomIn, "&Zoom In", "I"},
      {C::fcFullScreen, "&Full Screen", "Ctrl+F"},            {C::fcSwitchMode, "S&witch Mode", "F7"},
      {C::fcRender, "Render to &Disk...", "Ctrl+R"},          {C::fcAnimate, "&Animate", "F3"},
      {C::fcPlay, "&Play", "Ctrl+Space"},                     {C::fcPreviousKey, "Pre&vious Key", "Ctrl+Shift+,"},
      {C::fcNextKey, "&Next Key", "Ctrl+Shift+."},            {C::fcPreviousFrame, "Previ&ous Frame", "Ctrl+,"},
      {C::fcNextFrame, "Ne&xt Frame", "Ctrl+."},              {C::fcTimeline, "&Timeline", "Ctrl+T"},
      {C::fcCycleForward, "Cycle Colors &Forward", "Ctrl+]"}, {C::fcCycleBackward, "Cycle Colors &Backward", "Ctrl+["},
      {C::fcAdjustColors, "&Adjust Colors...", "Ctrl+J"},     {C::fcSelectZoomOut, "Zoom &Out", "Ctrl+Return"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(*form, c.Command), c.Caption);
    // The key is read apart from the caption, and the caption goes into the message to tell which
    // row of the table failed.
    EXPECT_EQ(MenuItemKey(Item(*form, c.Command)), c.ShortCut) << c.Caption;
  }
}

// The steps share one window and build on each other: the undo needs the edit before it, and the
// frame checks go on with the same document. Only the switch target check opens a second window.
TEST_F(FractalCommands, TheItemsAreEnabledByTheDocumentTheHistoryAndTheClipboard) {
  const std::string file = ZT_TEST_DATA "/Switch.zfm";
  TFractalForm* form = Window();
  // A fresh history.
  EXPECT_EQ(Text(*form, C::fcUndo), "&Undo");
  EXPECT_FALSE(Enabled(*form, C::fcUndo));
  EXPECT_EQ(Text(*form, C::fcRedo), "&Redo");
  EXPECT_FALSE(Enabled(*form, C::fcRedo));
  EXPECT_FALSE(Button(*form, "UndoButton").isEnabled());
  Edit(*form, "Rotate");
  EXPECT_EQ(Text(*form, C::fcUndo), "&Undo Rotate");
  EXPECT_TRUE(Enabled(*form, C::fcUndo));
  EXPECT_TRUE(Button(*form, "UndoButton").isEnabled());
  // Undoing the only edit moves its name over to Redo, and Undo falls back to the bare "&Undo" of
  // an empty history.
  ASSERT_TRUE(form->Commands().Execute(C::fcUndo));
  QApplication::processEvents();
  EXPECT_EQ(Text(*form, C::fcRedo), "&Redo Rotate");
  EXPECT_TRUE(Enabled(*form, C::fcRedo));
  EXPECT_EQ(Text(*form, C::fcUndo), "&Undo");

  // Export Image and Copy Image only for a finished image.
  auto owned = std::make_unique<test::TProgressDouble>();
  // The reference is taken before ownership moves to the form, so that the test can still change
  // the double's state. It is valid only as long as the form keeps that progress source.
  test::TProgressDouble& progress = *owned;
  form->SetProgressSource(std::move(owned));
  progress.IsFinished = false;
  // Setting the double's flag is not an event of the document, so the test asks for the commands
  // to be enabled anew after each change.
  form->Commands().UpdateMenus();
  EXPECT_FALSE(Enabled(*form, C::fcExportImage));
  EXPECT_FALSE(Enabled(*form, C::fcCopyImage));
  progress.IsFinished = true;
  form->Commands().UpdateMenus();
  EXPECT_TRUE(Enabled(*form, C::fcExportImage));
  EXPECT_TRUE(Enabled(*form, C::fcCopyImage));

  // Paste only for a parameter set; the clipboard's change is heard.
  ClipboardManager().SetContents("Gradient:\r\n  smooth=yes", TClipboardFormat::cfGradient);
  // No UpdateMenus here: the item has to follow the clipboard by itself, and that may take some
  // turns of the event loop. Waiting first for the disabled state makes the later enabled state a
  // real change.
  ASSERT_TRUE(test::WaitFor([&] { return !Enabled(*form, C::fcPaste); }));
  EXPECT_FALSE(Button(*form, "PasteButton").isEnabled());
  ClipboardManager().SetContents("fractal:\r\n  title=\"Spiral\" width=640", TClipboardFormat::cfFractal);
  ASSERT_TRUE(test::WaitFor([&] { return Enabled(*form, C::fcPaste); }));

  // Switch Mode only with a switch target.
  EXPECT_FALSE(Enabled(*form, C::fcSwitchMode));
  EXPECT_FALSE(Button(*form, "SwitchButton").isEnabled());
  // This window is opened on an entry with a switch target, while the first window, without one,
  // has just shown the command disabled.
  TFractalForm* switching = Window(file, "Switching_Mandel");
  EXPECT_TRUE(Enabled(*switching, C::fcSwitchMode));

  // Frames: the first disables going back, the last going forward.
  TAnimationController& controller = form->Fractal().AnimationController();
  // Frames count from 1, so with 10 frames the ends are 1 and 10. The trace is 1, then 2 by Next
  // Frame, then set to 10, then back to 1 by Rewind.
  controller.SetFrameCount(10);
  controller.SetFrameIndex(1);
  form->Commands().UpdateMenus();
  for (C command : {C::fcRewind, C::fcPreviousKey, C::fcPreviousFrame}) EXPECT_FALSE(Enabled(*form, command));
  for (C command : {C::fcNextKey, C::fcNextFrame}) EXPECT_TRUE(Enabled(*form, command));
  ASSERT_TRUE(form->Commands().Execute(C::fcNextFrame));
  EXPECT_EQ(controller.FrameIndex(), 2);
  controller.SetFrameIndex(10);
  form->Commands().UpdateMenus();
  for (C command : {C::fcRewind, C::fcPreviousKey, C::fcPreviousFrame}) EXPECT_TRUE(Enabled(*form, command));
  for (C command : {C::fcNextKey, C::fcNextFrame}) EXPECT_FALSE(Enabled(*form, command));
  ASSERT_TRUE(form->Commands().Execute(C::fcRewind));
  EXPECT_EQ(controller.FrameIndex(), 1);

  // The commands of dialogs and windows the program does not have stay disabled while none are registered.
  for (C command : {C::fcPlay, C::fcCycleForward, C::fcCycleBackward, C::fcTimeSettings, C::fcRandomizeCustom,
                    C::fcAdjustColors, C::fcRender})
    EXPECT_FALSE(Enabled(*form, command)) << Text(*form, command);
  // Plain randomizing needs no registered dialog, unlike fcRandomizeCustom in the list above.
  EXPECT_TRUE(Enabled(*form, C::fcRandomize));
}

TEST_F(FractalCommands, TheModeMarksOfMenusAndButtonsFollowTheMouseMode) {
  TFractalForm* form = Window();
  // The mouse mode is read from a static method and shared by the windows, so a second window is
  // needed to show that a change made in one reaches the marks of both.
  TFractalForm* other = Window();
  EXPECT_TRUE(Item(*form, C::fcNormalMode).isChecked());
  EXPECT_TRUE(Button(*form, "NormalButton").Down());
  ASSERT_TRUE(other->Commands().Execute(C::fcSelectMode));
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjSelect);
  for (TFractalForm* window : {form, other}) {
    EXPECT_TRUE(Item(*window, C::fcSelectMode).isChecked());
    EXPECT_FALSE(Item(*window, C::fcNormalMode).isChecked());
    EXPECT_TRUE(Button(*window, "SelectButton").Down());
    EXPECT_FALSE(Button(*window, "NormalButton").Down());
  }
  // A click on a button runs its command.
  Button(*other, "NormalButton").Click();
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  // Checked on the window that was not clicked, so the click has to have passed through the shared
  // mode.
  EXPECT_TRUE(Item(*form, C::fcNormalMode).isChecked());
}

TEST_F(FractalCommands, EveryToolBarButtonShowsAPictureAndNoCaption) {
  TFractalForm* form = Window();
  TAdvToolBar& bar = *form->ToolBar();
  std::vector<TAdvSpeedButton*> buttons;
  for (int i = 0; i < bar.Count(); ++i)
    for (QWidget* control : bar.Items(i).Controls()) buttons.push_back(dynamic_cast<TAdvSpeedButton*>(control));
  // A control of another type becomes null in the cast. The count and the null check are
  // assertions, so the loops below run only over real buttons.
  ASSERT_EQ(buttons.size(), 13u);
  ASSERT_EQ(std::count(buttons.begin(), buttons.end(), nullptr), 0);
  // The style decides which image list a button uses, so index, picture and size are checked again
  // after each change of style.
  for (TAdvToolBarStyle style : {TAdvToolBarStyle::tbsLargeIconsWithText, TAdvToolBarStyle::tbsSmallIcons}) {
    bar.SetStyle(style);
    for (TAdvSpeedButton* button : buttons) {
      const std::string name = button->objectName().toStdString();
      ASSERT_NE(button->Images(), nullptr) << name;
      EXPECT_TRUE(button->Caption().isEmpty()) << name;
      EXPECT_GE(button->ImageIndex(), 0) << name;
      EXPECT_LT(button->ImageIndex(), button->Images()->Count()) << name;
      EXPECT_TRUE(test::ImageDrawn(*button->Images(), button->ImageIndex())) << name;
      // The picture fits its button.
      EXPECT_LE(button->Images()->Width(), button->width()) << name;
    }
  }
  // Alone in their groups, the buttons take the large pictures with captions and the small ones without; the
  // mouse modes keep the small pictures.
  bar.SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
  EXPECT_EQ(Button(*form, "GradientButton").Images(), bar.LargeImages());
  EXPECT_EQ(Button(*form, "UndoButton").Images(), bar.LargeImages());
  EXPECT_EQ(Button(*form, "SelectButton").Images(), bar.SmallImages());
  bar.SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  EXPECT_EQ(Button(*form, "GradientButton").Images(), bar.SmallImages());
}

TEST_F(FractalCommands, TheToolBarShowsTheCaptionsOfItsLaterGroupsOnly) {
  TFractalForm* form = Window();
  // isVisible is true only when the parents are shown too. Without this call every caption would
  // land in the hidden list.
  form->show();
  TAdvToolBar& bar = *form->ToolBar();
  bar.SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
  Strings shown, hidden;
  for (int i = 0; i < bar.Count(); ++i)
    (bar.Items(i).Caption().isVisible() ? shown : hidden).push_back(bar.Items(i).Caption().text().toStdString());
  EXPECT_EQ(shown, (Strings{"Mouse Mode", "Gradient", "Render to Disk", "Save Parameters", "Browse"}));
  EXPECT_EQ(hidden, (Strings{"New", "Save", "Undo", "Redo", "Copy", "Paste"}));
  // Each button lies within the bar, over its caption and clear of the next group.
  for (int i = 0; i < bar.Count(); ++i) {
    const QLabel& caption = bar.Items(i).Caption();
    for (QWidget* control : bar.Items(i).Controls()) {
      // Qt's bottom() is y + height - 1, the last row of the button: at y 2 with a height of 40 it
      // is 41, and a caption at 41 or lower passes. The two checks that follow keep the button
      // within the width of its own caption, and so out of the next group.
      EXPECT_LE(control->geometry().bottom(), caption.y()) << caption.text().toStdString();
      EXPECT_GE(control->x(), caption.x()) << caption.text().toStdString();
      EXPECT_LE(control->geometry().right(), caption.geometry().right()) << caption.text().toStdString();
    }
  }
  EXPECT_LE(bar.Items(bar.Count() - 1).Caption().geometry().bottom(), bar.height());
}

TEST_F(FractalCommands, MenuItemsShowThePicturesOfTheirButtons) {
  TFractalForm* form = Window();
  const std::pair<C, const char*> shared[] = {
      {C::fcUndo, "UndoButton"},     {C::fcRedo, "RedoButton"},     {C::fcCopy, "CopyButton"},
      {C::fcPaste, "PasteButton"},   {C::fcNormalMode, "NormalButton"}, {C::fcSelectMode, "SelectButton"},
      {C::fcSwitchMode, "SwitchButton"}, {C::fcGradient, "GradientButton"}, {C::fcRender, "RenderButton"},
      {C::fcSaveParameters, "SaveParamButton"}};
  TAdvImageList& images = TMainForm::Instance()->MenuImages();
  for (const auto& [command, name] : shared) {
    // The icon is asked for at the width of the menu pictures to avoid a scaled copy. Both sides
    // are brought to ARGB32 because QImages of different formats don't compare equal. The button's
    // index is used in the menu's list, so both lists must number their pictures alike.
    const QImage item = Item(*form, command).icon().pixmap(images.Width()).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(item, images.Image(Button(*form, name).ImageIndex()).convertToFormat(QImage::Format_ARGB32)) << name;
  }
}

TEST_F(FractalCommands, TheAnimationBarItemShowsAndHidesTheBarAndTheWindowFollows) {
  // Declared before the window, so the tools are in place when the window is made and still there
  // when the bar is first created.
  test::TTestAnimationTools animation;
  animation.OnCreateAnimationBar = [](TFractalForm&, QWidget& parent) {
    // The parent given to the bar owns it, as usual in Qt, so the test doesn't delete it.
    auto* bar = new QWidget(&parent);
    bar->resize(100, 30);
    return bar;
  };
  TFractalForm* form = Window();
  EXPECT_EQ(Text(*form, C::fcShowAnimationBar), "Show &Animation Bar");
  ASSERT_TRUE(Enabled(*form, C::fcShowAnimationBar));
  const int height = form->height();
  ASSERT_TRUE(form->Commands().Execute(C::fcShowAnimationBar));
  EXPECT_TRUE(form->ShowAnimationBar());
  EXPECT_EQ(Text(*form, C::fcShowAnimationBar), "Hide &Animation Bar");
  EXPECT_EQ(form->height(), height + form->AnimationBar()->height());
  ASSERT_TRUE(form->Commands().Execute(C::fcShowAnimationBar));
  EXPECT_EQ(Text(*form, C::fcShowAnimationBar), "Show &Animation Bar");
  EXPECT_EQ(form->height(), height);
  // Maximized, the window keeps its size.
  form->showMaximized();
  QApplication::processEvents();
  const int maximized = form->height();
  // This shows the bar a second time, now in a maximized window, where the height must not grow by
  // the bar's.
  ASSERT_TRUE(form->Commands().Execute(C::fcShowAnimationBar));
  EXPECT_EQ(form->height(), maximized);
  // Animate mode shows the bar.
  ASSERT_TRUE(form->Commands().Execute(C::fcShowAnimationBar));
  // The command just before has hidden the bar again, so it is Animate that has to bring it back.
  ASSERT_TRUE(form->Commands().Execute(C::fcAnimate));
  EXPECT_TRUE(form->Fractal().AnimationController().Animating());
  EXPECT_TRUE(Item(*form, C::fcAnimate).isChecked());
  EXPECT_TRUE(form->ShowAnimationBar());
}

TEST_F(FractalCommands, RenderToDiskNamesTheFileTheEntryOrTheCaption) {
  std::vector<std::string> sources;
  test::TTestRenderDialogs render;
  render.OnRenderToDisk = [&sources](TInteractiveFractal&, const std::string& source) {
    sources.push_back(source);
  };
  TFractalForm* form = Window();
  ASSERT_TRUE(form->Commands().Execute(C::fcRender));
  // The source is chosen by what is known of the document. With neither name set it is the
  // caption, with an entry it is "Blue in" and the file, and a file name set later takes the place
  // of the entry. The paths are only passed on as text.
  form->SetParameterEntry("/home/u/Spirals.zpr", "Blue");
  ASSERT_TRUE(form->Commands().Execute(C::fcRender));
  form->SetFileName("/home/u/Spiral.zfr");
  ASSERT_TRUE(form->Commands().Execute(C::fcRender));
  // The caption is read after all three renders, so this also expects that setting the entry and
  // the file name has left it as it was at the first one.
  EXPECT_EQ(sources, (Strings{form->Fractal().Caption(), "Blue in /home/u/Spirals.zpr", "/home/u/Spiral.zfr"}));
}

TEST_F(FractalCommands, AMapFileReplacesTheGradientAsAPalette) {
  // The process id keeps test processes that run at the same time from sharing a file.
  const fs::path map = fs::temp_directory_path() / ("zt_replace_" + std::to_string(::getpid()) + ".MAP");
  {
    // The inner block closes the stream, so the whole file is on disk before the command reads it.
    // All 256 lines hold the same colour, so each node must have it, wherever the palette puts its
    // nodes.
    std::ofstream out(map);
    for (int i = 0; i < 256; ++i) out << "200 10 30\n";
  }
  // Plays the user's choice: it checks that a gradient is asked for, fills in file and entry, and
  // returns true for a choice made.
  FDialogs.OnBrowseForEntry = [&map](TFileTypeId type, std::string& fileName, std::string& entry) {
    EXPECT_EQ(type, TFileTypeId::fiGradient);
    fileName = map.string();
    entry = "map";
    return true;
  };
  TFractalForm* form = Window();
  ASSERT_TRUE(form->Commands().Execute(C::fcReplaceGradient));
  const TGradientColorItems& colors = form->Fractal().ActiveLayer()->Gradient().Color();
  // Without this an empty gradient would pass, as the loop would check nothing.
  ASSERT_GT(colors.Count(), 0);
  for (int i = 0; i < colors.Count(); ++i) {
    // A channel may differ by up to 4, so red passes from 196 to 204.
    EXPECT_NEAR(colors.GetNode(i).GetChannel(TGradientColorChannel::gcRed), 200, 4);
    EXPECT_NEAR(colors.GetNode(i).GetChannel(TGradientColorChannel::gcGreen), 10, 4);
    EXPECT_NEAR(colors.GetNode(i).GetChannel(TGradientColorChannel::gcBlue), 30, 4);
  }
  fs::remove(map);
}

TEST_F(FractalCommands, TheKeysOfThePopupsGradientItemsAndOfTheFramesReachTheirCommands) {
  Strings calls;
  test::TTestColorDialogs colors;
  colors.OnRandomizeCustom = [&calls](TGradient&) { calls.push_back("custom"); };
  colors.OnAdjustColors = [&calls](TGradient&) { calls.push_back("adjust"); };
  test::TTestAnimationTools animation;
  animation.OnCycleColors = [&calls](TFractalForm&, bool forward) {
    calls.push_back(forward ? "forward" : "backward");
  };
  TFractalForm* form = Window();
  QWidget& display = form->Display();
  // The keys are sent to the display, the widget that has the focus while the user works on the
  // image, and have to find their commands from there.
  display.setFocus();
  const auto history = [&] { return form->Fractal().History().Count(); };
  const int steps = history();
  QTest::keyClick(&display, Qt::Key_1, Qt::ControlModifier);
  QApplication::processEvents();
  // Randomizing is an edit of the document.
  EXPECT_GT(history(), steps);
  // The four doubles write to one list, so it shows both that each key reached its own command and
  // that it did so once. Ctrl+4 is the custom randomizing, Ctrl+1 above the plain one, which
  // changes the document directly.
  QTest::keyClick(&display, Qt::Key_4, Qt::ControlModifier);
  QTest::keyClick(&display, Qt::Key_J, Qt::ControlModifier);
  QTest::keyClick(&display, Qt::Key_BracketRight, Qt::ControlModifier);
  QTest::keyClick(&display, Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(calls, (Strings{"custom", "adjust", "forward", "backward"}));

  TAnimationController& controller = form->Fractal().AnimationController();
  controller.SetFrameCount(10);
  // Starts in the middle to leave room both ways: the period goes from 5 to 6, the two commas to 5
  // and 4.
  controller.SetFrameIndex(5);
  QTest::keyClick(&display, Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(controller.FrameIndex(), 6);
  QTest::keyClick(&display, Qt::Key_Comma, Qt::ControlModifier);
  QTest::keyClick(&display, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(controller.FrameIndex(), 4);
  // Without keys, Shift goes to the last and the first frame.
  QTest::keyClick(&display, Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier);
  // Next Key finds no key after frame 4 and goes to the last of the 10 frames; Previous Key then
  // goes back to 1 in the same way.
  EXPECT_EQ(controller.FrameIndex(), 10);
  QTest::keyClick(&display, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(controller.FrameIndex(), 1);

  // The selection popup's keys are its own: Return in Normal mode does not zoom in.
  const int before = history();
  QTest::keyClick(&display, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(history(), before);
}

}  // namespace
}  // namespace zt
