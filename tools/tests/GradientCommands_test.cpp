// The Gradient window's commands, offscreen on real fractal windows: which items the menu enables and checks, the
// More button's shorter menu, Select Color with its preview, the eyedropper's item and box, Save As, Open, the
// clipboard, MAP palettes and drops from a browser window, and the errors of damaged input.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/settings/UIConfigManager.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "foundation/files/FileTypes.h"
#include "foundation/tests/TestEnvironment.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/ExceptionReport.h"
#include "shell/tests/BrowseDragData.h"
#include "tools/gradient/ColorForm.h"
#include "tools/tests/GradientToolFixture.h"

namespace zt {
namespace {

using I = TGradientMenuItem;
using test::ColorOf;
using test::Rgb;
using test::TBrowseDrag;

// Runs the gradient window's commands against the gradient of a real fractal window. Each test
// starts from the same three colour nodes with the colour group active, then triggers menu actions
// or calls the form directly. Results are read from the gradient's text, the undo history, the
// clipboard and files: equal text means an unchanged gradient, and the history's count tells how
// many steps a command made. Modal dialogs are answered from inside, by a timer for Select Color
// and by a hook for Save As.
class GradientCommands : public test::GradientToolFixture {
 protected:
  void SetUp() override {
    GradientToolFixture::SetUp();
    // The window comes first because the gradient is taken from it.
    FWindow = Window();
    FForm = &Tool();
    FGradient = &GradientOf(*FWindow);
    SetColors(*FGradient, {{0, Rgb(200, 0, 0)}, {100, Rgb(0, 200, 0)}, {200, Rgb(0, 0, 200)}});
    // The enabled items depend on which group is active, so the colour group is chosen explicitly.
    FGradient->Color().SetActive(true);
  }

  std::set<I> EnabledItems() const {
    std::set<I> items;
    // The walk casts each index to a menu item, so it relies on the enumeration running from 0
    // without gaps.
    for (int i = 0; i < kGradientMenuItemCount; ++i)
      if (FForm->MenuItem(static_cast<I>(i)).isEnabled()) items.insert(static_cast<I>(i));
    // Paste is decided when the menu opens.
    items.erase(I::miPaste);
    return items;
  }
  THistoryList& History() const { return FWindow->Fractal().History(); }
  // The entry name is always G, so two texts differ by the gradient's content and not by its
  // caption.
  std::string Text() const { return FGradient->SaveToParText("G"); }
  // Opens the Select Color dialog; Act gets it once it shows.
  void SelectColor(std::function<void(TColorForm&)> act) {
    // Triggering the item does not return until the dialog closes, so the timer must run
    // beforehand. Every 20 ms it looks for a visible colour dialog and passes it to the callback,
    // which has to close it.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
      auto* form = dynamic_cast<TColorForm*>(QApplication::activeModalWidget());
      if (form == nullptr || !form->isVisible()) return;
      // The timer stops before the callback runs, so events processed there cannot call it a
      // second time. It is deleted later because its own signal is still being delivered.
      timer->stop();
      timer->deleteLater();
      act(*form);
    });
    timer->start();
    FForm->MenuItem(I::miSelectColor).trigger();
  }
  // A gradient file of two entries, the first titled Sky.
  std::string GradientFile(const test::TScratchFolder& folder) {
    // The colour number keeps red in its lowest byte: 255 is pure red and 65280, which is 255 *
    // 256, is pure green.
    return folder.Write("g.zgr", "Sky {\r\ngradient:\r\n  title=\"Sky\" smooth=no index=0 color=255\r\n}\r\n\r\n"
                                 "Other {\r\ngradient:\r\n  title=\"Other\" smooth=no index=0 color=65280\r\n}\r\n");
  }

  TFractalForm* FWindow = nullptr;
  TGradientToolForm* FForm = nullptr;
  TGradient* FGradient = nullptr;
};

TEST_F(GradientCommands, TheItemsFollowGradientSelectionAndActiveGroup) {
  // These items need just a gradient, whatever group is active or selected. The cases below add
  // theirs to this set.
  const std::set<I> gradient = {I::miInsert,      I::miOpen,         I::miSave,       I::miCopy,
                                I::miCopyColor,   I::miCopyOpacity,  I::miSelectAll,  I::miInvertSelection,
                                I::miLink,        I::miSmoothCurves, I::miRandomize,  I::miRandomizeCustom,
                                I::miReverse,     I::miInvert};
  const auto with = [&](std::set<I> more) {
    more.insert(gradient.begin(), gradient.end());
    return more;
  };
  Select(FGradient->Color(), {});
  EXPECT_EQ(EnabledItems(), with({I::miRandomizeBright, I::miRandomizeMisty, I::miAdjustColors}));
  // A selected colour node adds Delete and the commands that work on a node's colour.
  Select(FGradient->Color(), {1});
  EXPECT_EQ(EnabledItems(), with({I::miDelete, I::miRandomizeColor, I::miSelectColor, I::miEyedropper,
                                  I::miRandomizeBright, I::miRandomizeMisty, I::miAdjustColors}));
  EXPECT_TRUE(FForm->DeleteButton().isEnabled());
  // With the opacity group active the colour commands go: a selected node there adds only Delete
  // and Randomize Color.
  FGradient->Opacity().SetActive(true);
  Select(FGradient->Opacity(), {0});
  EXPECT_EQ(EnabledItems(), with({I::miDelete, I::miRandomizeColor}));
  Select(FGradient->Opacity(), {});
  EXPECT_EQ(EnabledItems(), gradient);
  EXPECT_FALSE(FForm->DeleteButton().isEnabled());

  // Link is checked while linked, but never for a mask layer; Smooth Curves shows the shown group's state.
  FGradient->SetLinked(true);
  EXPECT_TRUE(FForm->MenuItem(I::miLink).isChecked());
  // The opacity group is still the active one, so the check mark shows its state and triggering
  // the item turns its smoothing off again.
  FGradient->Opacity().SetSmooth(true);
  EXPECT_TRUE(FForm->MenuItem(I::miSmoothCurves).isChecked());
  FForm->MenuItem(I::miSmoothCurves).trigger();
  EXPECT_FALSE(FGradient->Opacity().Smooth());
  TLayer& layer = *FWindow->Fractal().ActiveLayer();
  FWindow->Fractal().BeginUpdate();
  // The gradient was linked above, so the missing check mark comes from the layer having become a
  // mask.
  layer.SetMask(TLayerMask::lmMask);
  FWindow->Fractal().EndUpdate("Mask");
  QApplication::processEvents();
  EXPECT_FALSE(FForm->MenuItem(I::miLink).isChecked());

  // A layer group has no gradient: nothing is enabled.
  FWindow->Fractal().AddNewGroup("Group 1");
  QApplication::processEvents();
  EXPECT_EQ(EnabledItems(), std::set<I>());
}

TEST_F(GradientCommands, TheMoreButtonsMenuHasNoInsertOrDeleteAndPasteFollowsTheClipboard) {
  QMenu& menu = FForm->PopupMenu();
  const auto insertDeleteShown = [&] {
    return FForm->MenuItem(I::miInsert).isVisible() && FForm->MenuItem(I::miDelete).isVisible() &&
           FForm->InsertDeleteDivider().isVisible();
  };
  QTest::mouseClick(&FForm->MoreButton(), Qt::LeftButton);
  // The menu may open after the click has returned, so the test waits for it before looking at its
  // items.
  ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
  EXPECT_FALSE(insertDeleteShown());
  // The clipboard holds no gradient yet. Copy puts one there, and the menu has to be opened again
  // because Paste is decided on opening.
  EXPECT_FALSE(FForm->MenuItem(I::miPaste).isEnabled());
  menu.close();
  FForm->MenuItem(I::miCopy).trigger();
  // The last argument chooses between the menus; false asks for the full one.
  FForm->PopupMenuAt(FForm->mapToGlobal(QPoint(10, 10)), false);
  ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
  EXPECT_TRUE(insertDeleteShown());
  EXPECT_TRUE(FForm->MenuItem(I::miPaste).isEnabled());
  menu.close();
  // A right click on a curve opens the full menu too.
  TGradientCurve& red = FForm->GetCurve(TGradientCurveType::gtRed);
  // Opening the shorter menu again hides Insert and Delete, so the right click below has to bring
  // them back and cannot profit from the earlier full menu.
  QTest::mouseClick(&FForm->MoreButton(), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
  menu.close();
  QTest::mousePress(&red, Qt::RightButton, {}, QPoint(5, 5));
  // The context menu request is sent by hand after the press, at the same point of the curve.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), red.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&red, &request);
  ASSERT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
  EXPECT_TRUE(insertDeleteShown());
  menu.close();
}

TEST_F(GradientCommands, SelectColorKeepsDifferentColoursWhenUntouchedAndSetsAnotherAsOneStep) {
  // Nodes 0 and 2 are red and blue. With no common colour to show, the dialog starts on black.
  Select(FGradient->Color(), {0, 2});
  const std::string before = Text();
  const int steps = History().Count();
  // The start value 1 is not black, so the check below fails if the callback never ran.
  TColor shown = 1;
  SelectColor([&](TColorForm& form) {
    shown = form.SelectedColor();
    form.OkButton().click();
  });
  EXPECT_EQ(shown, ColorOf(0, 0, 0));
  // Accepting the untouched dialog must not paint the selected nodes with the black that merely
  // stood for different colours.
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().Count(), steps);
  EXPECT_FALSE(FGradient->PreviewMode());

  SelectColor([&](TColorForm& form) {
    form.SetSelectedColor(ColorOf(10, 20, 30));
    form.OkButton().click();
  });
  // Both selected nodes take the new colour, while node 1, unselected, stays green.
  for (int i : {0, 2}) EXPECT_EQ(FGradient->Color().GetItem(i).Color().Value().Value(), Rgb(10, 20, 30).Value()) << i;
  EXPECT_EQ(FGradient->Color().GetItem(1).Color().Value().Value(), Rgb(0, 200, 0).Value());
  // Two nodes changed, yet the history grows by one, so a single undo takes both back.
  ASSERT_EQ(History().Count(), steps + 1);
  EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), kSelectColorUndo);
}

TEST_F(GradientCommands, SelectColorCancelledRestoresWhateverWasPreviewedAndKeepsThePreviewSetting) {
  Select(FGradient->Color(), {1});
  const std::string before = Text();
  const int steps = History().Count();
  std::uint32_t previewed = 0;
  SelectColor([&](TColorForm& form) {
    EXPECT_TRUE(form.PreviewEnabled());
    form.SetSelectedColor(ColorOf(1, 2, 3));
    // Read while the dialog is still open, so the value is the preview and not an accepted colour.
    previewed = FGradient->Color().GetItem(1).Color().Value().Value();
    // Preview is switched off before cancelling. The colour must still be restored, and the switch
    // itself is kept although the dialog was cancelled.
    form.TogglePreview();
    form.CancelButton().click();
  });
  EXPECT_EQ(previewed, Rgb(1, 2, 3).Value());
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().Count(), steps);
  EXPECT_FALSE(UIConfigManager()->Gradient().PreviewEnabled());
  // The next dialog starts without preview, and the gradient stays as it was while it shows.
  SelectColor([&](TColorForm& form) {
    EXPECT_FALSE(form.PreviewEnabled());
    form.SetSelectedColor(ColorOf(4, 5, 6));
    previewed = FGradient->Color().GetItem(1).Color().Value().Value();
    form.CancelButton().click();
  });
  // Without preview the node keeps the green of the start while the dialog has another colour
  // chosen.
  EXPECT_EQ(previewed, Rgb(0, 200, 0).Value());
  // The setting lives in the shared configuration, so it is put back to on after the test.
  UIConfigManager()->Gradient().SetPreviewEnabled(true);
}

TEST_F(GradientCommands, TheEyedropperItemStaysCheckedWhileItTracksAndTheBoxShowsWhatItTracks) {
  Select(FGradient->Color(), {0, 1});
  QAction& item = FForm->MenuItem(I::miEyedropper);
  item.trigger();
  ASSERT_TRUE(Eyedropper().Active());
  EXPECT_TRUE(item.isChecked());
  // Tracking only reports the colour under the pointer: it reaches the box while the eyedropper
  // goes on running.
  Eyedropper().Process(ColorOf(9, 8, 7), TEyedropProcessAction::epTrack);
  EXPECT_TRUE(item.isChecked());
  EXPECT_EQ(FForm->SelectedBox().Color(), ColorOf(9, 8, 7));
  // Off every surface the box shows the selection again (black: two colours).
  const QPointF off = FForm->Client().mapTo(FForm, QPointF(0, 0));
  QMouseEvent move(QEvent::MouseMove, off, FForm->mapToGlobal(off), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(FForm->windowHandle(), &move);
  EXPECT_TRUE(item.isChecked());
  EXPECT_EQ(FForm->SelectedBox().Color(), ColorOf(0, 0, 0));
  // Another colour is tracked first, so that aborting has something to clear from the box.
  Eyedropper().Process(ColorOf(9, 8, 7), TEyedropProcessAction::epTrack);
  Eyedropper().Abort();
  EXPECT_FALSE(item.isChecked());
  EXPECT_EQ(FForm->SelectedBox().Color(), ColorOf(0, 0, 0));
  // A click sets the selected nodes; the item toggles off a running eyedropper too.
  item.trigger();
  // A click, unlike tracking, gives its colour to nodes 0 and 1 and ends the eyedropper.
  Eyedropper().Process(ColorOf(9, 8, 7), TEyedropProcessAction::epClick);
  EXPECT_FALSE(item.isChecked());
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_EQ(FGradient->Color().SelectedColor(), static_cast<std::int32_t>(ColorOf(9, 8, 7)));
  // The first trigger starts the eyedropper and the second stops it.
  item.trigger();
  item.trigger();
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_FALSE(item.isChecked());
}

TEST_F(GradientCommands, SaveAsReplacesTheEntryOfTheTitleAndACancelledOneChangesNothing) {
  const test::TScratchFolder folder;
  const std::string file = GradientFile(folder);
  bool answer = false;
  // The hook stands in for the save dialog and refers to the answer, so one hook serves the
  // cancelled and the accepted save. It expects an empty file name both times: the name filled in
  // by the cancelled call must not come back in the next one.
  FHooks.Dialogs.OnBrowseSaveGradient = [&](std::string& fileName, std::string& entry, std::string& title,
                                            bool& saveColor, bool& saveOpacity) {
    EXPECT_TRUE(fileName.empty());
    fileName = file;
    entry = "Sky";
    title = "SKY";
    saveColor = saveOpacity = true;
    return answer;
  };
  // Bytes and caption are taken before the cancelled save, to show that neither the file nor the
  // gradient's title changes.
  const std::string bytes = test::ReadFile(file), caption = FGradient->Caption();
  EXPECT_FALSE(FForm->SaveDocument(false));
  EXPECT_EQ(test::ReadFile(file), bytes);
  EXPECT_EQ(FGradient->Caption(), caption);

  answer = true;
  // Unselected nodes read back with the first one selected.
  Select(FGradient->Color(), {0});
  FForm->MenuItem(I::miSave).trigger();
  EXPECT_EQ(FGradient->Caption(), "SKY");
  TEntryFile entries(file, TEntryFileMode::efOpenExisting, 0);
  // The count stays at two because Sky was replaced. The new entry stands at the end, so Other has
  // moved to the front.
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.GetEntryData(0).Identifier(), "Other");
  EXPECT_EQ(entries.GetEntryData(1).Identifier(), "Sky");
  EXPECT_EQ(entries.GetEntryData(1).Title(), "SKY");
  const std::string gradient = Text();
  // A write cut short (a file size limit, its signal ignored) leaves the file's bytes as they were.
  const std::string saved = test::ReadFile(file);
  std::vector<std::pair<int, TRGBAColor>> many;
  // Forty nodes at positions 0, 9 and so on up to 351 make an entry much longer than the one it
  // would replace.
  for (int i = 0; i < 40; ++i) many.emplace_back(i * 9, Rgb(static_cast<std::uint8_t>(i), 0, 0));
  SetColors(*FGradient, many);
  {
    // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with an error that the form can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The soft limit leaves 20 bytes beyond the present file, too few for the longer entry. The
    // hard limit is untouched, so the old value can be set again.
    limited.rlim_cur = saved.size() + 20;
    setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(FForm->SaveDocument(false), EEntryError);
    // The limit holds for every file the process writes, so it is lifted right after the failed
    // save, and the signal's handler after it.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
  EXPECT_EQ(test::ReadFile(file), saved);
  // Open reads the saved entry back into an equal gradient.
  FForm->OpenGradient(file, "Sky");
  EXPECT_EQ(Text(), gradient);
  EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), kOpenGradientUndo);
}

TEST_F(GradientCommands, CopyTitlesTheEntryWithTheCaptionAndPasteReadsItBack) {
  Select(FGradient->Color(), {0});
  // Animating adds a suffix to the window's caption, which gives Copy a title with a space and
  // parentheses to handle.
  FWindow->Fractal().AnimationController().SetAnimating(true);
  QApplication::processEvents();
  const std::string caption = FForm->windowTitle().toStdString();
  ASSERT_TRUE(caption.ends_with(" (Animating)"));
  FForm->MenuItem(I::miCopy).trigger();
  EXPECT_EQ(ClipboardManager().Format(), TClipboardFormat::cfGradient);
  const std::unique_ptr<TEntryReader> copied = TEntryReader::CreateFromString(ClipboardManager().Contents(), 0);
  ASSERT_EQ(copied->Count(), 1);
  // The identifier is derived from the caption by the entry naming rules, while the title keeps
  // the caption as it is.
  EXPECT_EQ(copied->GetEntryData(0).Identifier(), MakeEntryIdentifier(caption));
  EXPECT_EQ(copied->GetEntryData(0).Title(), caption);
  FWindow->Fractal().AnimationController().SetAnimating(false);

  // The first node is selected again because a gradient that is read back comes with that
  // selection, and the text has to match.
  Select(FGradient->Color(), {0});
  const std::string before = Text();
  FGradient->Color().Invert();
  // The inverted gradient must differ first, or an equal text after pasting would prove nothing.
  ASSERT_NE(Text(), before);
  // The handler is called directly, since the menu item's state is decided when the menu opens and
  // it was not opened here.
  FForm->PasteItemClick();
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().GetItem(History().Count() - 1).Caption(), kPasteGradientUndo);
  // Copy Opacity leaves out the colour section.
  FForm->MenuItem(I::miCopyOpacity).trigger();
  EXPECT_EQ(ClipboardManager().Contents().find("gradient:"), std::string::npos);
  EXPECT_NE(ClipboardManager().Contents().find("opacity:"), std::string::npos);
}

TEST_F(GradientCommands, AMapPaletteOpensAndDamagedInputLeavesGradientAndHistoryAsTheyWere) {
  const test::TScratchFolder folder;
  std::string palette;
  // Line i holds i, 255 - i and 40, so the first line is 0 255 40 and the last 255 0 40.
  for (int i = 0; i < 256; ++i)
    palette += std::to_string(i) + " " + std::to_string(255 - i) + " 40\n";
  const std::string map = folder.Write("Ramp.MAP", palette);
  FForm->OpenGradient(map, "");
  // The caption is the file's name without its extension, and the extension is accepted in
  // capitals.
  EXPECT_EQ(FGradient->Caption(), "Ramp");
  const TRGBAColor first = FGradient->Table()[0];
  // The first table colour is compared with 0 255 40 within 4 per channel, so an exact match with
  // the palette is not required.
  EXPECT_LE(std::abs(first.R - 0), 4);
  EXPECT_LE(std::abs(first.G - 255), 4);
  EXPECT_LE(std::abs(first.B - 40), 4);

  const std::string before = Text();
  const int steps = History().Count();
  // The second line has two numbers where a colour needs three.
  const std::string damaged = folder.Write("damaged.map", "1 2 3\n4 5\n");
  EXPECT_THROW(FForm->OpenGradient(damaged, ""), EGradientError);
  // Ctrl+V meets plain text while the item is still enabled from the last time the menu opened.
  FForm->MenuItem(I::miCopy).trigger();
  FForm->PopupMenuAt(FForm->mapToGlobal(QPoint(10, 10)), false);
  ASSERT_TRUE(test::WaitFor([&] { return FForm->PopupMenu().isVisible(); }));
  FForm->PopupMenu().close();
  ClipboardManager().SetContents("just text", TClipboardFormat::cfText);
  std::vector<std::string> errors;
  // The error arises while a key event is handled and is reported through this receiver, so the
  // test collects messages and does not expect a throw.
  SetExceptionMessageReceiver([&](std::string text) { errors.push_back(std::move(text)); });
  Activate(*FForm);
  FForm->Client().setFocus();
  QTest::keyClick(&FForm->Client(), Qt::Key_V, Qt::ControlModifier);
  QApplication::processEvents();
  // The receiver refers to the local list of errors, so it is removed before the list goes.
  SetExceptionMessageReceiver({});
  EXPECT_EQ(errors.size(), 1u);
  // Neither the damaged file nor the failed paste may leave a trace: text and step count equal
  // those taken after the good palette was opened.
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(History().Count(), steps);
  // No update was left open: the next edit is a step of its own.
  FForm->MenuItem(I::miInvert).trigger();
  EXPECT_EQ(History().Count(), steps + 1);
}


TEST_F(GradientCommands, BrowserDropsOfGradientEntriesAndMapFilesOpenThem) {
  const test::TScratchFolder folder;
  const std::string file = GradientFile(folder);
  std::string grey;
  for (int i = 0; i < 256; ++i) grey += "7 7 7\n";
  folder.Write("p.map", grey);
  TGradientCurve& curve = FForm->GetCurve(TGradientCurveType::gtBlue);
  // Sends the enter event and, when asked to, the drop. As in a real drag, the drop follows only
  // if the curve accepted the enter.
  const auto drag = [&](const QMimeData& data, bool drop) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&curve, &enter);
    if (drop && enter.isAccepted()) {
      QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&curve, &event);
    }
    return enter.isAccepted();
  };
  // Accepted are gradient entries and MAP files, the extension in either case. Refused are a
  // gradient file dragged as a file, entries of another kind and an empty selection.
  const struct {
    bool Entries;
    TFileTypeId Kind;
    std::vector<std::string> Items;
    bool Accepted;
  } cases[] = {
      {true, TFileTypeId::fiGradient, {"Other"}, true},  {false, TFileTypeId::fiGradient, {"p.MAP"}, true},
      {false, TFileTypeId::fiGradient, {"g.zgr"}, false}, {true, TFileTypeId::fiFormula, {"Spiral"}, false},
      {true, TFileTypeId::fiGradient, {}, false},
  };
  for (const auto& c : cases) {
    // Entries are named relative to their file and files relative to their folder, so the path
    // depends on the kind of drag.
    const TBrowseDrag data(c.Entries ? file : folder.Path(), c.Entries, c.Kind, c.Items);
    EXPECT_EQ(drag(data, false), c.Accepted) << (c.Items.empty() ? "" : c.Items.front());
  }
  QMimeData text;
  text.setText("plain");
  EXPECT_FALSE(drag(text, false));

  // Other was written with colour 65280, which reads back as red 0, green 255, blue 0.
  drag(TBrowseDrag(file, true, TFileTypeId::fiGradient, {"Other"}), true);
  EXPECT_EQ(FGradient->Caption(), "Other");
  EXPECT_EQ(FGradient->Color().GetItem(0).Color().Value().Value(), Rgb(0, 255, 0).Value());
  drag(TBrowseDrag(folder.Path(), false, TFileTypeId::fiGradient, {"p.map"}), true);
  EXPECT_EQ(FGradient->Caption(), "p");
  // Every line of the palette is 7 7 7, so the table's first colour has red 7 as well.
  EXPECT_EQ(FGradient->Table()[0].R, 7);
}

}  // namespace
}  // namespace zt
