/*
 * Fills the browser's list from the selected tree node and handles its sorting, searching and
 * selecting. FillList picks a style from the node's picture and lets one filler add rows for
 * volumes, a folder's files or a file's entries; the rows are then sorted and their count is given
 * to the model. The order of the sub-items is shared knowledge: sorting, selecting and previewing
 * read them by position. Entry files are visited under a lock that a guard object gives back.
 * Selection goes by row number, so whatever reorders the rows has to find the focused item again.
 */
#include "editor/browser/ItemList.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "controls/MessageDialogs.h"
#include "controls/UIUtilities.h"
#include "document/FractalFile.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseRatings.h"
#include "editor/browser/BrowseStatus.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/FolderTree.h"
#include "editor/formulaeditor/ClassRestriction.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// A difference cast to int would turn 0.4 into 0 and could overflow for sizes of many gigabytes.
int CompareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

int CompareTexts(const QString& a, const QString& b) { return CompareNodeKeys(a, b); }

// Rows may have fewer sub-items than the list has columns, such as a drive whose size was not
// read. The missing ones compare and show as empty.
QString SubItem(const TVirtualListItem& item, int index) {
  return index < item.SubItems().size() ? item.SubItems()[index] : QString();
}

bool ItemListIsEntryStyle(TBrowseListStyle style) {
  return style == TBrowseListStyle::lsParameters || style == TBrowseListStyle::lsGradient ||
         style == TBrowseListStyle::lsFormula;
}

// The kind's name as the Type column shows it; kinds without a name of their own go by their generic kind's.
QString KindCaption(const TFileType& kind) {
  const std::string& caption = kind.Caption().empty() ? kind.MostGenericType().Caption() : kind.Caption();
  return QString::fromStdString(caption);
}

// Visits every entry of an entry file (with all bodies loaded at once for LoadBodies) while it is locked, the store
// made room for them first.
void ForEachEntry(TVirtualListItems& items, const std::string& fileName, bool loadBodies,
                  const std::function<void(TEntryData& entry)>& visit) {
  TFileManager& manager = FileManager();
  TLockedEntryFile opened(loadBodies ? manager.LoadEntryFile(fileName, TEntryFileMode::efOpenExisting)
                                     : manager.OpenEntryFile(fileName, TEntryFileMode::efOpenExisting));
  TEntryFile& file = opened.File();
  // The count is an upper bound, since a visitor may add no row for an entry.
  items.SetCapacity(file.Count());
  // The reference is good only during the visit, as the file is unlocked and released when the
  // loop ends, also when a visitor throws.
  for (std::int32_t i = 0; i < file.Count(); ++i) visit(file.GetEntryData(i));
}

}  // namespace

// Returns the bytes as they are in the file; a caller that shows them as UTF-8 has to convert
// them, as the palette preview does.
std::string ReadWholeFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  // Read may deliver less than the size asked for, and the text is cut to what came, so that no
  // zero bytes are left at its end.
  text.resize(static_cast<std::size_t>(stream.Read(text.data(), static_cast<std::int64_t>(text.size()))));
  return text;
}

// Takes over a reference that the file manager has already counted: the constructor adds none, and
// the destructor gives it back.
TLockedEntryFile::TLockedEntryFile(TEntryFile& file) : FFile(file) { FFile.Lock(); }

TLockedEntryFile::~TLockedEntryFile() {
  // The lock goes first, because the file may not be touched any more once the reference is
  // released.
  FFile.Unlock();
  FFile.Release();
}

// The tests run from coarse to fine: folders before files, then the rating groups, then the
// column. A later test counts only when the earlier ones find the rows equal.
int CompareListItems(const TListOrder& order, const TVirtualListItem& item1, const TVirtualListItem& item2) {
  int compare = 0;
  if (order.Style == TBrowseListStyle::lsFolder) {
    const bool folder1 = item1.ImageIndex() == biFolder;
    const bool folder2 = item2.ImageIndex() == biFolder;
    if (folder1 != folder2) compare = folder1 ? -1 : 1;
  }
  if (compare == 0 && order.GroupByRating)
    compare = RatingRank(item1.OverlayIndex()) - RatingRank(item2.OverlayIndex());
  if (compare == 0) {
    const int column = order.Column;
    switch (order.Style) {
      case TBrowseListStyle::lsComputer:
        // The first column compares the mount path kept in Data, not the name shown. The sizes
        // compare as numbers.
        if (column == 0)
          compare = CompareTexts(QString::fromStdString(item1.Data()), QString::fromStdString(item2.Data()));
        else if (column == 2)
          compare = CompareNumbers(item1.Float1(), item2.Float1());
        else if (column == 3)
          compare = CompareNumbers(item1.Float2(), item2.Float2());
        else
          compare = CompareTexts(SubItem(item1, 0), SubItem(item2, 0));
        break;
      case TBrowseListStyle::lsFolder:
        // Size and date use the numbers behind the texts, because as text "10KB" would sort before
        // "9KB".
        if (column == 1)
          compare = CompareNumbers(item1.Float1(), item2.Float1());
        else if (column == 2)
          compare = CompareTexts(SubItem(item1, 1), SubItem(item2, 1));
        else if (column == 3)
          compare = CompareNumbers(item1.Float2(), item2.Float2());
        else
          compare = CompareTexts(item1.Caption(), item2.Caption());
        break;
      default:
        // Column n shows sub-item n - 1. Column 4 of a parameter list is the creation date, whose
        // text does not sort by time, so the number in Float1 is used.
        if (order.Style == TBrowseListStyle::lsParameters && column == 4)
          compare = CompareNumbers(item1.Float1(), item2.Float1());
        else if (column == 0)
          compare = CompareTexts(item1.Caption(), item2.Caption());
        else
          compare = CompareTexts(SubItem(item1, column - 1), SubItem(item2, column - 1));
        break;
    }
  }
  // The whole result is turned round, not just the column's part: in descending order the folders
  // come after the files and the rating groups are reversed too.
  return order.Ascending ? compare : -compare;
}

// The start row is tested too. With 5 rows, start 3 and wrapping, the order is 3, 4, 0, 1, 2, and
// then the search gives up. A start outside the list means row 0 when wrapping and no result
// otherwise. An empty text matches the start row.
int FindCaptionPrefix(const TVirtualListItems& items, const QString& text, int start, bool wrap) {
  const int count = items.Count();
  if (count == 0) return -1;
  if (start < 0 || start >= count) {
    if (!wrap) return -1;
    start = 0;
  }
  int row = start;
  do {
    if (items.Items(row).Caption().startsWith(text, Qt::CaseInsensitive)) return row;
    if (++row >= count) {
      if (!wrap) return -1;
      row = 0;
    }
  } while (row != start);
  return -1;
}

std::string FormatKilobytes(std::uint64_t bytes) {
  // Rounded up, so that a file of 1 byte shows 1KB and one of 1025 bytes 2KB, while an empty file
  // shows 0KB. Adding 1023 before the division could overflow; this form cannot.
  const std::string digits = std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: for 1234567 before index 1, with
    // 6 left, and index 4, with 3 left, which gives 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + "KB";
}

QString FormatFileDate(double seconds) {
  // Seconds since the epoch, shown in local time. The fraction is kept down to the millisecond.
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000));
  return QLocale().toString(time, QLocale::ShortFormat);
}

const char* GradientTypeText(bool color, bool opacity) {
  // Color is tested first, so an entry with neither part also goes by the opacity text.
  if (!color) return "Opacity Gradient";
  return opacity ? "Color/Opacity Gradient" : "Color Gradient";
}

std::string PaletteComments(std::string_view text) {
  std::string comments;
  std::size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line. A "\r\n" pair therefore gives an extra empty line, which the
    // test below drops.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Skips the color numbers at the start of a line: "0 0 0 black" leaves "black", and a line of
    // numbers alone adds nothing. Digits at the start of a comment are lost as well.
    const std::size_t first = line.find_first_not_of("\t 0123456789");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    // The first character left is not a blank, so the search finds something and the line cannot
    // become empty.
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    if (!comments.empty()) comments += ' ';
    comments += line;
  }
  return comments;
}

// ---- the window's list ----

void TBrowseForm::FillList(QTreeWidgetItem* node) {
  // No node means the root of the tree. The tree may be empty, so the node can still be null
  // afterwards, and the tests below allow for that.
  if (node == nullptr) node = FTree->topLevelItem(0);
  const TBusyCursor busy;
  const int image = NodeImage(node);
  TBrowseListStyle style = TBrowseListStyle::lsFolder;
  if (node != nullptr && node == FMyComputerNode)
    style = TBrowseListStyle::lsComputer;
  else if (image == biFractal || image == biParameters)
    style = TBrowseListStyle::lsParameters;
  else if (image == biGradient)
    style = TBrowseListStyle::lsGradient;
  else if (IsCodeFileImage(image))
    style = TBrowseListStyle::lsFormula;
  if (ItemListIsEntryStyle(style)) {
    // The node's path ends in a delimiter, which is cut off to get the file's name. The empty name
    // in the other styles tells OpenEntries that no file is listed.
    FListFileName = NodePath(node);
    while (FListFileName.size() > 1 && FListFileName.back() == kPathDelimiter) FListFileName.pop_back();
    const TFileType& palette = FileTypeList().FileTypes(TFileTypeId::fiMapPalette);
    // A palette reaches the gradient style by the same picture as a gradient file, so its kind is
    // told by the extension. FillGradientEntries branches on it.
    FListType = palette.HasExtension(std::filesystem::path(FListFileName).extension().string())
                    ? &palette
                    : ImageFileType(image);
  } else {
    FListType = nullptr;
    FListFileName.clear();
  }
  List().setUpdatesEnabled(false);
  // The model is told first that there are no rows, so that the views do not ask for items that
  // Clear has removed.
  FListModel->SetRowCount(0);
  FListItems->Clear();
  SetListStyle(style);
  std::string error;
  try {
    switch (style) {
      case TBrowseListStyle::lsComputer:
        FillComputer();
        break;
      case TBrowseListStyle::lsParameters:
        FillParameterEntries();
        break;
      case TBrowseListStyle::lsGradient:
        FillGradientEntries();
        break;
      case TBrowseListStyle::lsFormula:
        FillFormulaEntries(node);
        break;
      default:
        if (node != nullptr) FillFolder(node);
        break;
    }
  } catch (const std::exception& e) {
    // The rows read so far stay.
    error = e.what();
  }
  // Runs after a failed read as well, so the rows that were read are sorted and shown like a full
  // list.
  FListItems->Sort();
  FListModel->SetRowCount(FListItems->Count());
  FThumbnailView->scrollToTop();
  FReportView->scrollToTop();
  FListTreeNode = node;
  UpdateEditCommands(false, nullptr);
  MarkCutListItems();
  List().setUpdatesEnabled(true);
  UpdateStatus();
  RestartThumbnails();
  // Shown last, because the dialog handles events while it is open, and the list must be complete
  // and painting again by then.
  if (!error.empty()) AdvMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void TBrowseForm::FillComputer() {
  for (int i = 0; i < FMyComputerNode->childCount(); ++i) {
    const QTreeWidgetItem* drive = FMyComputerNode->child(i);
    if (drive->text(0).isEmpty()) continue;
    const int image = NodeImage(drive);
    TVirtualListItem& item = FListItems->Add(nullptr);
    item.SetCaption(drive->text(0));
    item.SetData(drive->data(0, brPath).toString().toStdString());
    item.SetImageIndex(image);
    item.SubItems() << (image == biRemovableDisk ? "Removable Disk" : image == biCDROM ? "CD-ROM Disc" : "Fixed Disk");
    struct statvfs volume {};
    // Only fixed disks are asked for their size. The others, and disks that do not answer, keep
    // the one sub-item with their type.
    if (image != biFixedDisk || statvfs(item.Data().c_str(), &volume) != 0) continue;
    // The counts are in units of f_frsize, not f_bsize. They are made double before the
    // multiplication, which could overflow where the block counts are 32 bits wide. The free size
    // uses f_bavail, the space open to ordinary users, which can be less than all free blocks.
    const double total = static_cast<double>(volume.f_blocks) * static_cast<double>(volume.f_frsize);
    const double free = static_cast<double>(volume.f_bavail) * static_cast<double>(volume.f_frsize);
    item.SetFloat1(total);
    item.SetFloat2(free);
    item.SubItems() << QString::fromStdString(FormatSize(total)) << QString::fromStdString(FormatSize(free));
  }
}

void TBrowseForm::FillFolder(QTreeWidgetItem* node) {
  namespace fs = std::filesystem;
  const std::string folder = NodePath(node);
  if (folder.empty() || folder[0] != kPathDelimiter) return;
  std::error_code error;
  for (fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Sizes and times of what a link names; 64-bit sizes.
    struct stat status {};
    // Fails for a broken link or a file that was just deleted, and such an entry gets no row.
    if (stat(it->path().c_str(), &status) != 0) continue;
    const double modified = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
    if (S_ISDIR(status.st_mode)) {
      TVirtualListItem& item = FListItems->Add(nullptr);
      item.SetCaption(QString::fromStdString(name));
      item.SetImageIndex(biFolder);
      item.SetFloat2(modified);
      // The empty text stands in for the size, so that type and date stay in their columns.
      item.SubItems() << QString() << "Folder" << FormatFileDate(modified);
      continue;
    }
    if (!S_ISREG(status.st_mode)) continue;
    // The same test as in the tree, so the list and the tree show the same files under a filter.
    const TFileType* kind = ShownFileKind(name, FVisibleFiles);
    if (kind == nullptr) continue;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    TVirtualListItem& item = FListItems->Add(kind);
    item.SetCaption(QString::fromStdString(name));
    item.SetImageIndex(FileTypeImage(kind));
    item.SetOverlayIndex(FileOverlay(name));
    item.SetFloat1(static_cast<double>(size));
    item.SetFloat2(modified);
    item.SubItems() << QString::fromStdString(FormatKilobytes(size)) << KindCaption(*kind) << FormatFileDate(modified);
  }
}

// The identifier must stay the first sub-item, since preview, opening and FindIdentifierRow look
// there. Parameter rows go on with kind, author, date and comments; the others have kind and
// comments, and a rating mark.
void TBrowseForm::AddEntryItem(TEntryData& entry, const TFileType* kind, int image, const std::string& fileName) {
  TVirtualListItem& item = FListItems->Add(kind);
  item.SetCaption(QString::fromStdString(entry.Title()));
  item.SetImageIndex(image);
  item.SubItems() << QString::fromStdString(entry.Identifier()) << QString::fromStdString(kind->EntryCaption());
  if (image == biParameters) {
    // Parameter sets and fractal files: author and creation date.
    const double created = entry.Created();
    // The number sorts the date column. A date of 0 or less counts as unknown and leaves the text
    // empty, but the sub-item is still added so that the comments keep their column.
    item.SetFloat1(created);
    item.SubItems() << QString::fromStdString(entry.Author())
                    << (created > 0 ? QString::fromStdString(DateToLongText(created)) : QString());
  } else {
    item.SetOverlayIndex(RatingOverlay(FormulaRatings().GetRating(fileName, entry.Identifier(), entry.Rating())));
  }
  item.SubItems() << QString::fromStdString(CollapseWhitespace(entry.Comments()));
}

void TBrowseForm::FillParameterEntries() {
  if (FListType->Id() == TFileTypeId::fiFractal) {
    // Not a fractal file: no row, and nothing to say.
    const std::unique_ptr<TEntryReader> entries = ReadFractalFileEntry(FListFileName);
    if (entries != nullptr && entries->Count() > 0) AddEntryItem(entries->GetEntryData(0), FListType, biParameters, {});
    return;
  }
  ForEachEntry(*FListItems, FListFileName, false, [this](TEntryData& entry) {
    // Comments, and entries with a colon in their identifier, such as "a:b", get no row.
    if (!entry.IsComment() && entry.Identifier().find(':') == std::string::npos)
      AddEntryItem(entry, FListType, biParameters, {});
  });
}

void TBrowseForm::FillGradientEntries() {
  if (FListType->Id() == TFileTypeId::fiMapPalette) {
    // A palette file has no entries, so it becomes one row named after the file: "dir/sky.map"
    // gives "sky", as both caption and identifier.
    const QString caption = QString::fromStdString(std::filesystem::path(FListFileName).stem().string());
    TVirtualListItem& item = FListItems->Add(FListType);
    item.SetCaption(caption);
    item.SetImageIndex(biGradient);
    item.SubItems() << caption << GradientTypeText(true, false)
                    << QString::fromStdString(PaletteComments(ReadWholeFile(FListFileName)));
    return;
  }
  ForEachEntry(*FListItems, FListFileName, false, [this](TEntryData& entry) {
    if (entry.IsComment()) return;
    // The identifier is the caption until a title setting is found in the body.
    QString caption = QString::fromStdString(entry.Identifier());
    bool color = false;
    bool opacity = false;
    TParReader reader(*TEntryStream::Create(entry));
    // Reads setting after setting, and a section label when there is no setting. The loop ends
    // when neither is found. The labels met on the way tell whether the gradient has color,
    // opacity or both.
    for (;;) {
      const std::string name = reader.ReadSetting();
      if (!name.empty()) {
        if (name == "title") caption = QString::fromStdString(reader.ReadString());
        continue;
      }
      const std::string label = reader.ReadLabel();
      if (label.empty()) break;
      if (label == "gradient") color = true;
      if (label == "alpha" || label == "opacity") opacity = true;
    }
    TVirtualListItem& item = FListItems->Add(FListType);
    item.SetCaption(caption);
    item.SetImageIndex(biGradient);
    item.SubItems() << QString::fromStdString(entry.Identifier()) << GradientTypeText(color, opacity)
                    << QString::fromStdString(CollapseWhitespace(entry.Comments()));
  });
}

void TBrowseForm::FillFormulaEntries(QTreeWidgetItem* node) {
  const TFileTypeId list = FListType->Id();
  // Without a filter, a kind is used that is neither inside nor outside, so the test below hides
  // nothing.
  const TFileTypeId filter = FVisibleFiles != nullptr ? FVisibleFiles->Id() : TFileTypeId::fiFractal;
  const std::string fileName = std::filesystem::path(FListFileName).filename().string();
  const int image = NodeImage(node);
  ForEachEntry(*FListItems, FListFileName, true, [&](TEntryData& entry) {
    const TFileType* kind = FListType;
    // Classes are listed only from class files and only when they meet the restriction; in turn, a
    // class file lists nothing but classes.
    if (entry.Kind() == TEntryKind::ekClass) {
      if (list != TFileTypeId::fiClass || !ClassMatchesRestriction(entry, FListFileName, FRestriction)) return;
    } else {
      if (list == TFileTypeId::fiClass || entry.IsComment()) return;
      if (list == TFileTypeId::fiColoring) {
        // The option names the side. An entry with another option, or none, keeps the general
        // coloring kind and is shown under either filter.
        if (SameTextAscii(entry.Option(), "outside")) kind = &FileTypeList().FileTypes(TFileTypeId::fiOutside);
        if (SameTextAscii(entry.Option(), "inside")) kind = &FileTypeList().FileTypes(TFileTypeId::fiInside);
        if ((filter == TFileTypeId::fiInside && kind->Id() == TFileTypeId::fiOutside) ||
            (filter == TFileTypeId::fiOutside && kind->Id() == TFileTypeId::fiInside))
          return;
      }
    }
    AddEntryItem(entry, kind, image, fileName);
  });
}

void TBrowseForm::SortList() {
  FListItems->Sort();
  // The number of rows is unchanged, so the model only has to announce new contents. Selection and
  // focus stay at their row numbers, which may now hold other items.
  FListModel->RowsChanged();
}

void TBrowseForm::ListColumnClick(int column) {
  QItemSelectionModel& selection = *FThumbnailView->selectionModel();
  const QModelIndex focused = selection.currentIndex();
  // Taken before the sort, since the focused row number may hold a different item afterwards.
  const QString caption =
      focused.isValid() && focused.row() < FListItems->Count() ? FListItems->Items(focused.row()).Caption() : QString();
  ToggleSortColumn(column, FSortColumn, FSortAscending);
  SortList();
  UpdateSortFeedback();
  if (focused.isValid()) {
    // The old selection points to rows and not to items, so it is dropped, and the item that had
    // the focus is found by its caption. Of several equal captions the first is taken.
    selection.clearSelection();
    SelectItemByCaption(caption);
  }
}

void TBrowseForm::UpdateSortFeedback() {
  if (FListStyle == TBrowseListStyle::lsNone) return;
  FReportView->SetSortFeedback(FSortColumn, SortOrder(FSortAscending));
}

void TBrowseForm::ListKeyboardSearch(const QString& text) {
  QItemSelectionModel& selection = *FThumbnailView->selectionModel();
  const int current = selection.currentIndex().isValid() ? selection.currentIndex().row() : -1;
  // Keys typed in quick succession make one text, searched from the row it found so far; a new text begins after
  // the focused row.
  int start = current;
  // restart() gives the time since the last key and begins the next interval in one step, so every
  // further key extends the time. It is called only on a timer that has run before; a new text
  // starts the timer below.
  if (text.isEmpty() || !FTypeAheadTime.isValid() || FTypeAheadTime.restart() > QApplication::keyboardInputInterval()) {
    FTypeAheadText = text;
    // One past the focused row, so that typing the same letter again after a pause goes on to the
    // next match. Past the last row, FindCaptionPrefix wraps to the first. A longer text starts at
    // the current row, which may still match.
    start = current + 1;
    FTypeAheadTime.start();
  } else {
    FTypeAheadText += text;
  }
  if (FTypeAheadText.isEmpty()) return;
  // Without a focused row the start can be -1, which is raised to the first row.
  const int row = FindCaptionPrefix(*FListItems, FTypeAheadText, std::max(start, 0), true);
  if (row >= 0) FocusListRow(row, true);
}

void TBrowseForm::FocusListRow(int row, bool scroll) {
  QItemSelectionModel& selection = *FThumbnailView->selectionModel();
  const QModelIndex index = FListModel->index(row, 0);
  // Making another row current also fires currentChanged, and through ListFocusChanged the preview
  // follows without a further call.
  selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (scroll) static_cast<QAbstractItemView&>(List()).scrollTo(index);
}

bool TBrowseForm::SelectItemByCaption(const QString& text) {
  for (int row = 0; row < FListItems->Count(); ++row)
    if (FListItems->Items(row).Caption().compare(text, Qt::CaseInsensitive) == 0) {
      FocusListRow(row, true);
      return true;
    }
  return false;
}

int TBrowseForm::FindIdentifierRow(const std::string& identifier) const {
  // In the other styles the first sub-item is a size or a disk type and could match an identifier
  // by chance.
  if (!ItemListIsEntryStyle(FListStyle)) return -1;
  const QString text = QString::fromStdString(identifier);
  for (int row = 0; row < FListItems->Count(); ++row)
    if (SubItem(FListItems->Items(row), 0).compare(text, Qt::CaseInsensitive) == 0) return row;
  return -1;
}

// Does not scroll, unlike the selection by caption; the result tells whether the identifier was
// found.
bool TBrowseForm::SelectItemByIdentifier(const std::string& identifier) {
  const int row = FindIdentifierRow(identifier);
  if (row >= 0) FocusListRow(row, false);
  return row >= 0;
}

void TBrowseForm::SetEntry(const std::string& value) {
  // FEntry changes at once, but the row is selected later through a posted message. An identifier
  // that is not in the list changes nothing.
  if (value == FEntry) return;
  const int row = FindIdentifierRow(value);
  if (row < 0) return;
  FEntry = value;
  PostFormMessage(*this, [this, row] { SelectListItem(row); });
}

void TBrowseForm::SelectListItem(int index) {
  // The row comes from a posted message, and the list may have become shorter in the meantime.
  if (index < 0 || index >= FListItems->Count()) return;
  List().setFocus();
  FThumbnailView->selectionModel()->clearSelection();
  FocusListRow(index, true);
}

}  // namespace zt
