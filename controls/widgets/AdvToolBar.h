#pragma once
// The tool bar of the document windows: a panel designed with labels and controls, where every label names a
// group and every other control belongs to the group whose label is nearest. It lays the groups out with small
// icons and no captions, or with large icons and the captions shown (but those of groups designed with their
// caption hidden); its context menu hides single groups and switches the style, and the style and the groups'
// visibility are stored with the window's settings.
//
// Main thread only.

#include <QLabel>
#include <QMenu>
#include <functional>
#include <memory>
#include <vector>

#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvPanel.h"

namespace zt {

class TAdvBevel;
class TAdvToolBar;
class TStructuredSerializer;

enum class TAdvToolBarStyle { tbsSmallIcons, tbsLargeIconsWithText };

// One group: its label, its other controls (left to right) and the divider before it.
class TAdvToolBarItem {
 public:
  TAdvToolBarItem(TAdvToolBar& bar, QLabel& caption);
  ~TAdvToolBarItem();
  TAdvToolBarItem(const TAdvToolBarItem&) = delete;
  TAdvToolBarItem& operator=(const TAdvToolBarItem&) = delete;

  QLabel& Caption() const { return FCaption; }
  TAdvToolBar& Owner() const { return FBar; }
  const std::vector<QWidget*>& Controls() const { return FControls; }
  bool HasDividerOnLeft() const { return FHasDividerOnLeft; }
  TAdvBevel& Divider() const { return *FBevel; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // False for a group whose label only names it (in the context menu and the settings), in either style.
  bool CaptionShown() const { return FCaptionShown; }

 private:
  friend class TAdvToolBar;

  void AddControl(QWidget* control);
  bool IsSingleImageButton() const;
  // Lays the group out from X; returns the width it takes.
  int Arrange(int x);

  TAdvToolBar& FBar;
  QLabel& FCaption;
  std::vector<QWidget*> FControls;
  TAdvBevel* FBevel;
  bool FHasDividerOnLeft = false;
  bool FVisible;
  bool FCaptionShown;
};

class TAdvToolBar : public TAdvPanel {
 public:
  explicit TAdvToolBar(QWidget* parent = nullptr);
  ~TAdvToolBar() override;

  // Keeps Label, a group's label on the bar, out of sight in both styles; call before Loaded.
  void HideCaption(QLabel& label);
  // Builds the groups from the labels and controls on the bar, once they are all there.
  void Loaded();

  int Count() const { return static_cast<int>(FItems.size()); }
  TAdvToolBarItem& Items(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  TAdvToolBarStyle Style() const { return FStyle; }
  void SetStyle(TAdvToolBarStyle value);
  // The image lists of single-button groups in the two styles (not owned).
  void SetLargeImages(TAdvImageList* images) { FLargeImages = images; }
  void SetSmallImages(TAdvImageList* images) { FSmallImages = images; }
  TAdvImageList* LargeImages() const { return FLargeImages; }
  TAdvImageList* SmallImages() const { return FSmallImages; }
  QMenu& PopupMenu() { return FPopupMenu; }

  // "Style" (0 small icons, 1 large icons with text; any other stored value keeps the current style) and one object
  // per group, named by its label's text, with "Visible". Lays the bar out afterwards; OnChange does not fire.
  void Serialize(TStructuredSerializer& serializer);
  // Lays the groups out in the current style.
  void Arrange();
  // The width the visible groups take as laid out, with a margin on either side: a bar this wide shows them whole.
  int ContentWidth() const { return FContentWidth; }
  // The height the style gives the bar, for box layouts.
  QSize sizeHint() const override;

  std::function<void()> OnChange;

 protected:
  virtual void Changed();
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TAdvToolBarItem;

  void LayoutChanged();
  void MenuItemClick(int tag);

  std::vector<std::unique_ptr<TAdvToolBarItem>> FItems;
  std::vector<const QLabel*> FHiddenCaptions;
  TAdvImageList* FLargeImages = nullptr;
  TAdvImageList* FSmallImages = nullptr;
  TAdvToolBarStyle FStyle = TAdvToolBarStyle::tbsLargeIconsWithText;
  int FContentWidth = 0;
  QMenu FPopupMenu;
  bool FIsSerializing = false;
};

}  // namespace zt
