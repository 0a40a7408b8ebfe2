#pragma once
// The item store behind the browser's list: one row per drive, folder, file or entry, owned by the store, which
// the list view asks for each row it shows.
//
// Main thread only.

#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"

namespace zt {

// What the list shows: nothing, the drives, a folder, or the entries of a parameter, gradient or formula-type file.
enum class TBrowseListStyle { lsNone, lsComputer, lsFolder, lsParameters, lsGradient, lsFormula };

class TVirtualListItem {
 public:
  explicit TVirtualListItem(const TFileType* itemType) : FItemType(itemType) {}

  // The first column: name or title.
  const QString& Caption() const { return FCaption; }
  void SetCaption(QString value) { FCaption = std::move(value); }
  // The drive of a drive row.
  const std::string& Data() const { return FData; }
  void SetData(std::string value) { FData = std::move(value); }
  // The kind of the file or entry; nullptr for drives and folders.
  const TFileType* ItemType() const { return FItemType; }
  // Sort values: size or creation date; free space or modification time.
  double Float1() const { return FFloat1; }
  void SetFloat1(double value) { FFloat1 = value; }
  double Float2() const { return FFloat2; }
  void SetFloat2(double value) { FFloat2 = value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }
  // The rating mark: 0 recommended, 1 not recommended, -1 none.
  int OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int value) { FOverlayIndex = value; }
  // The thumbnail slot of the row's preview (from kBrowseImageCount on); -1 while it has none.
  int ThumbnailIndex() const { return FThumbnailIndex; }
  void SetThumbnailIndex(int value) { FThumbnailIndex = value; }
  // The item is on the clipboard to be moved: drawn ghosted.
  bool Cut() const { return FCut; }
  void SetCut(bool value) { FCut = value; }
  // The texts of the further columns.
  QStringList& SubItems() { return FSubItems; }
  const QStringList& SubItems() const { return FSubItems; }

 private:
  QString FCaption;
  std::string FData;
  const TFileType* FItemType;
  double FFloat1 = 0;
  double FFloat2 = 0;
  int FImageIndex = -1;
  int FOverlayIndex = -1;
  int FThumbnailIndex = -1;
  bool FCut = false;
  QStringList FSubItems;
};

// < 0, 0 or > 0 as Item1 sorts before, with or after Item2.
using TVirtualListCompareEvent = std::function<int(const TVirtualListItem& item1, const TVirtualListItem& item2)>;

class TVirtualListItems {
 public:
  int Count() const { return static_cast<int>(FList.size()); }
  TVirtualListItem& Items(int index) const { return *FList.at(static_cast<std::size_t>(index)); }
  // A new item of the kind at the end.
  TVirtualListItem& Add(const TFileType* itemType) {
    return *FList.emplace_back(std::make_unique<TVirtualListItem>(itemType));
  }
  void Clear() { FList.clear(); }
  // Room for that many items, reserved before large fills.
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  void SetCapacity(int value) { FList.reserve(static_cast<std::size_t>(std::max(value, 0))); }
  // Orders the items by OnCompare (nothing without it); equal items may end in any order.
  void Sort() {
    if (!OnCompare || FList.empty()) return;
    std::sort(FList.begin(), FList.end(), [this](const auto& a, const auto& b) { return OnCompare(*a, *b) < 0; });
  }

  TVirtualListCompareEvent OnCompare;

 private:
  std::vector<std::unique_ptr<TVirtualListItem>> FList;
};

}  // namespace zt
