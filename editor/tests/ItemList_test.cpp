// The browser's item list offscreen, over files written by the tests (and a fractal file written by the document
// library): the rows of each list style, sizes and their order, sorting by the columns, the columns' settings per
// style, type-ahead, and rows selected by caption, identifier or queued index.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <filesystem>

#include "controls/widgets/SmallControls.h"
#include "document/PersistentFractal.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/browser/ItemList.h"
#include "editor/tests/BrowserFilesFixture.h"
#include "formula/entries/FormulaRatings.h"

namespace zt::test {
namespace {

// Gives each test a browser over files it writes itself, plus helpers that flatten the list into
// strings, so one comparison covers a row's text and its position.
class ItemList : public BrowserFilesFixture {
 protected:
  void SetUp() override {
    BrowserFilesFixture::SetUp();
    // The lambda returns a copy of FVolumes at each call, so a test can assign other volumes
    // midway and see them after a refresh.
    SetVolumeProvider([this] { return FVolumes; });
  }

  // A browser filtered to Filter (nullptr: all files) showing the list of Name in the folder.
  TBrowseForm& Browse(const TFileType* filter, const std::string& name, const std::string& restriction = {}) const {
    // Filter, library flag and restriction are set before the location, so the requested list is
    // filled under them. An empty name selects the root folder itself.
    TBrowseForm& form = *ShowBrowser();
    form.SetVisibleFiles(filter);
    form.SetLibraryOnly(filter != nullptr);
    form.SetRestriction(restriction);
    form.SetLocation(name.empty() ? FRoot : FRoot + "/" + name);
    return form;
  }
  // Each row as "caption|sub-item|...".
  static std::vector<std::string> Rows(const TBrowseForm& form) {
    // Empty sub-items keep their separators, so a missing column shows in the comparison:
    // "Bare|Bare|Parameter Set|||" is a caption and five sub-items, the last three empty.
    std::vector<std::string> rows;
    for (int row = 0; row < form.ListItems().Count(); ++row) {
      const TVirtualListItem& item = form.ListItems().Items(row);
      rows.push_back((QStringList(item.Caption()) + item.SubItems()).join('|').toStdString());
    }
    return rows;
  }
  static std::vector<std::string> Captions(const TBrowseForm& form) {
    std::vector<std::string> captions;
    for (int row = 0; row < form.ListItems().Count(); ++row)
      captions.push_back(form.ListItems().Items(row).Caption().toStdString());
    return captions;
  }
  // Gives -1 when no row is focused, since an invalid model index has that row.
  static int CurrentRow(TBrowseForm& form) {
    return static_cast<QAbstractItemView&>(form.List()).selectionModel()->currentIndex().row();
  }

  std::vector<TBrowseVolume> FVolumes{{"/", "System", biFixedDisk}};
};

TEST_F(ItemList, EntryRowsOfEachKindOfFile) {
  using enum TFileTypeId;
  // Neither the comment block nor "odd:part" yields a row, though the latter has a title. Bare has
  // no title, so its identifier serves as the caption, while Sky's two comment lines are joined
  // into one sub-item.
  Write("p.zpr",
        "comment {\n  About these.\n}\n"
        "Sky {\n; A clear\n;   evening sky\nfractal:\n  title=\"Blue sky\" author=\"Ann\" created=\"March 5, 2004\"\n}\n"
        "odd:part {\nfractal:\n  title=\"Hidden\"\n}\n"
        "Bare {\n}\n");
  // The sections inside an entry decide its type text: Plain has colors, Fade has opacity under
  // "alpha:", and Warm has both with the opacity under "opacity:".
  Write("g.zgr",
        "comment {\n}\n"
        "Warm {\n; Warm tones\ngradient:\n  title=\"Warm colors\" smooth=yes\n  index=0 color=255\nopacity:\n"
        "  index=0 opacity=255\n}\n"
        "Plain {\ngradient:\n  index=0 color=255\n}\n"
        "Fade {\nalpha:\n  index=0 opacity=0\n}\n");
  // Text after the three numbers of a line becomes the description. The tab and trailing blanks
  // are trimmed, and the blank line and the line without text add nothing, leaving "Black start
  // orange".
  Write("Sunset.map", "  0   0   0 Black start\n 255 128 0\t orange  \n\n 12 12 12\n");
  // One entry for each side and one for both: the inside filter must drop Out, while the general
  // coloring filter keeps all three.
  Write("c.zcl",
        "In(INSIDE) {\ndefault:\n  title=\"Inside only\"\n}\nOut(OUTSIDE) {\ndefault:\n  title=\"Outside only\"\n}\n"
        "Both {\ndefault:\n  title=\"Both\"\n}\ncomment {\n}\n");
  // Plain is no class and is never listed. Mid derives from Base, so the restriction
  // "lib.zlb:base" keeps both and drops Other; the lower-case name shows that the match ignores
  // case.
  Write("lib.zlb",
        "Plain {\n}\nclass Base {\ndefault:\n  title=\"Base\"\n}\nclass Mid(Base) {\ndefault:\n  title=\"Mid\"\n}\n"
        "class Other {\ndefault:\n  title=\"Other\"\n}\n");
  Write("bad.zfr", "no fractal file");
  {
    // The document library writes this file, so the last block reads real fractal content, unlike
    // bad.zfr, whose text is not a fractal.
    auto fractal = CreateFractal<TPersistentFractal>();
    fractal->Resize(24, 18);
    fractal->SaveCopyToFile(FRoot + "/shot.zfr");
  }
  struct TCase {
    TFileTypeId Filter;
    const char* File;
    const char* Restriction;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {
      {fiParameters,
       "p.zpr",
       "",
       {"Bare|Bare|Parameter Set|||", "Blue sky|Sky|Parameter Set|Ann|March 5, 2004|A clear evening sky"}},
      {fiGradient,
       "g.zgr",
       "",
       {"Fade|Fade|Opacity Gradient|", "Plain|Plain|Color Gradient|",
        "Warm colors|Warm|Color/Opacity Gradient|Warm tones"}},
      {fiGradient, "Sunset.map", "", {"Sunset|Sunset|Color Gradient|Black start orange"}},
      {fiInside, "c.zcl", "", {"Both|Both|Coloring Algorithm|", "Inside only|In|Inside Coloring Algorithm|"}},
      {fiColoring,
       "c.zcl",
       "",
       {"Both|Both|Coloring Algorithm|", "Inside only|In|Inside Coloring Algorithm|",
        "Outside only|Out|Outside Coloring Algorithm|"}},
      {fiClass, "lib.zlb", "lib.zlb:base", {"Base|Base|Plug-In|", "Mid|Mid|Plug-In|"}},
      {fiClass, "lib.zlb", "", {"Base|Base|Plug-In|", "Mid|Mid|Plug-In|", "Other|Other|Plug-In|"}},
      {fiFractal, "bad.zfr", "", {}},
  };
  // Lives through all the cases, so the check at the end also proves that bad.zfr gives an empty
  // list without raising a message.
  TModalWatcher watcher;
  for (const TCase& c : cases) {
    TBrowseForm& form = Browse(&Kind(c.Filter), c.File, c.Restriction);
    EXPECT_EQ(form.ListFileName(), FRoot + "/" + c.File);
    EXPECT_EQ(Rows(form), c.Rows) << c.File << " " << c.Restriction;
    form.close();
  }
  TBrowseForm& fractal = Browse(&Kind(fiFractal), "shot.zfr");
  // A fractal file uses the same list style as a parameter file, with one row captioned by the
  // file name without its extension.
  EXPECT_EQ(fractal.ListStyle(), TBrowseListStyle::lsParameters);
  ASSERT_EQ(fractal.ListItems().Count(), 1);
  EXPECT_EQ(fractal.ListItems().Items(0).Caption(), "shot");
  EXPECT_EQ(fractal.ListItems().Items(0).SubItems().value(1), "Fractal");
  EXPECT_EQ(fractal.ListItems().Items(0).ImageIndex(), biParameters);
  EXPECT_TRUE(watcher.Texts.empty());
}

TEST_F(ItemList, AnEntryFileThatCannotBeReadShowsItsMessageOnce) {
  // The file must exist while the browser fills its tree, otherwise there would be no node to
  // select after the removal.
  const std::string file = Write("gone.zpr", "Sky {\n}\n");
  TBrowseForm& form = Browse(&Kind(TFileTypeId::fiParameters), "");
  QTreeWidgetItem* root = form.Tree().currentItem();
  ASSERT_EQ(root->childCount(), 1);
  // Removed by another program while the tree shows it.
  std::filesystem::remove(file);
  TModalWatcher watcher;
  form.Tree().setCurrentItem(root->child(0));
  // Exactly one text: selecting the node must not report the failure a second time, for instance
  // once for the tree and once for the list.
  ASSERT_EQ(watcher.Texts.size(), 1u);
  EXPECT_NE(watcher.Texts[0].find("Could not open '" + file + "'"), std::string::npos);
  // The style still follows the kind of file, so a failed read leaves an empty parameter list and
  // not the folder's rows.
  EXPECT_EQ(form.ListStyle(), TBrowseListStyle::lsParameters);
  EXPECT_EQ(form.ListItems().Count(), 0);
}

TEST_F(ItemList, FolderRowsShowSixtyFourBitSizesAndSortByThem) {
  QDir().mkpath(QString::fromStdString(FRoot + "/Sub"));
  Write("one.zpr", "x");
  Write("mid.zpr", std::string(1500000, ' '));
  Write("notes.txt", "");
  // Both sizes need more than 32 bits: 4LL << 30 is 4,294,967,296 bytes, which would wrap to 0,
  // and five.zpr would wrap to 1 GiB. The files are extended without writing data, so they take
  // hardly any disk space.
  for (const auto& [name, size] : {std::pair{"four.zpr", 4LL << 30}, std::pair{"five.zpr", 5LL << 30}})
    ASSERT_EQ(truncate(Write(name, "").c_str(), size), 0);  // sparse
  TBrowseForm& form = Browse(nullptr, "");
  EXPECT_EQ(form.ListStyle(), TBrowseListStyle::lsFolder);
  // The first click on a column that is not the sort column sorts ascending; the folder has no
  // size and stays ahead of the files.
  form.ListColumnClick(1);
  const std::vector<std::string> rows = Rows(form);
  ASSERT_EQ(rows.size(), 5u);
  // Cuts the last field, the modification date, which differs from run to run.
  const auto withoutDate = [](const std::string& row) { return row.substr(0, row.rfind('|')); };
  // Sizes round up to whole kilobytes: 1,500,000 / 1024 is about 1464.8 and shows as 1,465KB, and
  // a single byte as 1KB. There is no row for notes.txt although no filter is set.
  const std::vector<std::string> expected = {"Sub||Folder", "one.zpr|1KB|Parameter", "mid.zpr|1,465KB|Parameter",
                                             "four.zpr|4,194,304KB|Parameter", "five.zpr|5,242,880KB|Parameter"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(withoutDate(rows[i]), expected[i]);
  EXPECT_FALSE(form.ListItems().Items(1).SubItems().value(2).isEmpty());  // the date
  EXPECT_EQ(FormatKilobytes(0), "0KB");
  EXPECT_EQ(FormatKilobytes(1024), "1KB");
  EXPECT_EQ(FormatKilobytes(1025), "2KB");
}

TEST_F(ItemList, SortingByTheColumns) {
  QDir().mkpath(QString::fromStdString(FRoot + "/Sub"));
  QDir().mkpath(QString::fromStdString(FRoot + "/Alpha"));
  // With b recommended and c not recommended below, a.zfm stays unrated and belongs between them
  // when grouped, as does p.zpr, which is no formula file.
  for (const char* name : {"a.zfm", "b.zfm", "c.zfm"}) Write(name, "");
  FormulaRatings().UpdateRatings();
  FormulaRatings().SetRating(TFormulaRating::frRecommended, "b.zfm", {});
  FormulaRatings().SetRating(TFormulaRating::frNotRecommended, "c.zfm", {});
  Write("p.zpr", "Late {\nfractal:\n  created=\"May 1, 2020\"\n}\nNone {\n}\nEarly {\nfractal:\n"
                 "  created=\"May 1, 2001\"\n}\n");
  TBrowseForm& form = Browse(nullptr, "");
  form.Actions().GroupByRating->setChecked(false);
  // The list starts ascending by its first column, so a single click there already reverses it.
  // Folders and files each reverse, and the folders move to the end.
  form.ListColumnClick(0);
  EXPECT_FALSE(form.SortAscending());
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"p.zpr", "c.zfm", "b.zfm", "a.zfm", "Sub", "Alpha"}));
  EXPECT_EQ(form.ReportView().header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // Grouped, descending: not recommended first, recommended last among the files.
  form.Actions().GroupByRating->setChecked(true);
  // QAction::setChecked() does not emit triggered(), so the refresh is what makes the list take up
  // the new grouping here.
  form.Actions().Refresh->trigger();
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"c.zfm", "p.zpr", "a.zfm", "b.zfm", "Sub", "Alpha"}));

  // Clicked twice: ascending again, the focused caption still focused.
  static_cast<QAbstractItemView&>(form.List()).setCurrentIndex(form.ReportView().model()->index(1, 0));
  // Row 1 is p.zpr at this point. After the reversal it is row 4, so focus must follow the caption
  // and not stay on the row number.
  form.ListColumnClick(0);
  EXPECT_TRUE(form.SortAscending());
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"Alpha", "Sub", "b.zfm", "a.zfm", "p.zpr", "c.zfm"}));
  EXPECT_EQ(CurrentRow(form), 4);
  // Another column sorts ascending by it.
  form.ListColumnClick(2);
  EXPECT_TRUE(form.SortAscending());
  EXPECT_EQ(form.SortColumn(), 2);
  EXPECT_EQ(form.ReportView().header()->sortIndicatorSection(), 2);

  // A parameter list by date: undated entries first.
  form.SetLocation(FRoot + "/p.zpr");
  form.ListColumnClick(4);
  EXPECT_EQ(Captions(form), (std::vector<std::string>{"None", "Early", "Late"}));

  // The computer's volumes by type, total size and free space.
  FVolumes = {{"/", "System", biFixedDisk}, {FRoot + "/Sub", "Stick", biRemovableDisk},
              {FRoot + "/Alpha", "Disc", biCDROM}};
  // Fetches the new volumes. The two folders made above stand in for a stick and a disc, so no
  // such device is needed.
  form.Actions().Refresh->trigger();
  form.SetLocation("Computer");
  EXPECT_EQ(form.ListStyle(), TBrowseListStyle::lsComputer);
  // Ascending by the type text: "CD-ROM Disc", "Fixed Disk", "Removable Disk".
  form.ListColumnClick(1);
  EXPECT_EQ(Rows(form)[0], "Disc|CD-ROM Disc");
  // Compares just the first 18 characters, "System|Fixed Disk|", because the sizes behind them
  // depend on the machine.
  EXPECT_EQ(Rows(form)[1].substr(0, 18), "System|Fixed Disk|");
  EXPECT_EQ(Rows(form)[2], "Stick|Removable Disk");
  // Each column is clicked twice, first ascending and then descending, which puts the one volume
  // with sizes ahead of the two without.
  for (int column : {2, 3}) {
    form.ListColumnClick(column);
    form.ListColumnClick(column);
    EXPECT_EQ(Captions(form).front(), "System") << column;
  }
}

TEST_F(ItemList, ColumnWidthsAndSortBelongToTheStyle) {
  Write("p.zpr", "Sky {\n}\n");
  TBrowseForm& form = Browse(nullptr, "");
  QHeaderView& header = *form.ReportView().header();
  EXPECT_EQ(header.count(), 4);
  EXPECT_EQ(header.sectionSize(0), ScaleDpi(form, 200));
  header.resizeSection(0, ScaleDpi(form, 123));
  // The first click picks column 3 ascending and the second turns it to descending, so both column
  // and direction differ from the defaults and can be recognised later.
  form.ListColumnClick(3);
  form.ListColumnClick(3);
  form.SetLocation(FRoot + "/p.zpr");
  // The parameter style starts with its own six columns, default width and default sort; nothing
  // changed in the folder style may leak into it.
  EXPECT_EQ(header.count(), 6);
  EXPECT_EQ(header.sectionSize(0), ScaleDpi(form, 200));
  EXPECT_EQ(form.SortColumn(), 0);
  EXPECT_TRUE(form.SortAscending());
  form.SetLocation(FRoot);
  // The braced list is evaluated before the first pass, so Browse() has already run when either
  // window is checked. Both must show the width of 123 and the descending sort by column 3.
  for (TBrowseForm* shown : {&form, &Browse(nullptr, "")}) {
    EXPECT_EQ(shown->ReportView().header()->sectionSize(0), ScaleDpi(form, 123));
    EXPECT_EQ(shown->SortColumn(), 3);
    EXPECT_FALSE(shown->SortAscending());
    EXPECT_EQ(shown->ReportView().header()->sortIndicatorSection(), 3);
    EXPECT_EQ(shown->ReportView().header()->sortIndicatorOrder(), Qt::DescendingOrder);
  }
}

TEST_F(ItemList, TypeAheadAndSelectingRows) {
  for (const char* name : {"zeta.zpr", "Mint.zpr", "mast.zpr", "alpha.zpr"}) Write(name, "");
  TBrowseForm& form = Browse(nullptr, "");
  form.ListColumnClick(0);  // descending: zeta, Mint, mast, alpha
  auto& view = static_cast<QAbstractItemView&>(form.List());
  // The caption is found regardless of case and puts the focus on row 0, where the searches below
  // begin.
  ASSERT_TRUE(form.SelectItemByCaption("ZETA.zpr"));
  view.keyboardSearch("m");
  EXPECT_EQ(CurrentRow(form), 1);
  // Typed within the keyboard interval, so it extends the search to "ma": Mint on row 1 no longer
  // matches and mast on row 2 does.
  view.keyboardSearch("a");
  EXPECT_EQ(CurrentRow(form), 2);
  // A new search begins after the focused row and wraps at the end.
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  view.keyboardSearch("Z");
  EXPECT_EQ(CurrentRow(form), 0);
  // Searching from row 1 without wrapping misses zeta on row 0. The next call starts at 4, one
  // past the last row, which is allowed and wraps to 0.
  EXPECT_EQ(FindCaptionPrefix(form.ListItems(), "ZE", 1, false), -1);
  EXPECT_EQ(FindCaptionPrefix(form.ListItems(), "ZE", 4, true), 0);

  // Entries by identifier, through a queued call.
  Write("p.zpr", "One {\n}\nSky {\n}\nTwo {\n}\n");
  Write("q.zpr", "");
  // The files were written after the browser was filled, so it has to read the folder again before
  // going to p.zpr.
  form.Actions().Refresh->trigger();
  form.SetLocation(FRoot + "/p.zpr");
  form.SetEntry("sky");
  // Until the queued selection runs, Entry() returns the requested name as it was given, while the
  // focus has not moved yet.
  EXPECT_EQ(form.Entry(), "sky");
  EXPECT_NE(CurrentRow(form), 1);
  QApplication::processEvents();
  EXPECT_EQ(CurrentRow(form), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
  // An unknown entry leaves the focus on row 1, so Entry() falls back to that row and returns
  // "Sky", not the earlier "sky".
  form.SetEntry("nowhere");
  // The focused row's entry, as its file spells it.
  EXPECT_EQ(form.Entry(), "Sky");
  EXPECT_TRUE(form.SelectItemByIdentifier("TWO"));
  EXPECT_EQ(CurrentRow(form), 2);
  // A queued row the list no longer has is ignored.
  form.SetEntry("One");
  // The selection of One is still queued when the location changes to a file without entries, so
  // it arrives at an empty list.
  form.SetLocation(FRoot + "/q.zpr");
  QApplication::processEvents();
  EXPECT_EQ(form.ListItems().Count(), 0);

  // Both views show the rows; switching views fills the list again.
  Write("new.zpr", "");
  form.SetLocation(FRoot);
  // Written after the folder's list was filled, so a count of 8 (four files from the start, then
  // p, q, new and newer) proves that switching the view reads the folder again.
  Write("newer.zpr", "");
  form.SetViewStyle(form.ViewStyle() == TBrowseViewStyle::bvReport ? TBrowseViewStyle::bvThumbnails
                                                                   : TBrowseViewStyle::bvReport);
  EXPECT_EQ(form.ListItems().Count(), 8);
  EXPECT_EQ(form.ThumbnailView().model()->rowCount(), 8);
  EXPECT_EQ(form.ReportView().model()->rowCount(), 8);
}

TEST(ItemListTexts, GradientTypesAndPaletteComments) {
  EXPECT_STREQ(GradientTypeText(true, false), "Color Gradient");
  EXPECT_STREQ(GradientTypeText(true, true), "Color/Opacity Gradient");
  EXPECT_STREQ(GradientTypeText(false, true), "Opacity Gradient");
  // Leading numbers and blanks are stripped from each line whatever the count of numbers. "345"
  // leaves nothing, and the remaining "a b" and "c" are joined by one space.
  EXPECT_EQ(PaletteComments("\t12 a b  \r\n345\r\n 0 0 0  c\n"), "a b c");
}

}  // namespace
}  // namespace zt::test
