// The browser's entry preview and opening offscreen, over files written by the tests and the real preview thread,
// fractal windows, formula editor windows and file manager: the list timer that previews only where the focus
// settles, what the memo shows and the preview thread is asked for each kind of node and row, the panel's error
// caption, Open, Open as Text, and Render to Disk through the shell's render slot; the thumbnails of the two
// thumbnail threads with their rating marks, restarted with every list and every new preview size.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "document/PersistentFractal.h"
#include "document/PreviewCache.h"
#include "document/PreviewThread.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/EntryPreview.h"
#include "editor/tests/BrowserFilesFixture.h"
#include "foundation/settings/ConfigManager.h"
#include "formula/entries/FormulaRatings.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/ToolWindowServices.h"

namespace zt::test {
namespace {

const char kFormulas[] =
    "comment {\n  Formulas of the tests.\n}\n"
    "Plain {\ninit:\n  z = 0\n  complex c = #pixel\nloop:\n  z = sqr(z) + c\nbailout:\n  |z| <= 4\n}\n"
    "Broken {\nloop:\n  z = sqr(z) +\n}\n"
    "Cubic {\ninit:\n  z = 0\n  complex c = #pixel\nloop:\n  z = z * z * z + c\nbailout:\n  |z| <= 4\n}\n";
const char kColorings[] = "Edge(inside) {\nfinal:\n  #index = 0.5\n}\nBoth {\nfinal:\n  #index = 0.25\n}\n";

// A MAP palette: 256 lines of red, green and blue, from black to orange.
std::string Palette() {
  std::string text;
  for (int i = 0; i < 256; ++i) text += std::to_string(i) + " " + std::to_string(i / 2) + " 0\n";
  return text;
}

class EntryPreview : public BrowserFilesFixture {
 protected:
  void SetUp() override {
    BrowserFilesFixture::SetUp();
    Write("Preview.zfm", kFormulas);
    WriteTestsFormula();
    Write("Colorings.zcl", kColorings);
    Write("warm.map", Palette());
    fs::create_directories(Path("bad.map"));
    Write("sets.zpr", ParameterSet("A") + ParameterSet("B") + ParameterSet("C") + ParameterSet("D"));
    Write("g.zgr", "Warm {\ngradient:\n  smooth=no index=0 color=255\n}\n");
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(24, 18);
    fractal->SaveCopyToFile(Path("shot.zfr"));
    // Formulas are previewed in this base set.
    Write("Bases.zpr", "Base {\nfractal:\n  width=40 height=30 layers=1\nlayer:\n  method=linear\nmapping:\n"
                       "  center=-0.5/0 magn=1\nformula:\n  maxiter=30 percheck=off filename=\"Preview.zfm\" "
                       "entry=\"Plain\"\n}\n");
    TBrowserConfiguration& browser = ConfigManager()->Browser();
    for (const TFileTypeId kind : {TFileTypeId::fiFormula, TFileTypeId::fiInside, TFileTypeId::fiGradient}) {
      browser.SetPreviewFileNames(Kind(kind), Path("Bases.zpr"));
      browser.SetPreviewEntries(Kind(kind), "Base");
    }
  }

  static QAbstractItemView& View(TBrowseForm& form) { return static_cast<QAbstractItemView&>(form.List()); }
  // Focuses the list on the row with Caption and waits until its preview was asked for.
  static void FocusRow(TBrowseForm& form, const char* caption) {
    form.List().setFocus();
    SelectCaptions(form, {caption});
    ASSERT_TRUE(WaitFor([&] { return !form.ListTimer().isActive(); }));
  }
  static std::string MemoText(TBrowseForm& form) { return form.Memo().toPlainText().toStdString(); }
  static TPreviewThread::TRequest Request(TBrowseForm& form) { return form.PreviewThread().Request(); }
  std::vector<std::string> RenderCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : FHooks->Calls)
      if (call.rfind("render ", 0) == 0) calls.push_back(call);
    return calls;
  }
};

TEST_F(EntryPreview, ArrowKeysInQuickSuccessionPreviewOnlyTheRowWhereTheyStop) {
  std::string sets;
  for (int i = 0; i < 30; ++i) sets += ParameterSet(QString("E%1").arg(i, 2, 10, QChar('0')).toStdString());
  Write("long.zpr", sets);
  TBrowseForm& form = Browse("long.zpr", false);
  form.SetViewStyle(TBrowseViewStyle::bvReport);
  FocusRow(form, "E00");
  const int before = form.PreviewRequests();
  // Keys come faster than the timer can run: it runs only in the event loop.
  for (int i = 0; i < 20; ++i) QTest::keyClick(&View(form), Qt::Key_Down);
  EXPECT_TRUE(form.ListTimer().isActive());
  EXPECT_EQ(form.PreviewRequests(), before);
  ASSERT_TRUE(WaitFor([&] { return !form.ListTimer().isActive(); }));
  EXPECT_EQ(form.PreviewRequests(), before + 1);
  EXPECT_EQ(form.Entry(), "E20");
  EXPECT_EQ(MemoText(form).substr(0, 6), "E20 {\n");
  EXPECT_EQ(Request(form).EntryType, &Kind(TFileTypeId::fiParameters));

  // A click into the tree while the timer runs: the timer stops and the clicked location is previewed at once.
  QTest::keyClick(&View(form), Qt::Key_Down);
  ASSERT_TRUE(form.ListTimer().isActive());
  QTreeWidgetItem* folder = form.Tree().currentItem()->parent();
  form.Tree().setFocus();
  form.Tree().setCurrentItem(folder);
  EXPECT_FALSE(form.ListTimer().isActive());
  EXPECT_EQ(form.FileName(), FRoot);
  EXPECT_EQ(form.Entry(), "");
  EXPECT_EQ(MemoText(form), "");
  const int afterClick = form.PreviewRequests();
  QTest::qWait(200);
  EXPECT_EQ(form.PreviewRequests(), afterClick);
}

TEST_F(EntryPreview, TheMemoAndThePreviewFollowWhatIsFocused) {
  using enum TFileTypeId;
  struct TCase {
    const char* Location;
    const char* Row;  // nullptr: the tree's node
    const TFileType* Filter;
    std::string Memo;  // its start; the whole text where it ends with "}"
    const TFileType* Kind;
    std::string FileName;
    std::string Entry;
  };
  const std::vector<TCase> cases = {
      {"Preview.zfm", nullptr, nullptr, "comment {\n  Formulas of the tests.\n}", nullptr, {}, {}},
      {"Preview.zfm", "Plain", nullptr, "Plain {\ninit:\n", &Kind(fiFormula), Path("Preview.zfm"), "Plain"},
      {"Colorings.zcl", "Edge", nullptr, "Edge(inside) {\nfinal:\n  #index = 0.5\n}", &Kind(fiInside),
       Path("Colorings.zcl"), "Edge"},
      {"Colorings.zcl", "Both", nullptr, "Both {\n", &Kind(fiOutside), Path("Colorings.zcl"), "Both"},
      {"Colorings.zcl", "Both", &Kind(fiInside), "Both {\n", &Kind(fiInside), Path("Colorings.zcl"), "Both"},
      {"Colorings.zcl", "Both", &Kind(fiOutside), "Both {\n", &Kind(fiOutside), Path("Colorings.zcl"), "Both"},
      {"shot.zfr", nullptr, nullptr, "", &Kind(fiParameters), {}, {}},
      {"warm.map", nullptr, nullptr, Palette(), &Kind(fiGradient), Path("warm.map"), {}},
      {"", "bad.map", nullptr, "", nullptr, {}, {}},
      {"sets.zpr", "B", nullptr, "B {\nfractal:\n", &Kind(fiParameters), {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Location) + " " + (c.Row != nullptr ? c.Row : "(tree)"));
    TBrowseForm& form = Browse(c.Location, c.Row == nullptr);
    const std::unique_ptr<TBrowseForm> closed(&form);
    if (c.Filter != nullptr) {
      form.SetVisibleFiles(c.Filter);
      form.SetLocation(Path(c.Location));
    }
    if (c.Row != nullptr) FocusRow(form, c.Row);
    const std::string memo = MemoText(form);
    if (!c.Memo.empty() && c.Memo.back() == '}')
      EXPECT_EQ(memo, c.Memo);
    else
      EXPECT_EQ(memo.substr(0, c.Memo.size()), c.Memo);
    const TPreviewThread::TRequest request = Request(form);
    EXPECT_EQ(request.EntryType, c.Kind);
    if (c.Kind == nullptr) continue;
    EXPECT_NE(memo, "");
    if (c.FileName.empty()) {
      // Asked for by its text: the entry as the memo shows it.
      QString text = QString::fromStdString(request.EntryText);
      text.replace("\r\n", "\n");
      EXPECT_EQ(text.toStdString(), memo);
    } else {
      EXPECT_EQ(request.FileName, c.FileName);
      EXPECT_EQ(request.Entry, c.Entry);
    }
  }
}

TEST_F(EntryPreview, AFormulaThatDoesNotCompileShowsTheErrorCaptionInTheCentredPanel) {
  TBrowseForm& form = Browse("Preview.zfm", false);
  FocusRow(form, "Broken");
  ASSERT_TRUE(WaitFor([&] { return form.Display().Text() == TPreviewThread::kErrorCaption; }, 30000));
  FocusRow(form, "Plain");
  ASSERT_TRUE(WaitFor(
      [&] {
        std::int32_t width, height;
        std::string caption, hint;
        TPreviewState state;
        form.PreviewThread().GetDisplaySettings(width, height, caption, hint, state);
        return state == TPreviewState::psFinished && form.Display().Text().isEmpty();
      },
      30000));
  QApplication::processEvents();
  // Centred in the box, at its left or top edge where it is larger; so also when the box grows.
  const QWidget& viewport = *form.ScrollBox().viewport();
  const auto expectPlaced = [&] {
    const QRect panel = form.Display().geometry();
    EXPECT_GT(panel.width(), 0);
    EXPECT_EQ(panel.x(), std::max(0, viewport.width() / 2 - panel.width() / 2));
    EXPECT_EQ(panel.y(), std::max(0, viewport.height() / 2 - panel.height() / 2));
  };
  expectPlaced();
  auto* splitter = qobject_cast<QSplitter*>(form.ScrollBox().parentWidget());
  ASSERT_NE(splitter, nullptr);
  splitter->setSizes({50, splitter->width() - 50});
  form.resize(form.width() + 300, form.height() + 200);
  QApplication::processEvents();
  ASSERT_GT(viewport.width(), form.Display().width());
  expectPlaced();
}

TEST_F(EntryPreview, OpenHandsEachKindToItsWindow) {
  // Gradients and palettes are dragged, not opened.
  for (const char* location : {"g.zgr", "warm.map"}) {
    TBrowseForm& form = Browse(location, false);
    FocusRow(form, location == std::string("g.zgr") ? "Warm" : "warm");
    TModalWatcher watcher;
    form.OpenEntries();
    EXPECT_EQ(watcher.Texts,
              std::vector<std::string>{"You cannot directly open a gradient. Drag it to the Gradient tool window instead."});
  }
  // Three selected parameter entries: three windows, in list order.
  TBrowseForm& sets = Browse("sets.zpr", false);
  FocusRow(sets, "A");
  SelectCaptions(sets, {"A", "C", "D"});
  {
    TModalWatcher watcher;
    sets.OpenEntries();
    EXPECT_EQ(watcher.Texts, std::vector<std::string>{});
  }
  std::vector<std::string> opened;
  for (TFractalForm* window : FractalForms()) opened.push_back(window->ParameterEntry());
  EXPECT_EQ(opened, (std::vector<std::string>{"D", "C", "A"}));
  for (TFractalForm* window : FractalForms()) EXPECT_EQ(window->ParameterFileName(), Path("sets.zpr"));
  // Enter on the focused entry opens it, selected or not.
  SelectCaptions(sets, {"B"});
  auto& view = static_cast<QAbstractItemView&>(sets.List());
  view.selectionModel()->clearSelection();
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_EQ(FractalForms().size(), 4u);
  EXPECT_EQ(FractalForms()[0]->ParameterEntry(), "B");

  // A fractal file's row opens the file; a second time the shell asks whether to revert.
  TBrowseForm& shot = Browse("shot.zfr", false);
  FocusRow(shot, "shot");
  shot.OpenEntries();
  ASSERT_NE(FindFractalFileWindow(Path("shot.zfr")), nullptr);
  {
    TModalWatcher watcher;
    watcher.Press = "No";
    shot.OpenEntries();
    ASSERT_EQ(watcher.Texts.size(), 1u);
    EXPECT_EQ(watcher.Texts[0].rfind("This document is already open:", 0), 0u) << watcher.Texts[0];
  }
  EXPECT_EQ(FractalForms().size(), 5u);

  // A formula entry: the editor on its file, the caret on the entry's header.
  TBrowseForm& formulas = Browse("Preview.zfm", false);
  FocusRow(formulas, "Broken");
  formulas.OpenEntries();
  TEditForm* editor = FindEditorWindow(Path("Preview.zfm"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->CodePosition().Row, 12);
}

TEST_F(EntryPreview, OpenAsTextOpensTheTreesFileOrTheListsEntryInTheEditor) {
  TBrowseForm& tree = Browse("sets.zpr", true);
  tree.OpenAsText(true);
  TEditForm* whole = FindEditorWindow(Path("sets.zpr"));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->CodePosition().Row, 0);
  delete whole;
  TBrowseForm& list = Browse("sets.zpr", false);
  FocusRow(list, "C");
  list.OpenAsText(false);
  TEditForm* atEntry = FindEditorWindow(Path("sets.zpr"));
  ASSERT_NE(atEntry, nullptr);
  EXPECT_EQ(atEntry->CodePosition().Row, 20);
}

TEST_F(EntryPreview, RenderToDiskGoesThroughTheShellsRenderDialogs) {
  FHooks->RecordRenderCalls();
  const auto ctrlR = [](QWidget& widget) { QTest::keyClick(&widget, Qt::Key_R, Qt::ControlModifier); };
  // The tree's fractal file.
  TBrowseForm& tree = Browse("shot.zfr", true);
  ctrlR(tree.Tree());
  // Files of a folder by their kind: none for a formula file.
  TBrowseForm& folder = Browse("", false);
  FocusRow(folder, "shot.zfr");
  SelectCaptions(folder, {"shot.zfr", "sets.zpr", "Preview.zfm"});
  ctrlR(View(folder));
  // Entries of a parameter file.
  TBrowseForm& sets = Browse("sets.zpr", false);
  FocusRow(sets, "B");
  SelectCaptions(sets, {"B", "D"});
  sets.PreparePopup(false, View(sets).viewport()->mapToGlobal(View(sets).visualRect(View(sets).currentIndex()).center()));
  EXPECT_TRUE(sets.PopupItems().Render->isEnabled());
  sets.PopupItems().Render->trigger();
  EXPECT_EQ(RenderCalls(), (std::vector<std::string>{
                               "render fractal " + Path("shot.zfr"),
                               "render parameters " + Path("sets.zpr"),
                               "render fractal " + Path("shot.zfr"),
                               "render entry B " + Path("sets.zpr"),
                               "render entry D " + Path("sets.zpr"),
                           }));

  // Without the render dialogs the items are disabled and Ctrl+R does nothing.
  const test::TScopedRegistration<IRenderDialogs> noRenderDialogs(nullptr);
  sets.PreparePopup(false, View(sets).viewport()->mapToGlobal(View(sets).visualRect(View(sets).currentIndex()).center()));
  EXPECT_FALSE(sets.PopupItems().Render->isEnabled());
  ctrlR(View(sets));
  EXPECT_EQ(RenderCalls().size(), 5u);
}

TEST_F(EntryPreview, TheModalDialogsOfferNeitherOpenAsTextNorRenderToDiskNorFileTypes) {
  FHooks->RecordRenderCalls();
  const TFileType& parameters = Kind(TFileTypeId::fiParameters);
  std::unique_ptr<TBrowseForm> dialogs[] = {TBrowseForm::CreateOpenDialog(Path("sets.zpr"), &parameters, ""),
                                            TBrowseForm::CreateSaveDialog(Path("sets.zpr"), &parameters)};
  for (const std::unique_ptr<TBrowseForm>& dialog : dialogs) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    dialog->setGeometry(40, 40, 800, 600);
    dialog->show();
    Activate(*dialog);
    const TBrowsePopupItems& p = dialog->PopupItems();
    // The tree on the parameter file.
    ASSERT_EQ(dialog->ListStyle(), TBrowseListStyle::lsParameters);
    dialog->Tree().setFocus();
    dialog->PreparePopup(true, {});
    EXPECT_FALSE(p.OpenText->isVisible() || p.Render->isVisible() || p.FileTypes->isVisible());
    // One of its entries in the list: Open, but no Open as Text or Render to Disk, and Ctrl+R renders nothing.
    FocusRow(*dialog, "B");
    QAbstractItemView& view = View(*dialog);
    dialog->PreparePopup(false, view.viewport()->mapToGlobal(view.visualRect(view.currentIndex()).center()));
    EXPECT_TRUE(p.Open->isVisible());
    EXPECT_FALSE(p.OpenText->isVisible() || p.Render->isVisible() || p.FileTypes->isVisible());
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    // A folder's empty space: New offers a folder and a parameter file only.
    dialog->SetLocation(FRoot);
    ASSERT_EQ(dialog->ListStyle(), TBrowseListStyle::lsFolder);
    dialog->PreparePopup(false, view.viewport()->mapToGlobal(QPoint(5, view.viewport()->height() - 3)));
    EXPECT_TRUE(p.New->isVisible() && p.NewFolder->isVisible());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.NewKinds[i]->isVisible(), i == 0) << i;
    EXPECT_FALSE(p.FileTypes->isVisible());
  }
  EXPECT_EQ(RenderCalls(), std::vector<std::string>{});
  // The same places in the browser window offer them.
  TBrowseForm& modeless = Browse("sets.zpr", false);
  FocusRow(modeless, "B");
  modeless.PreparePopup(false, View(modeless).viewport()->mapToGlobal(
                                   View(modeless).visualRect(View(modeless).currentIndex()).center()));
  const TBrowsePopupItems& p = modeless.PopupItems();
  EXPECT_TRUE(p.OpenText->isVisible() && p.Render->isVisible() && p.FileTypes->isVisible());
}


// ---- thumbnails ----

class Thumbnails : public EntryPreview {
 protected:
  // A browser at Location (under the root) in the thumbnail view.
  TBrowseForm& Thumbnailed(const std::string& location) {
    TBrowseForm& form = Browse(location, true);
    form.SetViewStyle(TBrowseViewStyle::bvThumbnails);
    return form;
  }
  static int Row(TBrowseForm& form, const char* caption) {
    for (int row = 0; row < form.ListItems().Count(); ++row)
      if (form.ListItems().Items(row).Caption() == caption) return row;
    ADD_FAILURE() << "no row " << caption;
    return -1;
  }
  static int Slot(TBrowseForm& form, const char* caption) {
    const int row = Row(form, caption);
    return row >= 0 ? form.ListItems().Items(row).ThumbnailIndex() : -1;
  }
  // Waits until both thumbnail threads have nothing more to do.
  static bool Idle(TBrowseForm& form) { return WaitFor([&] { return form.ThumbnailsDone(); }, 60000); }
};

TEST_F(Thumbnails, FractalAndPaletteFilesAndFormulaEntriesGetPreviewsOtherRowsKeepTheirKind) {
  TBrowseForm& folder = Thumbnailed("");
  ASSERT_TRUE(Idle(folder));
  EXPECT_GE(Slot(folder, "shot.zfr"), kBrowseImageCount);
  EXPECT_GE(Slot(folder, "warm.map"), kBrowseImageCount);
  EXPECT_NE(Slot(folder, "shot.zfr"), Slot(folder, "warm.map"));
  for (const char* kept : {"sets.zpr", "Preview.zfm", "bad.map", "g.zgr"}) EXPECT_EQ(Slot(folder, kept), -1) << kept;

  // A formula file's entries: each its own preview; the one that does not compile keeps its kind's picture.
  TBrowseForm& formulas = Thumbnailed("Preview.zfm");
  ASSERT_TRUE(Idle(formulas));
  EXPECT_GE(Slot(formulas, "Plain"), kBrowseImageCount);
  EXPECT_GE(Slot(formulas, "Cubic"), kBrowseImageCount);
  EXPECT_EQ(Slot(formulas, "Broken"), -1);
  // In the details view nothing is made.
  folder.SetViewStyle(TBrowseViewStyle::bvReport);
  EXPECT_EQ(folder.ThumbThread(0).Request().EntryType, nullptr);
}

TEST_F(Thumbnails, RatingMarksAreLaidOverTheThumbnail) {
  FormulaRatings().SetRating(TFormulaRating::frRecommended, "Preview.zfm", "Plain");
  FormulaRatings().SetRating(TFormulaRating::frNotRecommended, "Preview.zfm", "Cubic");
  TBrowseForm& form = Thumbnailed("Preview.zfm");
  ASSERT_TRUE(Idle(form));
  const QModelIndex cubic = form.ListItems().Count() > 0 ? View(form).model()->index(Row(form, "Cubic"), 0) : QModelIndex();
  const QImage greyed = cubic.data(brThumbnail).value<QPixmap>().toImage();
  const QImage plain = form.ThumbnailImages().Image(Slot(form, "Cubic"), -1).toImage();
  ASSERT_FALSE(greyed.isNull());
  ASSERT_EQ(greyed.size(), plain.size());
  // Every second pixel of the preview in the window colour, the others the preview's own, away from the mark.
  const QRgb window = form.palette().color(QPalette::Base).rgb();
  const int y = greyed.height() / 3;
  int greyedPixels = 0;
  int ownPixels = 0;
  for (int x = 2; x < greyed.width() / 2; ++x) {
    if (greyed.pixel(x, y) == window && plain.pixel(x, y) != window) ++greyedPixels;
    if (greyed.pixel(x, y) == plain.pixel(x, y)) ++ownPixels;
  }
  EXPECT_GT(greyedPixels, greyed.width() / 8);
  EXPECT_GT(ownPixels, greyed.width() / 8);
  // The marks: the bottom right corner of a not recommended one, the top right of a recommended one.
  const auto differs = [](const QImage& a, const QImage& b, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) return true;
    return false;
  };
  const int w = greyed.width();
  const int h = greyed.height();
  EXPECT_TRUE(differs(greyed, plain, QRect(w - 12, h - 12, 10, 10)));
  const int plainSlot = Slot(form, "Plain");
  const QImage marked = View(form).model()->index(Row(form, "Plain"), 0).data(brThumbnail).value<QPixmap>().toImage();
  const QImage unmarked = form.ThumbnailImages().Image(plainSlot, -1).toImage();
  EXPECT_TRUE(differs(marked, unmarked, QRect(w - 30, 5, 24, 24)));
  EXPECT_FALSE(differs(marked, unmarked, QRect(2, h - 12, 10, 10)));
}

TEST_F(Thumbnails, ANewListShowsNoneOfTheOldOnesAndReusesTheSlots) {
  TBrowseForm& form = Thumbnailed("Preview.zfm");
  // At once to the folder, whose first rows can have none (a folder, a parameter and a coloring file).
  form.SetLocation(FRoot);
  ASSERT_TRUE(Idle(form));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(form.ListItems().Items(row).ThumbnailIndex(), -1) << row;
  EXPECT_GE(Slot(form, "shot.zfr"), kBrowseImageCount);
  form.SetLocation(Path("Preview.zfm"));
  ASSERT_TRUE(Idle(form));
  form.SetLocation(FRoot);
  ASSERT_TRUE(Idle(form));
  // The most thumbnails one list had: two.
  EXPECT_LE(form.ThumbnailImages().Count(), kBrowseImageCount + 2);
}

TEST_F(Thumbnails, AListWithOneThumbnailLeavesTheSecondThreadIdle) {
  Write("one/only.map", Palette());
  Write("one/x.zpr", ParameterSet("X"));
  TBrowseForm& form = Thumbnailed("one");
  EXPECT_EQ(form.ThumbThread(0).Request().EntryType, &Kind(TFileTypeId::fiGradient));
  EXPECT_EQ(form.ThumbThread(1).Request().EntryType, nullptr);
  ASSERT_TRUE(Idle(form));
  EXPECT_GE(Slot(form, "only.map"), kBrowseImageCount);
}

TEST_F(Thumbnails, ANewPreviewSizeRebuildsEveryBrowsersThumbnails) {
  TBrowseForm& first = Thumbnailed("");
  TBrowseForm& second = Thumbnailed("Preview.zfm");
  ASSERT_TRUE(Idle(first));
  ASSERT_TRUE(Idle(second));
  TBrowserConfiguration& browser = ConfigManager()->Browser();
  const double ratio = first.devicePixelRatioF();
  browser.SetPreviewWidth(48);
  browser.SetPreviewHeight(36);
  ConfigManager()->Notify();
  for (TBrowseForm* form : {&first, &second}) {
    const QSize expected(static_cast<int>(std::lround(48 * ratio)) + 2, static_cast<int>(std::lround(36 * ratio)) + 2);
    EXPECT_EQ(form->ThumbnailImages().Size(), expected);
    ASSERT_TRUE(Idle(*form));
  }
  const QImage shot =
      View(first).model()->index(Row(first, "shot.zfr"), 0).data(brThumbnail).value<QPixmap>().toImage();
  EXPECT_EQ(shot.size(), first.ThumbnailImages().Size());
}

TEST_F(Thumbnails, AThumbnailMadeTheFirstTimeEqualsThePreviewOfTheSameEntry) {
  // Outside the set the layer is partly transparent: the checkerboard shows through.
  Write("glass.zpr",
        "Glass {\nfractal:\n  width=32 height=24 layers=1\nlayer:\n  caption=\"Glass\" method=linear "
        "transparent=yes\nmapping:\n  center=-0.75/0 magn=1.2\nformula:\n  maxiter=20 percheck=off "
        "filename=\"tests.zfm\" entry=\"Native_Mandelbrot\"\ngradient:\n  index=0 color=16711680\n"
        "  index=200 color=65280\nopacity:\n  index=0 opacity=0\n  index=200 opacity=160\n}\n");
  EmptyPreviewCache();
  TBrowseForm& form = Thumbnailed("glass.zpr");
  ASSERT_TRUE(Idle(form));
  // The thumbnail as the list shows it, on the window's colour.
  const auto shown = [&form] {
    const QPixmap thumbnail = form.ThumbnailImages().Image(Slot(form, "Glass"), -1);
    QImage onWindow(thumbnail.size(), QImage::Format_RGB32);
    onWindow.fill(form.palette().color(QPalette::Base));
    QPainter painter(&onWindow);
    QPixmap unscaled = thumbnail;
    unscaled.setDevicePixelRatio(1);
    painter.drawPixmap(0, 0, unscaled);
    return onWindow;
  };
  const QImage first = shown();

  // The panel's preview of the same entry: its pixels' colours.
  FocusRow(form, "Glass");
  const auto finished = [&form] {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string caption;
    std::string hint;
    TPreviewState state;
    form.PreviewThread().GetDisplaySettings(width, height, caption, hint, state);
    return state == TPreviewState::psFinished;
  };
  ASSERT_TRUE(WaitFor(finished, 60000));
  QImage preview;
  form.PreviewThread().Draw([&preview](const TDirectBitmap* bitmap, std::int32_t width, std::int32_t height) {
    if (bitmap == nullptr) return;
    preview = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const TRGBAColor pixel = bitmap->GetPixel(x, y);
        preview.setPixel(x, y, qRgb(pixel.R, pixel.G, pixel.B));
      }
  });
  ASSERT_FALSE(preview.isNull());
  const QSize size = form.ThumbnailImages().Size();
  const QRect box(QPoint((size.width() - preview.width()) / 2, (size.height() - preview.height()) / 2),
                  preview.size());
  EXPECT_EQ(first.copy(box), preview);
  // Made again, from the preview cache now: the same picture.
  form.Actions().Refresh->trigger();
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(shown(), first);
}

TEST_F(Thumbnails, ABrowserClosedWhileItsThreadsReportIsNotReachedAgain) {
  for (const char* location : {"Preview.zfm", ""}) {
    TBrowseForm& form = Thumbnailed(location);
    QTest::qWait(20);
    delete &form;
  }
  // What the threads posted before runs into nothing.
  QTest::qWait(200);
}

}  // namespace
}  // namespace zt::test
