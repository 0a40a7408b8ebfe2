#include "controls/toolwindows/ToolForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolManager.h"
#include "controls/XServer.h"

// After Qt's headers: the C interface of the X protocol.
#include <xcb/xcb.h>

namespace zt {

namespace {

constexpr int PanelFrame = 2;
// A form without its own minimum still shows this much of itself in a panel.
constexpr int MinFormHeight = 32;
constexpr int OverlayOpacity = 128;

QRect ToolFormToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Keeps the top-level windows in the order they last came to the front.
class TFormOrder : public QObject {
 public:
  static TFormOrder& Instance() {
    static auto* order = new TFormOrder;  // lives as long as the application
    return *order;
  }

  std::vector<QWidget*> FrontToBack() {
    std::erase_if(FForms, [](const QPointer<QWidget>& form) { return form.isNull(); });
    std::vector<QWidget*> forms;
    for (const auto& form : FForms) forms.push_back(form);
    return forms;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::ZOrderChange) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        std::erase_if(FForms, [widget](const QPointer<QWidget>& form) { return form == widget || form.isNull(); });
        FForms.insert(FForms.begin(), widget);
      }
    }
    return false;
  }

 private:
  TFormOrder() : QObject(qApp) { qApp->installEventFilter(this); }
  std::vector<QPointer<QWidget>> FForms;
};

bool Contains(const TRect& r, QPoint p) { return p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom; }

}  // namespace

std::vector<QWidget*> FormsFrontToBack() { return TFormOrder::Instance().FrontToBack(); }

TRect KeepOnWorkArea(const TRect& rect, int captionHeight, bool snap) {
  const QRect r = ToolFormToQRect(rect);
  // The screen the caption is on, or the one nearest to it.
  const QPoint caption(r.center().x(), r.top() + captionHeight / 2);
  const QScreen* screen = QGuiApplication::screenAt(caption);
  if (screen == nullptr) {
    int nearest = std::numeric_limits<int>::max();
    for (const QScreen* candidate : QGuiApplication::screens()) {
      const QRect area = candidate->availableGeometry();
      const QPoint inside(std::clamp(caption.x(), area.left(), area.right()),
                          std::clamp(caption.y(), area.top(), area.bottom()));
      const int distance = (inside - caption).manhattanLength();
      if (distance < nearest) nearest = distance, screen = candidate;
    }
  }
  if (screen == nullptr) return rect;
  const QRect area = screen->availableGeometry();
  const auto place = [snap](int start, int length, int low, int high) {
    // Within the snap distance an edge goes onto the work area's edge.
    if (!snap) return start;
    if (std::abs(start - low) <= WorkAreaSnapDistance) start = low;
    if (std::abs(start + length - high) <= WorkAreaSnapDistance) start = high - length;
    return start;
  };
  int left = place(r.left(), r.width(), area.left(), area.left() + area.width());
  int top = place(r.top(), r.height(), area.top(), area.top() + area.height());
  // The whole caption, with its close button, stays on the work area.
  left = std::max(std::min(left, area.left() + area.width() - r.width()), area.left());
  top = std::max(std::min(top, area.top() + area.height() - captionHeight), area.top());
  return TRect{left, top, left + r.width(), top + r.height()};
}

namespace {

// The atom of Name when the server knows it; none otherwise (then nobody has used it).
xcb_atom_t ExistingAtom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The window that X property Property of Window names; none when it names none.
xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t named = XCB_WINDOW_NONE;
  if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
      xcb_get_property_value_length(reply) >= static_cast<int>(sizeof named))
    named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return named;
}

}  // namespace

bool CompositorRunning() {
  // Other window systems compose always (Wayland) or have no desktop at all (offscreen).
  xcb_connection_t* connection = XConnection();
  if (connection == nullptr) return true;
  const xcb_atom_t selection = ExistingAtom(connection, "_NET_WM_CM_S0");
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

bool WindowManagerRunning() {
  xcb_connection_t* connection = XConnection();
  if (connection == nullptr) return true;
  const xcb_atom_t property = ExistingAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  if (property == XCB_ATOM_NONE) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t check = WindowProperty(connection, screen->root, property);
  // A manager that ended leaves the root's property behind, naming a window that is gone.
  return check != XCB_WINDOW_NONE && WindowProperty(connection, check, property) == check;
}

// ---- TDragOverlay ----

TDragOverlay::TDragOverlay(const TRect& rect) : FTranslucent(CompositorRunning()) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (FTranslucent) setWindowOpacity(OverlayOpacity / 255.0);
  setGeometry(ToolFormToQRect(rect));
  show();
}

void TDragOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FTranslucent) return;
  // Without a compositor the window would hide the dock beneath: only the frame's four bars are shown.
  const int bar = OutlineWidth;
  setMask(QRegion(rect()) - QRegion(rect().adjusted(bar, bar, -bar, -bar)));
}

void TDragOverlay::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (FTranslucent) return painter.fillRect(rect(), SystemColor(TSystemColor::clHighlight));
  // The two-colour pattern of a dragged frame.
  QImage pattern(2, 2, QImage::Format_RGB32);
  pattern.fill(Qt::white);
  pattern.setPixel(0, 0, qRgb(0, 0, 0));
  pattern.setPixel(1, 1, qRgb(0, 0, 0));
  painter.fillRect(rect(), QBrush(pattern));
}

// ---- TToolForm ----

TToolForm::TToolForm(TToolConfig& config, TToolPanel* panel)
    : QWidget(panel), FToolConfig(config), FToolPanel(panel) {
  TFormOrder::Instance();
  if (!panel) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The frame around the contents is where the window is resized; the cursor shows it.
    const int border = ScaleDpi(*this, ResizeBorder);
    setContentsMargins(border, ScaleDpi(*this, CaptionStripHeight), border, border);
    setMouseTracking(true);
  }
  // The opacity keys work whichever of the form's controls has the focus.
  qApp->installEventFilter(this);
}

void GetToolMinSize(const TToolForm* form, int& minWidth, int& minHeight) {
  minWidth = 0;
  minHeight = 0;
  if (form) {
    minWidth = form->minimumWidth() + PanelFrame;
    minHeight = std::max(form->minimumHeight(), MinFormHeight) + PanelFrame;
  }
  minHeight += form ? ScaleDpi(*form, TToolPanel::CaptionBarHeight) : TToolPanel::CaptionBarHeight;
}

void TToolForm::AfterConstruction() {
  const TRect rect = FToolConfig.FloatingRect();
  ApplyUIFont(*this);
  // An empty rectangle means the tool never floated: the form keeps its designed size.
  if (!FToolPanel && rect.Right > rect.Left && rect.Bottom > rect.Top)
    setGeometry(ToolFormToQRect(KeepOnWorkArea(rect, ScaleDpi(*this, CaptionStripHeight), false)));
  if (FToolConfig.FullHeight() == 0)
    FToolConfig.SetFullHeight(ScaleDpi(*this, TToolPanel::CaptionBarHeight) + height() +
                              ScaleDpi(*this, TToolPanel::SplitterHeight) + PanelFrame);
  ApplyOpacity();
  FConstructed = true;
}

void TToolForm::ApplyOpacity() {
  if (FToolPanel) return;
  const int opacity = FToolConfig.Opacity();
  setWindowOpacity(opacity < TToolConfig::MaxOpacity ? opacity / 255.0 : 1.0);
}

void TToolForm::ChangeOpacity(int delta) { FToolConfig.SetOpacity(FToolConfig.Opacity() + delta); }

void TToolForm::ApplyPopupParent(QWidget* parent) {
  if (FToolPanel) return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, parent == nullptr);
  // Changing the flags hides the window and may drop its native window; the transient parent goes on the new one.
  create();
  QWindow* transientParent = nullptr;
  if (parent) {
    parent->winId();
    transientParent = parent->windowHandle();
  }
  windowHandle()->setTransientParent(transientParent);
  if (shown) ShowNoActivate();
}

void TToolForm::ShowNoActivate() {
  const bool was = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, was);
}

bool TToolForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  // Without a window manager nobody else turns Alt+F4 into a close.
  if (!FToolPanel && key->key() == Qt::Key_F4 && modifiers == Qt::AltModifier) {
    CloseByUser();
    return true;
  }
  if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::KeypadModifier)) return false;
  if (key->key() == Qt::Key_Equal || key->key() == Qt::Key_Plus) {
    ChangeOpacity(OpacityStep);
    return true;
  }
  if (key->key() == Qt::Key_Minus) {
    ChangeOpacity(-OpacityStep);
    return true;
  }
  return false;
}

void TToolForm::CloseByUser() {
  FClosingByUser = true;
  close();
  FClosingByUser = false;
}

void TToolForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowTitleChange) return;
  if (FToolPanel)
    FToolPanel->update();
  else
    update(0, 0, width(), contentsMargins().top());
}

void TToolForm::closeEvent(QCloseEvent* event) {
  if (FToolPanel) {
    event->ignore();
    FToolPanel->Hide();
    return;
  }
  // The user's close (our close button, or the window manager's: a spontaneous event) hides the tool and keeps the
  // form, so the next show finds it where it was. The application or the desktop closing every window (quitting,
  // logging out) must not be refused, and the tool's saved Visible stays as the user left it.
  if (!FClosingByUser && !event->spontaneous()) {
    event->accept();
    return;
  }
  event->ignore();
  FToolConfig.Hide();
}

void TToolForm::contextMenuEvent(QContextMenuEvent* event) {
  if (FToolPanel || event->pos().y() >= contentsMargins().top()) {
    event->ignore();
    return;
  }
  QMenu menu(this);
  QObject::connect(menu.addAction("&Increase Opacity  \tCtrl+="), &QAction::triggered, this,
                   [this] { ChangeOpacity(OpacityStep); });
  QObject::connect(menu.addAction("&Decrease Opacity  \tCtrl+-"), &QAction::triggered, this,
                   [this] { ChangeOpacity(-OpacityStep); });
  menu.exec(event->globalPos());
}

QRect TToolForm::CloseButtonRect() const {
  const int strip = contentsMargins().top();
  return QRect(width() - strip, 0, strip, strip);
}

void TToolForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  const int strip = contentsMargins().top();
  if (FToolPanel || strip == 0) return;
  QPainter painter(this);
  const bool active = isActiveWindow();
  painter.fillRect(0, 0, width(), strip,
                   SystemColor(active ? TSystemColor::clActiveCaption : TSystemColor::clInactiveCaption));
  painter.setPen(SystemColor(active ? TSystemColor::clCaptionText : TSystemColor::clInactiveCaptionText));
  const QRect close = CloseButtonRect().adjusted(4, 4, -4, -4);
  painter.drawLine(close.topLeft(), close.bottomRight());
  painter.drawLine(close.topRight(), close.bottomLeft());
  const QRect title(4, 0, CloseButtonRect().left() - 4, strip);
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, std::max(0, title.width())));
  // A one-pixel frame tells the window from what lies behind it.
  painter.setPen(SystemColor(TSystemColor::clBtnShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TToolForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  StoreFloatingRect();
}

void TToolForm::resizeEvent(QResizeEvent* event) {
  StoreFloatingRect();
  QWidget::resizeEvent(event);
}

void TToolForm::StoreFloatingRect() {
  if (!FConstructed || FToolPanel) return;
  const QRect bounds = geometry();
  FToolConfig.SetFloatingRect(
      TRect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()});
}

// ---- Moving and docking ----

void TToolForm::BeginMove() {
  FStatus = TToolFormStatus::tsStartMove;
  FMousePos = QCursor::pos();
  FOrigin = FToolPanel ? FToolPanel->mapToGlobal(QPoint(0, 0)) : pos();
  grabMouse();
}

Qt::Edges TToolForm::ResizeEdges(QPoint p) const {
  const int border = ScaleDpi(*this, ResizeBorder);
  Qt::Edges edges;
  if (p.x() < border) edges |= Qt::LeftEdge;
  if (p.x() >= width() - border) edges |= Qt::RightEdge;
  if (p.y() < border) edges |= Qt::TopEdge;
  if (p.y() >= height() - border) edges |= Qt::BottomEdge;
  return edges;
}

static Qt::CursorShape ResizeCursor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical)
    return edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge) ? Qt::SizeFDiagCursor
                                                                                              : Qt::SizeBDiagCursor;
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

void TToolForm::ResizeTo(QPoint global) {
  QRect r = FResizeOrigin;
  const QPoint delta = global - FMousePos;
  const QSize minimum = minimumSizeHint().expandedTo(minimumSize()).expandedTo(QSize(1, contentsMargins().top()));
  if (FResizeEdges & Qt::LeftEdge) r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - minimum.width()));
  if (FResizeEdges & Qt::RightEdge) r.setRight(std::max(r.right() + delta.x(), r.left() - 1 + minimum.width()));
  if (FResizeEdges & Qt::TopEdge) r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - minimum.height()));
  if (FResizeEdges & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + delta.y(), r.top() - 1 + minimum.height()));
  setGeometry(r);
}

void TToolForm::mousePressEvent(QMouseEvent* event) {
  // A frameless window's edges resize it: through the window manager, or by the form itself where there is none.
  const Qt::Edges edges = FToolPanel ? Qt::Edges() : ResizeEdges(event->position().toPoint());
  if (event->button() == Qt::LeftButton && edges) {
    if (windowHandle() && windowHandle()->startSystemResize(edges)) return;
    FResizeEdges = edges;
    FMousePos = event->globalPosition().toPoint();
    FResizeOrigin = geometry();
    return;
  }
  if (FToolPanel || event->button() != Qt::LeftButton || event->position().y() >= contentsMargins().top()) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (CloseButtonRect().contains(event->position().toPoint())) {
    CloseByUser();
    return;
  }
  activateWindow();
  BeginMove();
}

void TToolForm::mouseMoveEvent(QMouseEvent* event) {
  if (FResizeEdges) return ResizeTo(event->globalPosition().toPoint());
  if (FStatus == TToolFormStatus::tsIdle) {
    if (!FToolPanel) {
      const Qt::Edges edges = ResizeEdges(event->position().toPoint());
      if (edges)
        setCursor(ResizeCursor(edges));
      else
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint p = event->globalPosition().toPoint();
  if (FStatus == TToolFormStatus::tsStartMove) {
    const int threshold = QApplication::startDragDistance();
    if (std::abs(p.x() - FMousePos.x()) <= threshold && std::abs(p.y() - FMousePos.y()) <= threshold) return;
    FStatus = TToolFormStatus::tsMoving;
    FMoveFrame = ComputeMoveFrame(p);
    UpdateMoveFrame();
    return;
  }
  const TMoveFrame frame = ComputeMoveFrame(p);
  const TRect& a = frame.Rect;
  const TRect& b = FMoveFrame.Rect;
  if (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom) return;
  FMoveFrame = frame;
  UpdateMoveFrame();
}

void TToolForm::mouseReleaseEvent(QMouseEvent* event) {
  if (FResizeEdges) {
    ResizeTo(event->globalPosition().toPoint());
    FResizeEdges = {};
    return;
  }
  if (FStatus == TToolFormStatus::tsIdle) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const bool moving = FStatus == TToolFormStatus::tsMoving;
  FStatus = TToolFormStatus::tsIdle;
  releaseMouse();
  if (!moving) return;
  FMoveFrame = ComputeMoveFrame(event->globalPosition().toPoint());
  UpdateMoveFrame();
}

TMoveFrame TToolForm::ComputeMoveFrame(QPoint p) const {
  TMoveFrame frame;
  QWidget* under = nullptr;
  for (QWidget* form : FormsFrontToBack()) {
    if (form == this || form == FDragOverlay.get() || !form->isVisible()) continue;
    if (form->frameGeometry().contains(p)) {
      under = form;
      break;
    }
  }
  TToolManager& manager = FToolConfig.Manager();
  for (int i = 0; under && i < manager.DockBarCount(); ++i) {
    auto* bar = dynamic_cast<TAdvDockBar*>(&manager.DockBars(i));
    if (!bar) continue;
    TRect zone = bar->DockRect();
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    zone = TRect{zone.Left + origin.x(), zone.Top + origin.y(), zone.Right + origin.x(), zone.Bottom + origin.y()};
    if (bar->width() == 0) {
      zone.Left -= bar->FullWidth();
      zone.Right -= bar->FullWidth();
    }
    if (!Contains(zone, p) || !under->isAncestorOf(bar) || !bar->CanDock(const_cast<TToolForm&>(*this))) continue;
    frame.Docked = true;
    frame.DockBar = bar;
    frame.Rect = zone;
    int nearest = std::numeric_limits<int>::max();
    int lastBottom = 0;
    for (int j = 0; j < bar->ToolCount(); ++j) {
      TToolPanel& panel = bar->Tools(j);
      if (!panel.Config().Docked()) continue;
      const QRect r(panel.mapToGlobal(QPoint(0, 0)), panel.size());
      if (std::abs(r.top() - p.y()) < nearest) {
        nearest = std::abs(r.top() - p.y());
        frame.Target = &panel;
        frame.Rect = TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      }
      lastBottom = r.top() + r.height();
    }
    int minWidth = 0;
    int minHeight = 0;
    GetToolMinSize(this, minWidth, minHeight);
    const int h = std::max(minHeight, FToolConfig.FullHeight());
    if (!FToolConfig.Docked() && std::abs(lastBottom - p.y()) < nearest) {
      frame.Target = nullptr;
      frame.Rect.Top = std::max(zone.Top, lastBottom - h);
    } else {
      frame.Rect.Bottom = std::min(frame.Rect.Top + h, zone.Bottom);
    }
    return frame;
  }
  const TRect floating = FToolConfig.FloatingRect();
  QSize size(floating.Right - floating.Left, floating.Bottom - floating.Top);
  // A tool that never floated takes its docked form's size and a caption strip.
  if (size.isEmpty()) size = QSize(width(), height() + (FToolPanel ? ScaleDpi(*this, CaptionStripHeight) : 0));
  const QPoint at = FOrigin + p - FMousePos;
  frame.Rect = TRect{at.x(), at.y(), at.x() + size.width(), at.y() + size.height()};
  return frame;
}

void TToolForm::UpdateMoveFrame() {
  const bool dropped = FStatus == TToolFormStatus::tsIdle;
  if (!FMoveFrame.Docked) {
    FDragOverlay.reset();
    FToolConfig.SetFloatingRect(KeepOnWorkArea(FMoveFrame.Rect, ScaleDpi(*this, CaptionStripHeight)));
    show();
    if (dropped) {
      FinishMove(TMoveResult::mrFloat, QPoint());
    } else if (FToolPanel) {
      // Dragged out of its dock: the tool floats at once and its new window carries on with the move. This form
      // gives up the mouse now; it goes when the tool floats.
      FStatus = TToolFormStatus::tsIdle;
      releaseMouse();
      FinishMove(TMoveResult::mrFloatAndDrag, FMousePos - FOrigin);
    }
    return;
  }
  if (!dropped) {
    if (FDragOverlay)
      FDragOverlay->setGeometry(ToolFormToQRect(FMoveFrame.Rect));
    else
      FDragOverlay = std::make_unique<TDragOverlay>(FMoveFrame.Rect);
    return;
  }
  FDragOverlay.reset();
  // Docked tools first, then the floating ones, each group in its order; then this tool before the target.
  TToolManager& manager = FToolConfig.Manager();
  std::vector<TToolConfig*> floating;
  for (int i = 0; i < manager.ToolCount(); ++i)
    if (!manager.Tools(i).Docked()) floating.push_back(&manager.Tools(i));
  for (TToolConfig* tool : floating) tool->Move(manager.ToolCount() - 1);
  const int index = FMoveFrame.Target ? FMoveFrame.Target->Config().ChildIndex() : manager.ToolCount() - 1;
  FToolConfig.Move(index);
  FinishMove(TMoveResult::mrDock, QPoint());
}

void TToolForm::FinishMove(TMoveResult result, QPoint grabOffset) {
  // Docking or floating replaces this form, so the change runs after this event's handling, through the
  // configuration alone; a form deleted before then never gets the call.
  TToolConfig* config = &FToolConfig;
  QMetaObject::invokeMethod(
      this,
      [config, result, grabOffset] {
        config->SetDocked(result == TMoveResult::mrDock);
        if (result == TMoveResult::mrDock) return;
        config->SetVisible(true);
        if (result != TMoveResult::mrFloatAndDrag) return;
        const TRect r = config->FloatingRect();
        const QPoint at = QCursor::pos() - grabOffset;
        config->SetFloatingRect(TRect{at.x(), at.y(), at.x() + r.Right - r.Left, at.y() + r.Bottom - r.Top});
        if (TToolForm* form = config->Form()) form->BeginMove();
      },
      Qt::QueuedConnection);
}

}  // namespace zt
