/*
 * Turns stored formula ratings into the marks drawn in the tree and the list, and writes the
 * ratings chosen in the popup menu. SetRating works on the tree node or on the selected rows,
 * depending on where the popup was opened. In both cases the rating is stored before the mark
 * changes, so a failed write leaves that item's old mark.
 */
#include "editor/browser/BrowseRatings.h"

#include <QAbstractItemView>
#include <QTreeWidget>
#include <filesystem>

#include "controls/MessageDialogs.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"

namespace zt {

int RatingOverlay(TFormulaRating rating) {
  switch (rating) {
    case TFormulaRating::frRecommended:
      return 0;
    case TFormulaRating::frNotRecommended:
      return 1;
    case TFormulaRating::frAverage:
    case TFormulaRating::frUnrated:
      break;
  }
  return -1;
}

int RatingRank(int overlay) { return overlay == 0 ? 0 : overlay == 1 ? 2 : 1; }

bool IsRatedKind(const TFileType* kind) { return IsCodeFileImage(FileTypeImage(kind)); }

int TBrowseForm::FileOverlay(const std::string& name) const {
  // Kinds that carry no ratings are given no mark without a lookup.
  if (!IsRatedKind(FileTypeList().Find(std::filesystem::path(name).extension().string()))) return -1;
  return RatingOverlay(FormulaRatings().GetRating(name, {}, TFormulaRating::frUnrated));
}

void TBrowseForm::SetRating(TFormulaRating rating) {
  try {
    if (FPopupFromTree) {
      // Without a popup node the selected one is rated.
      QTreeWidgetItem* node = FPopupTreeNode != nullptr ? FPopupTreeNode : SelectedNode();
      if (node == nullptr) return;
      FormulaRatings().SetRating(rating, node->text(0).toStdString(), {});
      node->setData(0, brOverlay, RatingOverlay(rating));
      FUpdateNode = SelectedNode();
      UpdateList();
      return;
    }
    const std::string fileName = std::filesystem::path(FLocation).filename().string();
    for (int row : SelectedRows()) {
      TVirtualListItem& item = FListItems->Items(row);
      // In a folder each row is a file, rated under its caption with an empty entry name.
      // Otherwise the rows are entries of the current file, rated under the file name and the
      // first subitem.
      if (FListStyle == TBrowseListStyle::lsFolder)
        FormulaRatings().SetRating(rating, item.Caption().toStdString(), {});
      else
        FormulaRatings().SetRating(rating, fileName,
                                   item.SubItems().isEmpty() ? std::string() : item.SubItems()[0].toStdString());
      item.SetOverlayIndex(RatingOverlay(rating));
    }
    // The marks were set directly on the stored items, so the view has to be told to repaint.
    static_cast<QAbstractItemView&>(List()).viewport()->update();
    BuildTree();
  } catch (const std::exception& error) {
    // The ratings file could not be written.
    AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

}  // namespace zt
