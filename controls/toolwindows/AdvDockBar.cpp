/*
 * Stacks tool panels in a side bar, shares its height among them and handles the mouse on
 * captions, splitters and the sizer strip. SetManager builds the panels, SyncToManager matches
 * them to the tool configurations, and LayoutTools plans heights from the tools' wishes and stored
 * full heights. A click on a show button records the wish, marks the panel as most recent and
 * expands or collapses it, which leads back to LayoutTools. A flag on the bar stops such nested
 * runs. While the bar is rolled up no layout runs; rolling out catches up.
 */
#include "controls/toolwindows/AdvDockBar.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWhatsThis>
#include <algorithm>

#include "controls/widgets/AlignLayout.h"
#include "controls/Resources.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolForm.h"

namespace zt {

namespace {

// Caption bar geometry at 96 DPI.
constexpr int CaptionButtonSize = 16;
// Centres the button in the 22-pixel caption bar: 3 above, 16 of button, 3 below.
constexpr int CaptionButtonTop = 3;
constexpr int ShowButtonLeft = 2;
// Distance from the panel's right edge to the button's left edge; the 16-pixel button then ends 3
// pixels short of the panel's edge.
constexpr int HelpButtonRight = 19;
constexpr int CaptionTextLeft = 20;
// Right end of the text measured from the panel's right edge, 4 pixels before the help button
// starts at 19.
constexpr int CaptionTextRight = 23;
constexpr int CaptionTextTop = 2;
constexpr int CaptionTextBottom = 20;
constexpr int MaxCaptionPoints = 10;
constexpr int GlyphSize = 10;

// A one-pixel 3-D frame just inside Rect: Light at top and left, Dark at bottom and right.
void DrawFrame3D(QPainter& painter, const QRect& rect, const QColor& light, const QColor& dark) {
  // QRect::right() is left + width - 1, so an empty rectangle would otherwise get lines outside
  // itself.
  if (rect.width() <= 0 || rect.height() <= 0) return;
  painter.setPen(light);
  painter.drawLine(rect.left(), rect.bottom(), rect.left(), rect.top());
  painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  // Lines include both end points, so the dark pair, drawn second, owns the top right and bottom
  // left corners.
  painter.setPen(dark);
  painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
  painter.drawLine(rect.right(), rect.bottom(), rect.left(), rect.bottom());
}

QFont CaptionFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(false);
  // A font sized in pixels reports a point size of -1 and passes through unchanged.
  if (font.pointSizeF() > MaxCaptionPoints) font.setPointSize(MaxCaptionPoints);
  return font;
}

// Raises the help button once context help mode ends, then goes.
class TLeaveHelpModeWatch : public QObject {
 public:
  // The panel is parent of both this watch and the button, so the watch does not outlive the panel
  // whose button it points to.
  TLeaveHelpModeWatch(QObject* parent, TSpeedButton* button) : QObject(parent), FButton(button) {}

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::LeaveWhatsThisMode) {
      FButton->SetDown(false);
      // Deferred, because the object is still running its own filter here; its destruction also
      // removes the filter from the application.
      deleteLater();
    }
    return false;
  }

 private:
  TSpeedButton* FButton;
};

}  // namespace

// ---- TCaptionButton ----

TCaptionButton::TCaptionButton(QWidget* parent) : TSpeedButton(parent) { setAutoRaise(true); }

void TCaptionButton::LoadGlyphFromResource(const std::string& name) {
  const QImage strip = LoadSysColorBitmap(name);
  // The strip holds the normal and the disabled image side by side.
  SetGlyph(strip.copy(0, 0, strip.width() / 2, strip.height()));
  // At 96 DPI a 10-pixel glyph in the 16-pixel button leaves 3 pixels on each side.
  const int glyph = ScaleDpi(*this, GlyphSize);
  setIconSize(QSize(glyph, glyph));
}

// ---- TToolPanel ----

TToolPanel::TToolPanel(TAdvDockBar& dockBar, TToolConfig& config)
    : QWidget(&dockBar),
      FDockBar(dockBar),
      FConfig(config),
      FHelpButton(new TCaptionButton(this)),
      FShowButton(new TCaptionButton(this)),
      FCaptionFont(CaptionFont()) {
  // An explicitly hidden child does not appear when its parent is shown, so the panel waits for
  // SyncToConfig.
  hide();
  setMouseTracking(true);
  // Construction order becomes the stacking order. The raw pointers in both of the bar's lists are
  // dropped by FreePanels before it deletes the panels.
  dockBar.FTools.push_back(this);
  resize(width(), ScaleDpi(*this, CaptionBarHeight));
  const int size = ScaleDpi(*this, CaptionButtonSize);
  FHelpButton->LoadGlyphFromResource("AdvBars_HelpButton");
  FHelpButton->setFixedSize(size, size);
  FHelpButton->setToolTip("Help");
  FHelpButton->SetGroupIndex(1);
  FHelpButton->SetAllowAllUp(true);
  QObject::connect(FHelpButton, &QToolButton::clicked, this, [this] { HelpButtonClick(); });
  FShowButton->setFixedSize(size, size);
  // Toggles what is on screen, not the wish. A panel that the layout collapsed for lack of room
  // still has FWantsVisible set, and a click on it must ask to expand.
  QObject::connect(FShowButton, &QToolButton::clicked, this, [this] { MakeVisible(!FVisible); });
  // Until the user shows or hides something, the order of creation decides which tool gives way
  // first in a crowded bar.
  dockBar.FActiveTools.push_back(this);
  UpdateShowButton();
  // Qt holds back the resize event of a hidden widget until it is shown, so the buttons are placed
  // directly.
  PositionButtons();
}

std::string TToolPanel::Caption() const { return FForm ? FForm->windowTitle().toStdString() : std::string(); }

void TToolPanel::SyncToConfig() {
  if (!FConfig.Docked()) {
    FreeForm();
  } else if (!FForm) {
    // The unique_ptr keeps the form until AfterConstruction has returned, so an exception there
    // frees it; after release() the panel, as Qt parent, owns it.
    std::unique_ptr<TToolForm> form = FConfig.FormClass().Create(FConfig, this);
    form->AfterConstruction();
    form->hide();
    FForm = form.release();
    FVisible = false;
    FWantsVisible = FConfig.Visible();
    // FForm and FWantsVisible must be set by now: Show runs LayoutTools, which takes the minimum
    // height from the form and would collapse the panel again without the wish.
    if (FWantsVisible) Show();
  }
  // Qualified because this shows the panel widget itself, while FVisible and SetVisible mean
  // expanded or collapsed. In a rolled-up bar the panel stays hidden until RollOut shows it.
  QWidget::setVisible(FConfig.Docked() && !FDockBar.RolledUp());
  PositionForm();
}

void TToolPanel::FreeForm() {
  // The form may be running the handler that floats it: it goes once control is back in the event loop.
  TToolForm* form = FForm;
  // From here on Caption, MinHeight and PositionForm treat the panel as having no form, although
  // the old one lives on until its deferred deletion.
  FForm = nullptr;
  if (form) {
    form->hide();
    form->deleteLater();
  }
  FVisible = false;
  resize(width(), ScaleDpi(*this, CaptionBarHeight));
  UpdateShowButton();
}

void TToolPanel::SetVisible(bool value) {
  if (value)
    Show();
  else
    Hide();
}

// Expands with a provisional height that LayoutTools then corrects. LayoutTools starts from
// FWantsVisible, so a call without that wish ends collapsed again unless the layout is blocked at
// that moment.
void TToolPanel::Show() {
  // Also ends the recursion: the layout started below calls Show on this panel again, and FVisible
  // is already set.
  if (FVisible || !FConfig.Docked()) return;
  FVisible = true;
  resize(width(), FConfig.FullHeight());
  update();
  FDockBar.LayoutTools();
  // In a crowded bar the layout may have collapsed this panel again: its form stays hidden.
  if (!FVisible) return;
  PositionForm();
  UpdateShowButton();
  if (FForm) FForm->show();
  FDockBar.Changed();
}

// Leaves FWantsVisible alone. A tool that LayoutTools collapses for lack of room therefore expands
// again in a later layout that has room for it.
void TToolPanel::Hide() {
  if (!FVisible || !FConfig.Docked()) return;
  FVisible = false;
  if (FForm) FForm->hide();
  resize(width(), ScaleDpi(*this, CaptionBarHeight));
  update();
  FDockBar.LayoutTools();
  UpdateShowButton();
  FDockBar.Changed();
}

// The wish and the activity order are updated before SetVisible, because the layout it triggers
// reads both. For a floating tool SetVisible does nothing and the configuration does the work.
void TToolPanel::MakeVisible(bool visible) {
  FWantsVisible = visible;
  FConfig.SetVisible(visible);
  // As the most recent entry this panel is the last candidate for collapsing, so others make room
  // for it first.
  FDockBar.Activated(*this);
  SetVisible(visible);
  if (!visible) return;
  // A rolled-up bar skips layouts; RollOut runs the one that gives the newly shown tool its place.
  if (FConfig.Docked())
    FDockBar.RollOut();
  else if (FConfig.Form())
    FConfig.Form()->raise();
}

// At 96 DPI a form without a minimum of its own counts 32, plus 2 for the frame and 22 for the
// caption: 56, or 60 with a splitter. Collapsed, the height is the caption's 22.
int TToolPanel::CalcMinHeight(bool expanded) const {
  int minWidth = 0;
  int minHeight = 0;
  GetToolMinSize(expanded ? FForm.data() : nullptr, minWidth, minHeight);
  if (!expanded) return ScaleDpi(*this, CaptionBarHeight);
  // Expanded, it has a splitter exactly when an expanded tool follows, whether it is expanded now or not: the
  // layout plans with this for a collapsed tool it wants shown, and its plan must hold once that tool expands.
  return FollowedByExpanded() ? minHeight + ScaleDpi(*this, SplitterHeight) : minHeight;
}

int TToolPanel::MinWidth() const {
  int minWidth = 0;
  int minHeight = 0;
  // A floating tool's form counts too, so the bar's minimum width already leaves room for it; a
  // tool without a form contributes 0.
  GetToolMinSize(FForm ? FForm.data() : FConfig.Form(), minWidth, minHeight);
  return minWidth;
}

bool TToolPanel::HasSplitter() const { return FVisible && FollowedByExpanded(); }

// Collapsed panels in between do not matter, since a drag passes over them. The last expanded
// panel gets no splitter, as nothing below could trade height with it.
bool TToolPanel::FollowedByExpanded() const {
  const int count = FDockBar.ToolCount();
  for (int i = FDockBar.IndexOf(this) + 1; i < count; ++i) {
    const TToolPanel& panel = FDockBar.Tools(i);
    if (panel.FConfig.Docked() && panel.FVisible) return true;
  }
  return false;
}

// Height lost on one side of the splitter is gained by the nearest expanded panel on the other.
// Moving up by 50 with this panel at 100 (minimum 60) and the one above at 90 (minimum 60): this
// one gives 40, the one above 10, the next expanded one below gains 50, and the result is -50.
int TToolPanel::ResizeTool(int delta) {
  const int count = FDockBar.ToolCount();
  const auto expanded = [this](int i) {
    const TToolPanel& panel = FDockBar.Tools(i);
    return panel.FConfig.Docked() && panel.FVisible;
  };
  // The heights on screen can differ from the stored ones after the layout stretched or squeezed
  // panels. Storing them first keeps panels outside the drag from jumping when LayoutTools plans
  // from the stored values.
  for (int i = 0; i < count; ++i)
    if (expanded(i)) FDockBar.Tools(i).FConfig.SetFullHeight(FDockBar.Tools(i).height());
  const int self = FDockBar.IndexOf(this);
  int moved = 0;
  if (delta < 0) {
    for (int i = self; i >= 0 && delta < 0; --i) {
      if (!expanded(i)) continue;
      TToolPanel& panel = FDockBar.Tools(i);
      const int height = std::max(panel.MinHeight(), panel.height() + delta);
      const int change = height - panel.height();
      panel.FConfig.SetFullHeight(height);
      moved += change;
      delta -= change;
    }
    for (int i = self + 1; i < count; ++i) {
      if (!expanded(i)) continue;
      FDockBar.Tools(i).FConfig.SetFullHeight(FDockBar.Tools(i).height() - moved);
      break;
    }
  } else {
    // Downwards, the nearest expanded panel gives first, down to its minimum, and the next one
    // supplies what is still missing.
    for (int i = self + 1; i < count && delta > 0; ++i) {
      if (!expanded(i)) continue;
      TToolPanel& panel = FDockBar.Tools(i);
      const int height = std::max(panel.MinHeight(), panel.height() - delta);
      const int gave = panel.height() - height;
      panel.FConfig.SetFullHeight(height);
      moved += gave;
      delta -= gave;
    }
    FConfig.SetFullHeight(this->height() + moved);
  }
  FDockBar.LayoutTools();
  return moved;
}

// Only the distance really moved is added. If a pull from 98 to 120 moves the splitter by 10, the
// start becomes 108, and the splitter turns back only once the pointer is above that.
void TToolPanel::DragSplitter(int y) { FSizeStart += ResizeTool(y - FSizeStart); }

bool TToolPanel::OverSplitter(int y) const {
  return HasSplitter() && y >= height() - ScaleDpi(*this, SplitterHeight);
}

void TToolPanel::PositionButtons() {
  FHelpButton->move(width() - ScaleDpi(*this, HelpButtonRight), ScaleDpi(*this, CaptionButtonTop));
  FShowButton->move(ScaleDpi(*this, ShowButtonLeft), ScaleDpi(*this, CaptionButtonTop));
}

void TToolPanel::PositionForm() {
  if (!FForm || !FVisible) return;
  const int caption = ScaleDpi(*this, CaptionBarHeight);
  const int splitter = HasSplitter() ? ScaleDpi(*this, SplitterHeight) : 0;
  // Fits inside the one-pixel frame that paintEvent draws, so the two must change together. At 96
  // DPI a panel 200 high with a splitter gives a form at y 23, 172 high (200 - 22 - 2 - 4).
  FForm->setGeometry(1, caption + 1, width() - 2, height() - caption - 2 - splitter);
}

void TToolPanel::UpdateShowButton() {
  FShowButton->LoadGlyphFromResource(FVisible ? "AdvBars_HideButton" : "AdvBars_ShowButton");
  FShowButton->setToolTip(FVisible ? "Hide" : "Show");
  FHelpButton->setEnabled(FVisible);
}

void TToolPanel::HelpButtonClick() {
  if (!FVisible || !FForm) {
    // No watch is installed on this path, so the button has to be raised here.
    FHelpButton->SetDown(false);
    return;
  }
  FForm->setFocus();
  QWhatsThis::enterWhatsThisMode();
  // The mode ends with the next click anywhere; the button comes up with it.
  qApp->installEventFilter(new TLeaveHelpModeWatch(this, FHelpButton));
}

void TToolPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QColor light = SystemColor(TSystemColor::clBtnHighlight);
  const QColor dark = SystemColor(TSystemColor::clBtnShadow);
  const int caption = ScaleDpi(*this, CaptionBarHeight);
  const QRect bar(0, 0, width(), caption);
  painter.fillRect(bar, SystemColor(FDockBar.Active() ? TSystemColor::clActiveCaption : TSystemColor::clInactiveCaption));
  DrawFrame3D(painter, bar, light, dark);
  const QRect text(ScaleDpi(*this, CaptionTextLeft), ScaleDpi(*this, CaptionTextTop),
                   width() - ScaleDpi(*this, CaptionTextRight) - ScaleDpi(*this, CaptionTextLeft),
                   ScaleDpi(*this, CaptionTextBottom) - ScaleDpi(*this, CaptionTextTop));
  painter.setFont(FCaptionFont);
  painter.setPen(SystemColor(FDockBar.Active() ? TSystemColor::clCaptionText : TSystemColor::clInactiveCaptionText));
  // In a very narrow panel the text width goes negative (40 - 23 - 20 = -3), hence the floor of 0.
  const QString shown = QFontMetrics(FCaptionFont).elidedText(QString::fromStdString(Caption()), Qt::ElideRight,
                                                              std::max(0, text.width()));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  if (!FVisible) return;
  const int splitter = HasSplitter() ? ScaleDpi(*this, SplitterHeight) : 0;
  DrawFrame3D(painter, QRect(0, caption, width(), height() - caption - splitter), light, dark);
  if (splitter == 0) return;
  const QRect strip(0, height() - splitter, width(), splitter);
  painter.fillRect(strip, SystemColor(TSystemColor::clBtnFace));
  DrawFrame3D(painter, strip, light, dark);
}

void TToolPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PositionButtons();
  PositionForm();
  update();
}

void TToolPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int y = event->position().toPoint().y();
  if (OverSplitter(y)) {
    FSizing = true;
    FSizeStart = y;
  } else if (y < ScaleDpi(*this, CaptionBarHeight) && FForm) {
    // The form grabs the mouse and handles the rest of the gesture. It moves nothing until the
    // pointer exceeds the drag distance, so a plain click on the caption has no effect.
    FForm->BeginMove();
  }
}

void TToolPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().y() < ScaleDpi(*this, CaptionBarHeight))
    MakeVisible(!FVisible);
}

void TToolPanel::mouseMoveEvent(QMouseEvent* event) {
  const int y = event->position().toPoint().y();
  if (FSizing) {
    DragSplitter(y);
    return;
  }
  if (OverSplitter(y))
    setCursor(Qt::SplitVCursor);
  else
    unsetCursor();
}

void TToolPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && FSizing) {
    DragSplitter(event->position().toPoint().y());
    FSizing = false;
  } else if (event->button() == Qt::RightButton) {
    FDockBar.DoPopup();
  }
}

// ---- TAdvDockBar ----

TAdvDockBar::TAdvDockBar(QWidget* parent) : QWidget(parent) {
  // Moves must arrive without a pressed button too, so that the cursor can change over the sizer.
  setMouseTracking(true);
  resize(DefaultFullWidth, height());
}

// Frees the panels while the bar's own members still exist; left to QWidget's destructor, they
// would go after the lists that refer to them.
TAdvDockBar::~TAdvDockBar() { SetManager(nullptr); }

void TAdvDockBar::SetManager(TToolManager* value) {
  if (value == FManager) return;
  // Unregistered before the panels go, so the manager no longer has this bar on its list while
  // they are being deleted.
  if (FManager) FManager->UnregisterDockBar(*this);
  FreePanels();
  FManager = value;
  if (!FManager) return;
  FManager->RegisterDockBar(*this);
  // No pointer is kept here: each panel becomes a child of the bar and adds itself to FTools.
  for (int i = 0; i < FManager->ToolCount(); ++i) new TToolPanel(*this, FManager->Tools(i));
  SyncToManager();
}

void TAdvDockBar::FreePanels() {
  FActiveTools.clear();
  std::vector<TToolPanel*> panels;
  // The bar's list is already empty during the deletions, so a call back into the bar finds no
  // panel that is half destroyed.
  panels.swap(FTools);
  for (TToolPanel* panel : panels) delete panel;
}

void TAdvDockBar::SyncToManager() {
  int widest = 0;
  for (TToolPanel* panel : FTools) {
    panel->SyncToConfig();
    widest = std::max(widest, panel->MinWidth());
  }
  // Exactly undoes DockRect: with a widest panel of 122 the minimum is 122 + 5 + 2 = 129 at 96
  // DPI, and DockRect then leaves 122 between the sizer and the frame.
  FMinWidth = widest + ScaleDpi(*this, SizerWidth) + 2;
  LayoutTools();
  if (width() > 0 && width() < FMinWidth) setGeometry(x() + width() - FMinWidth, y(), FMinWidth, height());
}

// The target index counts after the removal, so the panel ends at exactly that index: A B C D with
// 0 to 2 gives B C A D. Positions on screen follow at the next LayoutTools.
void TAdvDockBar::MovePanel(int from, int to) {
  TToolPanel* panel = FTools.at(static_cast<std::size_t>(from));
  FTools.erase(FTools.begin() + from);
  FTools.insert(FTools.begin() + to, panel);
}

int TAdvDockBar::IndexOf(const TToolPanel* panel) const {
  const auto found = std::find(FTools.begin(), FTools.end(), panel);
  return found == FTools.end() ? -1 : static_cast<int>(found - FTools.begin());
}

TToolPanel& TAdvDockBar::ToolClasses(const std::string& name) const {
  for (TToolPanel* panel : FTools)
    if (panel->Config().FormClassName() == name) return *panel;
  throw EToolError("Tool class not found");
}

void TAdvDockBar::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  for (TToolPanel* panel : FTools) panel->update(0, 0, panel->width(), ScaleDpi(*panel, TToolPanel::CaptionBarHeight));
}

void TAdvDockBar::SetFullWidth(int value) {
  value = std::max(value, FMinWidth);
  // Ends the loop with resizeEvent, which calls back with the width just set; FFullWidth is stored
  // before setGeometry for that reason.
  if (value == FFullWidth) return;
  FFullWidth = value;
  // The right edge stays put: from x 760 and width 240, a value of 300 moves x to 700. A rolled-up
  // or empty bar just remembers the width for later.
  if (!FRolledUp && width() > 0) setGeometry(x() + width() - value, y(), value, height());
}

void TAdvDockBar::SetRolledUp(bool value) {
  if (value)
    RollUp();
  else
    RollOut();
}

void TAdvDockBar::RollUp() {
  if (FRolledUp) return;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  // Set before the geometry changes, so that resizeEvent does not take the narrow strip for the
  // new full width, which RollOut needs.
  FRolledUp = true;
  const int rolledUp = ScaleDpi(*this, RolledUpWidth);
  setGeometry(x() + width() - rolledUp, y(), rolledUp, height());
  Changed();
}

void TAdvDockBar::RollOut() {
  if (!FRolledUp) return;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* panel = dynamic_cast<TToolPanel*>(child);
    if (!panel || panel->Config().Docked()) child->show();
  }
  // Cleared first, or the resize event and LayoutTools below would both return without placing
  // anything.
  FRolledUp = false;
  setGeometry(x() + width() - FFullWidth, y(), FFullWidth, height());
  LayoutTools();
  Changed();
}

// Uses FFullWidth instead of the current width, so the rectangle keeps its size when the bar has
// shrunk to 0; the drag code needs it as a drop zone then. Width 240 and height 600 give 6, 1,
// 239, 599 at 96 DPI.
TRect TAdvDockBar::DockRect() const {
  return TRect{ScaleDpi(*this, SizerWidth) + 1, 1, FFullWidth - 1, height() - 1};
}

bool TAdvDockBar::CanDock(TToolForm& form) {
  bool accept = true;
  if (OnCanDock) OnCanDock(form, accept);
  return accept;
}

void TAdvDockBar::Changed() {
  if (OnChange) OnChange();
}

void TAdvDockBar::DoPopup() {
  if (!OnPopup) return;
  const QPoint at = QCursor::pos();
  OnPopup(at.x(), at.y());
}

void TAdvDockBar::Activated(TToolPanel& panel) {
  // Removed before it is appended, so a panel is listed once.
  std::erase(FActiveTools, &panel);
  FActiveTools.push_back(&panel);
}

// Works in stages: sum up minimum and desired heights, collapse tools until the minima fit, apply
// the expanded states, shrink what is still too tall, then hand out spare height and place the
// panels. Stored full heights are not changed, so squeezed tools regain their size when the bar
// grows.
void TAdvDockBar::LayoutTools() {
  // Show, Hide and the resize events caused below call this method again; the flag turns those
  // calls into no-ops.
  if (FAligning || FRolledUp) return;
  FAligning = true;
  const TRect dock = DockRect();
  const int avail = dock.Bottom - dock.Top;
  const std::size_t count = FTools.size();
  std::vector<int> desired(count, 0);
  std::vector<bool> wanted(count, false);
  int docked = 0;
  int wantedCount = 0;
  int minSum = 0;
  int total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TToolPanel& panel = *FTools[i];
    if (!panel.Config().Docked()) continue;
    const int minimum = panel.CalcMinHeight(panel.WantsVisible());
    wanted[i] = panel.WantsVisible();
    desired[i] = wanted[i] ? std::max(minimum, panel.Config().FullHeight()) : minimum;
    ++docked;
    wantedCount += wanted[i] ? 1 : 0;
    minSum += minimum;
    total += desired[i];
  }
  // Collapse the tools shown least recently while even the minima do not fit.
  for (std::size_t a = 0; a < FActiveTools.size() && minSum > avail; ++a) {
    const int i = IndexOf(FActiveTools[a]);
    if (i < 0 || !wanted[static_cast<std::size_t>(i)]) continue;
    TToolPanel& panel = *FTools[static_cast<std::size_t>(i)];
    const int collapsed = panel.CalcMinHeight(false);
    total += collapsed - desired[static_cast<std::size_t>(i)];
    // With 100 available and two tools needing 60 and 56, the sum of 116 is too much. Collapsing
    // the first replaces its 60 with 22, the sum falls to 78 and the loop stops.
    minSum += collapsed - panel.CalcMinHeight(true);
    desired[static_cast<std::size_t>(i)] = collapsed;
    wanted[static_cast<std::size_t>(i)] = false;
    --wantedCount;
  }
  std::size_t last = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (!FTools[i]->Config().Docked()) continue;
    // Applied before shrinking, because MinHeight below depends on which panels are now expanded.
    FTools[i]->SetVisible(wanted[i]);
    if (wanted[i]) last = i;
  }
  // Take the excess evenly from the tools above their minimum, the last expanded one taking the remainder.
  while (total > avail) {
    int smallest = 0;
    int k = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const int excess = wanted[i] ? desired[i] - FTools[i]->MinHeight() : 0;
      if (excess <= 0) continue;
      smallest = k == 0 ? excess : std::min(smallest, excess);
      ++k;
    }
    // Nothing is left to shrink, for example when the captions alone are taller than the bar;
    // without this exit the loop would not end.
    if (k == 0) break;
    // One pass takes at most the smallest excess from each tool, so none falls below its minimum.
    // To remove 50 from excesses of 10, 40 and 50, the first pass takes 10 from each and the
    // second 10 from each of the remaining two.
    const int c = std::min(total - avail, k * smallest);
    total -= c;
    // Rounded up so the whole amount is taken even when the last expanded tool is at its minimum
    // and skipped: 20 over three tools goes 7, 7, 6.
    const int step = (c + k - 1) / k;
    int taken = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!wanted[i] || desired[i] <= FTools[i]->MinHeight()) continue;
      const int take = i < last ? std::min(step, c - taken) : c - taken;
      desired[i] -= take;
      taken += take;
    }
  }
  if (docked == 0) {
    // Shrinks to nothing at the right edge. FFullWidth survives, since resizeEvent ignores a width
    // of 0, and is restored once a tool docks again.
    setGeometry(x() + width(), y(), 0, height());
  } else {
    if (width() != FFullWidth) setGeometry(x() + width() - FFullWidth, y(), FFullWidth, height());
    const int extra = std::max(0, avail - total);
    int given = 0;
    int top = dock.Top;
    for (std::size_t i = 0; i < count; ++i) {
      TToolPanel& panel = *FTools[i];
      if (!panel.Config().Docked()) continue;
      if (wanted[i]) {
        // The last expanded tool absorbs the rounding: 100 spare pixels over three tools become
        // 33, 33 and 34.
        const int more = i < last ? extra / std::max(wantedCount, 1) : extra - given;
        desired[i] += more;
        given += more;
      }
      panel.setGeometry(dock.Left, top, dock.Right - dock.Left, desired[i]);
      top += desired[i];
    }
  }
  FAligning = false;
}

// Rolled up, the whole remaining strip serves as the grip.
int TAdvDockBar::SizerWidthNow() const { return ScaleDpi(*this, FRolledUp ? RolledUpWidth : SizerWidth); }

void TAdvDockBar::SizeTo(int x) {
  // X is relative to a bar that itself moves, so the offset of the initial press keeps the grabbed
  // spot under the pointer.
  const int newLeft = this->x() + x - FSizeOffset;
  const int parentWidth = parentWidget() ? parentWidget()->contentsRect().width() : 0;
  const int right = this->x() + width();
  // With a parent 1000 wide and a minimum of 200, a left edge beyond 900 rolls the bar up and a
  // return to 900 or less rolls it out. Between 800 and 900 the bar stays at its minimum.
  SetRolledUp(newLeft > parentWidth - FMinWidth / 2);
  if (FRolledUp) return;
  const int left = std::min(std::max(newLeft, SizerMinLeft), parentWidth - FMinWidth);
  setGeometry(left, y(), right - left, height());
}

void TAdvDockBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const int sizer = ScaleDpi(*this, SizerWidth);
  const QColor light = SystemColor(TSystemColor::clBtnHighlight);
  const QColor dark = SystemColor(TSystemColor::clBtnShadow);
  painter.setPen(dark);
  painter.drawLine(0, 0, sizer + 1, 0);
  painter.setPen(light);
  painter.drawLine(0, 1, sizer + 1, 1);
  // Dark and light are swapped compared with the panels' frames, which makes the dock area look
  // sunken.
  if (!FRolledUp) DrawFrame3D(painter, QRect(sizer, 0, width() - sizer, height()), dark, light);
}

void TAdvDockBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar changes its own width (sizer, rolling, the last tool gone): the window's other children make room.
  if (event->oldSize().width() != width() && parentWidget()) RealignChildren(*parentWidget());
  if (FRolledUp) return;
  // A width of 0 means that no tool is docked and must not replace the remembered full width.
  if (width() != 0) SetFullWidth(width());
  LayoutTools();
  update();
}

void TAdvDockBar::mousePressEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (event->button() == Qt::LeftButton && x < SizerWidthNow()) {
    FSizing = true;
    FSizeOffset = x;
  }
}

void TAdvDockBar::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (FSizing) {
    SizeTo(x);
    return;
  }
  if (x < SizerWidthNow())
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void TAdvDockBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && FSizing) {
    // Applies the release position before the drag ends, in case no move event reported it.
    SizeTo(event->position().toPoint().x());
    FSizing = false;
  } else if (event->button() == Qt::RightButton) {
    DoPopup();
  }
}

}  // namespace zt
