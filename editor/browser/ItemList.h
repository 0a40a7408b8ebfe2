#pragma once
// The browser's item list: the order its rows sort in, the type-ahead search over their captions, and the texts of
// sizes, file dates, gradient types and palette comments that its columns show. The browser window fills the store
// for the selected tree node (TBrowseForm::FillList, ItemList.cpp) and sorts it by these rules.
//
// Main thread only.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/browser/BrowseListItems.h"

namespace zt {

class TEntryFile;

// An entry file opened through the file manager, locked while read; released on every path.
class TLockedEntryFile {
 public:
  explicit TLockedEntryFile(TEntryFile& file);
  ~TLockedEntryFile();
  TLockedEntryFile(const TLockedEntryFile&) = delete;
  TLockedEntryFile& operator=(const TLockedEntryFile&) = delete;
  TEntryFile& File() { return FFile; }

 private:
  TEntryFile& FFile;
};

// How a list sorts: by a column of its style, in a direction, optionally in rating groups.
struct TListOrder {
  TBrowseListStyle Style = TBrowseListStyle::lsNone;
  int Column = 0;
  bool Ascending = true;
  bool GroupByRating = false;
};

// < 0, 0 or > 0 as Item1 sorts before, with or after Item2: in a folder list subfolders first; then, grouping by
// rating, recommended before unmarked before not recommended; then by the column (texts without regard to case in
// the user's locale, sizes, dates and times as numbers). Descending reverses the whole result, so that subfolders
// come last and not recommended items first.
int CompareListItems(const TListOrder& order, const TVirtualListItem& item1, const TVirtualListItem& item2);

// The first row from Start on whose caption begins with Text, ignoring case. Past the last row the search goes on
// at row 0 when Wrap allows (a Start past the end too), and it ends where it began. -1 when none.
int FindCaptionPrefix(const TVirtualListItems& items, const QString& text, int start, bool wrap);

// Bytes as whole kilobytes, rounded up, thousands grouped by ",": "1KB", "1,465KB".
std::string FormatKilobytes(std::uint64_t bytes);
// A file time (seconds since 1970) as the locale's short date and time.
QString FormatFileDate(double seconds);
// The type of a gradient entry by the sections it has: "Color Gradient", "Color/Opacity Gradient" or "Opacity
// Gradient".
const char* GradientTypeText(bool color, bool opacity);
// The bytes of a file; raises the file stream's error when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// A palette file's text as its comment: every line without its leading tabs, blanks and digits; the rests that
// remain, without trailing blanks, joined by one blank.
std::string PaletteComments(std::string_view text);

}  // namespace zt
