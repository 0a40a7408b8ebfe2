/*
 * Shows the properties of the current fractal on four pages and lets the user select, rename,
 * flag, move and blend its layers. A fractal change runs from FractalChanged through UpdateCaption
 * and UpdatePage to the visible page; for the layers page that rebuilds FRows, the table that maps
 * list lines to layer items, and then brings the list box into line with it. User input goes the
 * other way: the list's callbacks look up the item of a line in FRows and change the fractal.
 * FRows can lag behind the current fractal, so code that takes a line number checks it through
 * LineItem or compares the two fractals first. Construction order matters, because menus,
 * controls, help texts, adapters and settings each build on the step before.
 */
#include "tools/fractal/FractalToolForm.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/ClientSize.h"
#include "controls/DrawingRoutines.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/PainterCanvas.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "controls/XServer.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/LayerVisitors.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalManager.h"
#include "tools/ToolFormSupport.h"
#include "tools/fractal/CreditsList.h"
#include "tools/fractal/LayerFlags.h"
#include "tools/fractal/LayerMoves.h"
#include "values/AnimatedOrdinal.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kFractalToolFormMargin = 4;
constexpr int kGutter = 65;
constexpr int kIndentStep = 12;
// Holds both pictures of a group line: the expand box at offset 2 and the folder at offset 24,
// which is 16 wide and so ends exactly at 40. Moving the folder in DrawLayerMargin means changing
// this too.
constexpr int kGroupMargin = 40;
constexpr int kGlyphSize = 16;
constexpr int kMinLineHeight = 23;
constexpr int kStripeWidth = 8;
constexpr int kFractalToolFormButtonSize = 24;
// Serves twice: as the connector's distance from the left of the button and as the length of its
// horizontal arm.
constexpr int kConnectorX = 8;
constexpr int kClientWidth = 260;
constexpr int kClientHeight = 420;
constexpr int kCreditsHeight = 79;
constexpr int kFractalToolFormMinCreditsHeight = 55;
// What the credits panel leaves of the client height at least.
constexpr int kCreditsRoom = 70;

constexpr TColorRef kSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr TColorRef kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr TColorRef kBlack = RGB(0, 0, 0);

// A TColorRef keeps red in the lowest byte and blue in the third, the reverse of Qt's usual order,
// so 0x0000FF is pure red here.
QColor QColorOf(TColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Repaints the thumbnails of the layers whose previews are out of date.
class TInvalidatePreviewAction : public TLayerEnumerator {
 public:
  TInvalidatePreviewAction(TEditListBox& list, const TLayerRows& rows) : FList(list), FRows(rows) {}

 protected:
  // Only the margin is repainted, since that is where the thumbnail sits; the caption stays
  // untouched. A layer for which LineOf gives a negative number has no line to repaint and is
  // skipped.
  void VisitLayer(TLayer& layer) override {
    if (!layer.PreviewChanged()) return;
    if (const int line = FRows.LineOf(&layer); line >= 0) FList.InvalidateMargin(line);
  }

 private:
  TEditListBox& FList;
  const TLayerRows& FRows;
};

// The glyphs of the list's buttons and group lines, drawn here at 16 x 16.
QImage LayerGlyphs() {
  // One strip holds the glyphs side by side, and a glyph's place in it is its index in FImages.
  // The drawing order must therefore stay in step with the li constants: visible, editable,
  // transparent, group, collapsed, expanded. Each translate moves the origin one cell on from the
  // last, so the drawing code always works in coordinates from 0 to 15.
  constexpr int size = kGlyphSize;
  QImage strip(size * TFractalToolForm::liCount, size, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x20, 0x20, 0x20);
  p.setPen(QPen(ink, 1.2));
  // Visible: an eye.
  QPainterPath eye;
  eye.moveTo(1.5, 8);
  eye.quadTo(8, 1.5, 14.5, 8);
  eye.quadTo(8, 14.5, 1.5, 8);
  p.drawPath(eye);
  p.setBrush(ink);
  p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
  // Editable: a pencil.
  p.translate(size, 0);
  p.setBrush(QColor(0xE8, 0xB0, 0x40));
  p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(4, 10), QPointF(11, 3), QPointF(13, 5), QPointF(6, 12)}));
  // Transparent: a checkerboard.
  p.translate(size, 0);
  // Antialiasing stays off from here on, which keeps the straight edges of the remaining glyphs
  // sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(ink);
  p.setBrush(Qt::white);
  p.drawRect(2, 2, 11, 11);
  // Fills the five cells of nine where x + y is even. Cells start at 3 and 7 and are 3 wide; the
  // last one starts at 3 + 8 - 1 = 10 and is 4 wide, so it covers 10 to 13 and meets the frame's
  // right edge at 13.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if ((x + y) % 2 == 0) p.fillRect(3 + x * 4 - (x == 2), 3 + y * 4 - (y == 2), 3 + (x == 2), 3 + (y == 2), ink);
  // Group: a folder.
  p.translate(size, 0);
  p.setBrush(QColor(0xF0, 0xD0, 0x70));
  p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
  // Collapsed and expanded: a box with plus and minus.
  for (const bool plus : {true, false}) {
    // Moving before drawing leaves the folder's cell first. The plus comes before the minus
    // because collapsed precedes expanded in the strip.
    p.translate(size, 0);
    p.setBrush(Qt::white);
    p.drawRect(3, 3, 9, 9);
    p.drawLine(5, 7, 10, 7);
    if (plus) p.drawLine(7, 5, 7, 10);
  }
  return strip;
}

}  // namespace

// ---- TLayerListBox ----

TLayerListBox::TLayerListBox(TFractalToolForm& form, QWidget* parent) : TEditListBox(parent), FForm(form) {}

// Moves the margin to the right of the gutter, which belongs to the line's buttons; only the
// vertical extent of the given rectangle is used.
void TLayerListBox::DrawMargin(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState) {
  FForm.DrawLayerMargin(canvas, item, QRect(Gutter(), rect.top(), margin, rect.height()));
}

// Lets the form draw greyed captions and leaves the others to the base class. The base class is
// skipped for a greyed line, so its separator has to be drawn here as well.
void TLayerListBox::DrawText(QPainter& canvas, int item, int margin, const QRect& rect, TOwnerDrawState state,
                             bool separator) {
  const QRect area(QPoint(Gutter() + margin, rect.top()), rect.bottomRight());
  if (!FForm.DrawGreyedText(canvas, item, area, state)) {
    TEditListBox::DrawText(canvas, item, margin, rect, state, separator);
    return;
  }
  if (!separator) return;
  // The separator begins at the indent of the line below. For a layer there, OnGetItemMargin
  // answers Margin() plus the indent, so taking Margin() off again leaves the gutter plus the
  // indent. The last line has nothing below it and gets a separator from the gutter on.
  const int left = item + 1 < Count() ? Gutter() + GetItemMargin(item + 1) - Margin() : Gutter();
  const QRect line(left, rect.bottom(), rect.right() + 1 - left, 1);
  // The solid fill comes first because the dithered brush leaves gaps, through which the line's
  // own background would otherwise show.
  canvas.fillRect(line, SystemColor(TSystemColor::clWindow));
  canvas.fillRect(line, QBrush(SystemColor(TSystemColor::clWindowText), Qt::Dense4Pattern));
}

// A drag of layer lines is repacked as TLayerDragData before the base class runs it; button drags
// and foreign objects pass through unchanged. The drag source has to be read from the original
// data, before the copy, and only content stored under a format is carried over.
void TLayerListBox::ExecuteDrag(std::unique_ptr<QMimeData> data, bool buttonDrag) {
  if (buttonDrag || dynamic_cast<TLayerDragObject*>(DragSourceOf(data.get()).Object) == nullptr) {
    TEditListBox::ExecuteDrag(std::move(data), buttonDrag);
    return;
  }
  auto layers = std::make_unique<TLayerDragData>();
  for (const QString& format : data->formats()) layers->setData(format, data->data(format));
  TEditListBox::ExecuteDrag(std::move(layers), buttonDrag);
}

// ---- the opacity bar ----

void PaintOpacityInterior(QPainter& painter, const QRect& rect, bool enabled, int stripeWidth) {
  if (!enabled) {
    painter.fillRect(rect, SystemColor(TSystemColor::clBtnFace));
    return;
  }
  const int width = std::max(rect.width(), 1);
  // Paints column by column, with stripes alternating between silver and white and a blend weight
  // that rises from 0 towards 255. In a bar 100 wide with stripes of 8, column 50 lies in stripe
  // 6, an even one and so silver, with weight 50 * 255 / 100 = 127. The stripe width must be at
  // least 1, as it is a divisor.
  for (int x = rect.left(); x <= rect.right(); ++x) {
    const TColorRef stripe = ((x - rect.left()) / stripeWidth) % 2 == 0 ? kSilver : kWhite;
    const int weight = (x - rect.left()) * 255 / width;
    painter.fillRect(QRect(x, rect.top(), 1, rect.height()), QColorOf(BlendColors(kBlack, stripe, weight)));
  }
}

// ---- TFractalToolForm ----

TFractalToolForm::TFractalToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setObjectName("FractalToolForm");
  setWindowTitle("Fractal Properties");
  CreateImages();
  // Both menus must exist before CreateControls, which hands FLayerMenu to the list as its popup
  // menu at the end.
  FLayerMenu = std::make_unique<QMenu>();
  FLayerAddMenu = std::make_unique<QMenu>();
  CreateControls();
  SetHelpContexts();
  // The two adapters are created while this group is current, so UpdateLayersPage can refill both
  // within one multi update. They start without a source, and the group is closed again so that
  // later adapters do not join it.
  FLayerAdapters = BeginAdapterGroup();
  FMergeModeAdapter = CreateOrdinalAdapter(*FLayerMergeInput, nullptr);
  FOpacityAdapter = CreateOrdinalAdapter(*FLayerOpacityTrackBar, nullptr);
  SetCurrentAdapterGroup(nullptr);
  resize(ScaledClientSize(*this, kClientWidth, kClientHeight));
  // Only the interval is set here; UpdateLayersPage starts the timer once there is a fractal to
  // show.
  FPreviewTimer.setInterval(kPreviewInterval);
  QObject::connect(&FPreviewTimer, &QTimer::timeout, this, [this] { PreviewTimerTimer(); });
  // Each subscription in the constructor has its counterpart in the destructor. The handlers are
  // bound to this object, so a new one here needs a matching Unsubscribe there.
  FractalManager().Subscribe(TNotifyEvent::Of<&TFractalToolForm::FractalChanged>(this),
                             TFractalEvents{TFractalEvent::feChange}, this);
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TFractalToolForm::ClipboardChanged>(this));
  if (UIConfigManager() != nullptr)
    UIConfigManager()->Subscribe(TNotifyEvent::Of<&TFractalToolForm::ConfigChanged>(this));
  // Comes after the resize, because the height of the credits panel is limited by the window's
  // client height, and before UpdateCaption, which fills whichever page the settings have chosen.
  ReadSettings();
  UpdateCaption();
  UpdateInputDelay();
}

// Unsubscribes first, so no notification reaches a form that is going away. The settings are
// stored while the page control and the inputs still exist, since their values are read from them;
// the child widgets are deleted only later, by the QWidget destructor. The rollover timer goes
// too, as its callback holds this pointer.
TFractalToolForm::~TFractalToolForm() {
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TFractalToolForm::FractalChanged>(this));
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TFractalToolForm::ClipboardChanged>(this));
  if (UIConfigManager() != nullptr)
    UIConfigManager()->Unsubscribe(TNotifyEvent::Of<&TFractalToolForm::ConfigChanged>(this));
  StoreSettings();
  StopRolloverTimer(this);
}

void TFractalToolForm::CreateImages() {
  FImages.BeginUpdate();
  FImages.Add(LayerGlyphs());
  FImages.EndUpdate();
}

void TFractalToolForm::CreateControls() {
  FPageControl = new TAdvPageControl(this);
  FLayersTab = new QWidget;
  // The order of the tabs must match the page constants such as kLayersPage, which are compared
  // with currentIndex and also stored in the settings.
  FPageControl->addTab(FLayersTab, "Layers");
  FPageControl->addTab(CreateImagePage(), "Image");
  FPageControl->addTab(CreateHistoryPage(), "History");
  FPageControl->addTab(CreateCommentsPage(), "Comments");
  FComCreditsPanel->resize(FComCreditsPanel->width(), ScaleDpi(*this, kCreditsHeight));
  // Connected only after the tabs are in, because adding the first one already changes the current
  // index and would run UpdatePage before the layer controls and adapters exist.
  QObject::connect(FPageControl, &QTabWidget::currentChanged, this, [this] { UpdatePage(); });

  auto* layers = new QVBoxLayout(FLayersTab);
  const int margin = ScaleDpi(*this, kFractalToolFormMargin);
  layers->setContentsMargins(margin, margin, margin, margin);
  layers->setSpacing(margin);
  auto* top = new QHBoxLayout;
  FLayerMergeInput = new TAnimationComboBox(TComboBoxStyle::csDropDownList, FLayersTab);
  FLayerMergeInput->setMaxVisibleItems(20);
  FLayerMergeInput->setToolTip("Merge Mode (Shift+Alt+PgUp/PgDn)");
  FLayerMergeInput->setAccessibleName("Merge Mode");
  FLayerOpacityTrackBar = new TAnimationTrackBar(FLayersTab);
  FLayerOpacityTrackBar->SetMin(0);
  FLayerOpacityTrackBar->SetMax(100);
  FLayerOpacityTrackBar->setToolTip("Opacity (Shift+Alt+1..9, 0, Left, Right)");
  // The percentage shows in the track.
  FLayerOpacityTrackBar->SetInteriorText("100%");
  // The callback also notes in FLayerOpacityText whether this paint drew a percentage.
  // UpdateLayersPage compares that note with the present state to decide whether the bar needs
  // another paint.
  FLayerOpacityTrackBar->OnPaintInterior = [this](TAdvTrackBar& bar, QPainter& painter, const QRect& r) {
    PaintOpacityInterior(painter, r, bar.isEnabled(), ScaleDpi(*this, kStripeWidth));
    FLayerOpacityText = Fractal() != nullptr;
    if (!FLayerOpacityText) return;
    painter.setFont(bar.font());
    painter.setPen(bar.isEnabled() ? QColor(Qt::white) : palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(QRect(r.left(), r.top(), r.width() - 1, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(bar.Position()) + "%");
  };
  top->addWidget(FLayerMergeInput, 1);
  top->addWidget(FLayerOpacityTrackBar, 1);
  layers->addLayout(top);

  CreateLayerList();
  layers->addWidget(FLayerList, 1);

  auto* buttons = new QHBoxLayout;
  // Builds one button and appends it to the row, so the order of the calls below is the order on
  // screen. Only the part of the hint before the bar character becomes the tooltip: "Add...|"
  // shows as "Add...".
  const auto makeButton = [&](const char* hint, int image) {
    auto* button = new TAdvSpeedButton(FLayersTab);
    button->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
    button->SetImages(&FImages);
    button->SetImageIndex(image);
    button->setFixedSize(ScaleDpi(*this, kFractalToolFormButtonSize), ScaleDpi(*this, kFractalToolFormButtonSize));
    buttons->addWidget(button);
    return button;
  };
  FLayerAddButton = makeButton("Add...|", liVisible);
  FLayerRemoveButton = makeButton("Delete (Shift+Alt+D)|", liTransparent);
  FLayerMaskButton = makeButton("Use as Mask (Shift+Alt+K)|", liEditable);
  FLayerMaskOnlyButton = makeButton("Show Mask Only (Shift+Alt+O)|", liEditable);
  FLayerNewGroupButton = makeButton("New Group (Shift+Alt+G)|", liGroup);
  // Toggle buttons that show the active item's mask mode.
  for (TAdvSpeedButton* button : {FLayerMaskButton, FLayerMaskOnlyButton}) {
    // Separate group numbers keep the two buttons from releasing each other, and AllowAllUp lets a
    // pressed one be released again, so any combination of the two is possible.
    button->SetGroupIndex(button == FLayerMaskButton ? 1 : 2);
    button->SetAllowAllUp(true);
  }
  buttons->addStretch(1);
  layers->addLayout(buttons);
  // Takes only drags of layer lines, and only while the list has more than one line. The delete
  // cursor appears while a drop would be accepted; leaving the button brings the normal drag
  // cursor back. The drop itself is just a click on the button, so dragging and clicking share one
  // path.
  FLayerRemoveButton->OnDragOver = [this](const TDragSource& source, QPoint, TDragState state, bool& accept) {
    accept = dynamic_cast<TLayerDragObject*>(source.Object) != nullptr && FLayerList->Count() > 1 &&
             FLayerRemoveButton->isEnabled();
    FLayerList->SetDragCursor(accept && state != TDragState::dsDragLeave ? crDelete : crDrag);
  };
  FLayerRemoveButton->OnDragDrop = [this](const TDragSource&, QPoint) { FLayerRemoveButton->Click(); };

  CreateLayerMenus();
  FLayerList->SetPopupMenu(FLayerMenu.get());
}

// Every control answers F1 and the help button with its popup text; a label with the text of its input.
void TFractalToolForm::SetHelpContexts() {
  // The zt:: is needed: inside the class the member of the same name hides the free function, and
  // the unqualified name would find only the member.
  zt::SetHelpContexts({
      {FLayerMergeInput, "LayerMergeInput", 1100},
      {FLayerOpacityTrackBar, "LayerOpacityTrackBar", 1101},
      {FLayerList, "LayerList", 1102},
      {FLayerAddButton, "LayerAddButton", 1103},
      {FLayerRemoveButton, "LayerRemoveButton", 1104},
      {FLayerMaskButton, "LayerMaskButton", 1105},
      {FLayerMaskOnlyButton, "LayerMaskOnlyButton", 1106},
      {FLayerNewGroupButton, "LayerNewGroupButton", 1107},
      {FImgWidthInput, "ImgWidthInput", 1110},
      {FImgHeightInput, "ImgHeightInput", 1111},
      {FImgUnitInput, "ImgUnitInput", 1112},
      {FImgResolutionInput, "ImgResolutionInput", 1113},
      {FImgResolutionUnitInput, "ImgResolutionUnitInput", 1114},
      {FImgAspectCheck, "ImgAspectCheck", 1115},
      {FImgResizeCheck, "ImgResizeCheck", 1116},
      {FImgAntiAliasingCheck, "ImgAntiAliasingCheck", 1117},
      {FImgMemoryValue, "ImgMemoryValue", 1118},
      {FHistoryList, "HistoryList", 1120},
      {FComCreditsList, "ComCreditsList", 1130},
      {FComResetCreditsButton, "ComResetCreditsButton", 1131},
      {FComCommentsMemo, "ComCommentsMemo", 1132},
      {FComCopyrightButton, "ComCopyrightButton", 1133},
      {FComResetCommentsButton, "ComResetCommentsButton", 1134},
  });
  SetLabelHelpContexts(*this);
}

// Creates the list and connects it to the fractal through callbacks. They receive line numbers,
// not items, and resolve them at the time of the call, since the lines may have changed after the
// list was last filled.
void TFractalToolForm::CreateLayerList() {
  FLayerList = new TLayerListBox(*this, FLayersTab);
  FLayerList->SetMultiSelect(true);
  FLayerList->SetButtonCount(3);
  FLayerList->SetGutter(ScaleDpi(*this, kGutter));
  FLayerList->SetItemSeparators(true);
  FLayerList->SetImages(&FImages);
  FLayerList->setMouseTracking(true);
  TEditListBox& list = *FLayerList;
  list.OnClick = [this](TEditListBox&) { LayerListClick(); };
  list.OnAdvancedButtonGet = [this](TEditListBox&, int line, int button, int& image, TEditListButtonState& state) {
    if (LineItem(line) == nullptr) return;
    image = button == kVisibleButton ? liVisible : button == kEditableButton ? liEditable : liTransparent;
    state = FRows.ButtonState(line, button);
  };
  // The fractal's BeginUpdate and EndUpdate are split over two callbacks because the bracket has
  // to span several calls of the list; a scoped TUpdateBracket would end with the first one.
  list.OnButtonBeginUpdate = [this](TEditListBox&) {
    if (Fractal() != nullptr) Fractal()->BeginUpdate();
  };
  list.OnButtonEndUpdate = [this](TEditListBox&) {
    if (Fractal() != nullptr) Fractal()->EndUpdate();
  };
  list.OnButtonSet = [this](TEditListBox&, int line, int button, bool value) {
    if (TLayerItem* item = LineItem(line)) SetLayerFlag(*item, button, value);
  };
  // Setting handled keeps the list from its default treatment of the click. The mask test comes
  // before the Shift test, so a Shift+click on the connector of a mask line does nothing either. A
  // plain click is left to the list, while Shift+click goes to SetLayerFlagAlone. Fractal() can be
  // dereferenced there because LineItem gives null without a fractal.
  list.OnButtonClick = [this](TEditListBox&, int line, int button, TShiftState shift, bool& handled) {
    TLayerItem* item = LineItem(line);
    if (item == nullptr) {
      handled = true;
      return;
    }
    // A mask line has no visibility button.
    if (button == kVisibleButton && FRows.IsMaskLine(line)) {
      handled = true;
      return;
    }
    if (!shift.Shift) return;
    SetLayerFlagAlone(*Fractal(), *item, button);
    handled = true;
  };
  list.OnButtonDraw = [this](TEditListBox&, int line, int button, QPainter& canvas, const QRect& itemRect,
                             const QRect& buttonRect, bool& defaultDraw) {
    if (button != kVisibleButton || LineItem(line) == nullptr || !FRows.IsMaskLine(line)) return;
    defaultDraw = false;
    // The connector to the item, on the buttons' strip of the line: down from the line's top, right at its
    // middle.
    const QBrush pattern(SystemColor(TSystemColor::clBtnShadow), Qt::Dense4Pattern);
    // Vertical positions count from the top of the line. With a line height of 23 the middle is
    // 11: a connector that continues to the bottom covers rows 0 to 22, one that ends here covers
    // rows 0 to 12, and the arm leaves to the right at row 11.
    const int x = buttonRect.left() + ScaleDpi(*this, kConnectorX);
    const int middle = itemRect.height() / 2;
    const int bottom = FRows.ConnectorToBottom(line) ? itemRect.height() - 1 : middle + 1;
    canvas.fillRect(QRect(x, 0, 1, bottom + 1), pattern);
    canvas.fillRect(QRect(x + 1, middle, ScaleDpi(*this, kConnectorX), 1), pattern);
  };
  // A group line needs room for its expand box and folder, any other line for its thumbnail, which
  // Margin() already allows for. The indent is added in both cases.
  list.OnGetItemMargin = [this](TEditListBox& sender, int line, int& margin) {
    if (LineItem(line) == nullptr) return;
    const TLayerItemInfo& row = FRows.Row(line);
    margin = row.Item->AsGroup() != nullptr ? row.Indent + ScaleDpi(*this, kGroupMargin)
                                            : sender.Margin() + row.Indent;
  };
  list.OnDrawSeparator = [this](TEditListBox&, int line, bool& drawSeparator) {
    if (LineItem(line) != nullptr) drawSeparator = FRows.SeparatorBelow(line);
  };
  // Editing works on the fractal's active item rather than on a line number, and the edit box
  // starts with the caption taken from the item itself.
  list.OnEditing = [this](TEditListBox&, QString& s, bool& allowEdit) {
    TInteractiveFractal* fractal = Fractal();
    allowEdit = fractal != nullptr && fractal->ActiveItem() != nullptr;
    if (allowEdit) s = QString::fromStdString(fractal->ActiveItem()->Caption());
  };
  // An empty text is dropped and the old caption stays. The active item is looked up again, since
  // it may have gone while the edit box was open.
  list.OnEdited = [this](TEditListBox&, QString& s) {
    TInteractiveFractal* fractal = Fractal();
    if (fractal == nullptr || fractal->ActiveItem() == nullptr || s.isEmpty()) return;
    TUpdateBracket bracket(*fractal);
    fractal->ActiveItem()->SetCaption(s.toStdString());
  };
  // The scroll position is kept in the fractal, so each fractal gets its own back when
  // UpdateLayersPage shows it again.
  list.OnScroll = [this](TEditListBox& sender) {
    if (TInteractiveFractal* fractal = Fractal()) fractal->SetLayerListScrollPos(sender.TopIndex());
  };
  list.OnMouseMove = [this](TShiftState, int x, int y) { RolloverCheck(QPoint(x, y)); };
  // A press on the expand box only toggles the group. Disallowing it keeps the list from treating
  // it as a click that changes the selection.
  list.OnMouseAllow = [this](TShiftState, int x, int y, bool& allowed) {
    const int line = ExpandButtonAt(QPoint(x, y));
    if (line < 0) return;
    allowed = false;
    ToggleExpanded(line);
  };
  // The type of this object is what marks a layer drag: ExecuteDrag, the delete button and
  // OnAdvancedDrag recognise it by a dynamic_cast.
  list.OnStartDrag = [this](std::unique_ptr<TDragObject>& object) {
    object = std::make_unique<TLayerDragObject>(FLayerList);
  };
  list.OnAdvancedDrag = [this](TEditListBox&, const TDragSource& source, int line, TEditListPart& part, bool dropped,
                               bool& accept) {
    // Refuses until proven otherwise. The same call to MoveSelectedLayers answers while the mouse
    // hovers and does the move on the drop, told apart by the dropped flag, so what is offered and
    // what is done follow one set of rules.
    accept = false;
    if (dynamic_cast<TLayerDragObject*>(source.Object) == nullptr || Fractal() == nullptr) return;
    // Past the last line means after the last item of the top list.
    if (line >= FRows.Count()) line = -1;
    // The value -1 stands for the end of the top list and has no row, so it must bypass the
    // validity check.
    if (line != -1 && !FRows.RowValid(line)) return;
    accept = MoveSelectedLayers(FRows, line, part, dropped);
  };
}

void TFractalToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  // The page control's own border disappears under the window's edges.
  const QRect client = contentsRect();
  // A client area of 260 by 420 gives a page control at x = -1 that is 263 wide and 422 high: one
  // pixel lies outside on the left and two each on the right and at the bottom.
  FPageControl->setGeometry(client.left() - 1, client.top(), client.width() + 3, client.height() + 2);
}

// Returns null unless there is a fractal, FRows was built for that very fractal and the line is a
// valid row. After a switch of fractals the rows still describe the former one until
// UpdateLayersPage runs, and the comparison keeps them from being used in the meantime.
TLayerItem* TFractalToolForm::LineItem(int line) const {
  return Fractal() != nullptr && Fractal() == FRows.Fractal() && FRows.RowValid(line) ? FRows.Row(line).Item
                                                                                        : nullptr;
}

// ---- refreshing ----

void TFractalToolForm::FractalChanged(TObject*) { UpdateCaption(); }

void TFractalToolForm::ClipboardChanged(TObject*) {
  // The Paste item depends on the clipboard.
  if (FPageControl->currentIndex() == kLayersPage) UpdatePage();
}

void TFractalToolForm::ConfigChanged(TObject*) { UpdateInputDelay(); }

// Returns early when the delay is the same as before, because any change of configuration ends up
// here and setting the delays goes through the form's controls.
void TFractalToolForm::UpdateInputDelay() {
  if (UIConfigManager() == nullptr) return;
  const int delay = UIConfigManager()->General().ToolInputDelay();
  if (FInputDelay == delay) return;
  FInputDelay = delay;
  SetInputDelays(*this, delay);
}

void TFractalToolForm::UpdateCaption() {
  TInteractiveFractal* fractal = Fractal();
  SetFormCaption(*this, "Fractal Properties", fractal != nullptr ? fractal->Caption() : std::string());
  UpdatePage();
}

void TFractalToolForm::UpdatePage() {
  // Stopped first for any page; the layers page starts it again when it has a fractal, so no tick
  // arrives for a page that is not being shown.
  FPreviewTimer.stop();
  if (FPageControl->currentIndex() == kLayersPage) {
    UpdateLayersPage();
    return;
  }
  if (FPageControl->currentIndex() == kImagePage) UpdateImagePage();
  if (FPageControl->currentIndex() == kHistoryPage) UpdateHistoryPage();
  if (FPageControl->currentIndex() == kCommentsPage) UpdateCommentsPage();
  FMergeModeAdapter->AddSource(nullptr, 0, 0);
}

// Gives 0 by 0 without a fractal. The line geometry and DrawLayerMargin both take the size from
// here, which keeps the thumbnail and the space reserved for it in agreement.
QSize TFractalToolForm::ThumbnailSize() const {
  std::int32_t width = 0, height = 0;
  if (TInteractiveFractal* fractal = Fractal())
    LayerPreviewSize(fractal->Width(), fractal->Height(), logicalDpiX(), width, height);
  return {width, height};
}

void TFractalToolForm::UpdateLayersPage() {
  TInteractiveFractal* fractal = Fractal();
  FLayerList->setEnabled(fractal != nullptr);
  // Without a fractal the rows, the sources and the list are emptied. The two move items are
  // disabled by hand, as their state otherwise comes from a trial move over the rows.
  if (fractal == nullptr) {
    FRows.Build(nullptr, 0);
    FMergeModeAdapter->AddSource(nullptr, 0, 0);
    FOpacityAdapter->AddSource(nullptr, 0, 0);
    UpdateLayerCommands(nullptr);
    FLayerMoveUpItem->setEnabled(false);
    FLayerMoveDownItem->setEnabled(false);
    FLayerList->clear();
  } else {
    TLayerItem* active = fractal->ActiveItem();
    UpdateLayerCommands(fractal);

    // Line geometry.
    const QSize thumbnail = ThumbnailSize();
    // At 96 DPI a thumbnail 32 high gives a line of 32 + 4 + 1 = 37, while one 16 high would give
    // 21 and is raised to the least height of 23.
    FLayerList->SetItemHeight(
        std::max(thumbnail.height() + ScaleDpi(*this, 4) + 1, ScaleDpi(*this, kMinLineHeight)));
    // DrawLayerMargin puts the thumbnail at offset 3 with a frame of one pixel around it. At 96
    // DPI the frame thus reaches from offset 2 to width + 3, which a margin of width + 4 just
    // contains.
    FLayerList->SetMargin(thumbnail.width() + ScaleDpi(*this, 4));
    FRows.Build(fractal, ScaleDpi(*this, kIndentStep));

    // Merge modes and the adapters.
    int minValue = 0;
    const std::string& modes = MergeModeChoices(*fractal, minValue);
    // The combo box is refilled only when the choices differ, since clearing it also loses its
    // current entry. MergeModeChoices sets minValue as well, which the adapter needs even when the
    // names stay the same.
    if (modes != FLayerMergeModeEnum) {
      FLayerMergeModeEnum = modes;
      QStringList items;
      for (const std::string& name : SplitCommaText(modes)) items << QString::fromStdString(name);
      FLayerMergeInput->clear();
      FLayerMergeInput->addItems(items);
    }
    // Collects the sources of the selected lines as one change. The scope exit closes the multi
    // update even if adding a source throws.
    FLayerAdapters->BeginMultiUpdate();
    {
      TScopeExit endMulti([&] { FLayerAdapters->EndMultiUpdate(); });
      for (int line = 0; line < FRows.Count(); ++line) {
        TLayerItem& item = *FRows.Row(line).Item;
        // The merge mode and opacity controls work on the selected items; masks are left out and
        // contribute no source to either.
        if (!item.Selected() || item.Mask() != TLayerMask::lmNormal) continue;
        FMergeModeAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&item.MergeMode()), 0, minValue);
        FOpacityAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&item.Opacity()), 0, 0);
      }
    }

    // The lines: only what changed when their number stays.
    const QSignalBlocker blocker(FLayerList);
    // An equal count does not mean equal items, so captions and selection are still compared line
    // by line. Entries that already match are left alone, which spares the list needless changes.
    if (FLayerList->Count() == FRows.Count()) {
      for (int line = 0; line < FRows.Count(); ++line) {
        const TLayerItem& item = *FRows.Row(line).Item;
        QListWidgetItem& entry = *FLayerList->item(line);
        const QString caption = QString::fromStdString(item.Caption());
        if (entry.text() != caption) entry.setText(caption);
        if (FLayerList->Selected(line) != item.Selected()) FLayerList->SetSelected(line, item.Selected());
      }
    } else {
      // Painting is suspended while the list is rebuilt, so the half-filled state never shows. The
      // selection follows in a second pass, once the entries it refers to exist.
      FLayerList->setUpdatesEnabled(false);
      FLayerList->clear();
      for (int line = 0; line < FRows.Count(); ++line)
        FLayerList->addItem(QString::fromStdString(FRows.Row(line).Item->Caption()));
      for (int line = 0; line < FRows.Count(); ++line)
        FLayerList->SetSelected(line, FRows.Row(line).Item->Selected());
      FLayerList->setUpdatesEnabled(true);
    }
    const int activeLine = FRows.LineOf(active);
    // NoUpdate moves the current row without touching the selection that was just set. The active
    // item can be without a line, in which case the current row stays as it is.
    if (activeLine >= 0 && FLayerList->ItemIndex() != activeLine)
      FLayerList->setCurrentRow(activeLine, QItemSelectionModel::NoUpdate);
    // Comes after the current row is set, because that can scroll the list by itself and would
    // override the stored position.
    FLayerList->SetTopIndex(fractal->LayerListScrollPos());
    FLayerList->viewport()->update();

    FPreviewTimer.start();
    const int from = FLayerList->ItemIndex();
    // With false as the last argument the move is only tried, not made, and the result enables the
    // menu item. This needs the rebuilt rows and the current row set above.
    FLayerMoveUpItem->setEnabled(MoveSelectedLayersBy(FRows, from, -1, false));
    FLayerMoveDownItem->setEnabled(MoveSelectedLayersBy(FRows, from, 1, false));
  }
  // Switching between a fractal and none changes whether the bar shows a percentage, so it is
  // redrawn only when the last paint does not fit the present state.
  if ((fractal != nullptr) != FLayerOpacityText) FLayerOpacityTrackBar->Redraw();
  // A refresh ends an open caption edit, since the lines may now stand for other items.
  FLayerList->CancelEdit();
}

void TFractalToolForm::PreviewTimerTimer() {
  TInteractiveFractal* fractal = Fractal();
  // Skips the tick while the fractal is in the middle of an update; the next tick catches up.
  if (fractal == nullptr || fractal->Updating()) return;
  if (FPageControl->currentIndex() == kHistoryPage) {
    InvalidateActiveHistoryPreview();
    return;
  }
  // The action finds lines through FRows, so the rows must belong to the fractal whose layers are
  // enumerated.
  if (FPageControl->currentIndex() != kLayersPage || fractal != FRows.Fractal()) return;
  TInvalidatePreviewAction action(*FLayerList, FRows);
  fractal->Items().Enumerate(action);
}

// ---- the list's mouse ----

void TFractalToolForm::LayerListClick() {
  TInteractiveFractal* fractal = Fractal();
  // The selection is copied line by line, which makes sense only while the list and the rows
  // describe the same fractal with the same number of lines.
  if (fractal == nullptr || fractal != FRows.Fractal() || FRows.Count() != FLayerList->Count()) return;
  if (FRows.Count() == 0 || !FRows.RowValid(0)) return;
  TUpdateBracket bracket(*fractal);
  // The bracket above holds back the change notification, which would otherwise rebuild FRows in
  // the middle of this loop.
  for (int line = 0; line < FRows.Count(); ++line) FRows.Row(line).Item->SetSelected(FLayerList->Selected(line));
  int index = std::max(FLayerList->ItemIndex(), 0);
  if (!FRows.Row(index).Item->Selected()) {
    int first = -1;
    for (int line = 0; line < FRows.Count() && first < 0; ++line)
      if (FLayerList->Selected(line)) first = line;
    if (first < 0)
      FRows.Row(index).Item->SetSelected(true);
    else
      index = first;
  }
  // Line numbers skip the contents of collapsed groups, so the item's absolute index is used
  // instead of the line.
  fractal->SetActiveIndex(FRows.Row(index).Item->AbsoluteIndex());
}

// Returns the line of the group whose expand box lies under the point, or -1. With a gutter of 65
// and an indent of 12 the box starts at 65 + 12 + 2 = 79 and takes x from 79 to 94, counted from
// the line's left edge. Only x is compared, so the full height of the line reacts. The offset of 2
// must match the one in DrawLayerMargin.
int TFractalToolForm::ExpandButtonAt(QPoint point) const {
  const int line = FLayerList->ItemAtPos(point);
  if (LineItem(line) == nullptr || FRows.Row(line).Item->AsGroup() == nullptr) return -1;
  const int left = FLayerList->ItemRect(line).left() + FLayerList->Gutter() + FRows.Row(line).Indent +
                   ScaleDpi(*this, 2);
  return point.x() >= left && point.x() < left + ScaleDpi(*this, kGlyphSize) ? line : -1;
}

void TFractalToolForm::ToggleExpanded(int line) {
  TInteractiveFractal* fractal = Fractal();
  TLayerGroup* group = LineItem(line) != nullptr ? FRows.Row(line).Item->AsGroup() : nullptr;
  if (group == nullptr) return;
  const int index = FLayerList->ItemIndex();
  // Decided on the lines as they are before the group collapses.
  const bool activeInside = group->Expanded() && index >= 0 && FRows.RowValid(index) && FRows.LiesIn(index, line);
  TUpdateBracket bracket(*fractal);
  group->SetExpanded(!group->Expanded());
  // The active item would vanish from the list with the collapsing group, so the group takes over
  // as the only selected and active item. The loop still runs over the lines from before the
  // collapse, which the open bracket keeps in place.
  if (activeInside) {
    for (int i = 0; i < FRows.Count(); ++i) FRows.Row(i).Item->SetSelected(i == line);
    fractal->SetActiveIndex(group->AbsoluteIndex());
  }
}

void TFractalToolForm::RolloverCheck(QPoint point) {
  const int line = ExpandButtonAt(point);
  if (line == FLayerRolloverItem) return;
  // The remembered line may lie beyond the end of a list that has since become shorter, hence the
  // range check.
  if (FLayerRolloverItem >= 0 && FLayerRolloverItem < FLayerList->Count()) FLayerList->InvalidateMargin(FLayerRolloverItem);
  FLayerRolloverItem = line;
  if (line >= 0) {
    FLayerList->InvalidateMargin(line);
    // The timer repeats the check with the cursor's real position, because no mouse move arrives
    // once the pointer has left the list and the highlight would otherwise stay on.
    StartRolloverTimer({this, [this] { RolloverCheck(FLayerList->viewport()->mapFromGlobal(QCursor::pos())); }});
  } else {
    StopRolloverTimer(this);
  }
}

// ---- drawing a line ----

bool TFractalToolForm::DrawGreyedText(QPainter& canvas, int line, const QRect& r, TOwnerDrawState state) {
  // Returning false tells TLayerListBox::DrawText to let the base class draw the caption.
  if (LineItem(line) == nullptr || !FRows.Greyed(line)) return false;
  if (!state.Selected) canvas.fillRect(r, SystemColor(TSystemColor::clBtnHighlight));
  else canvas.fillRect(r, SystemColor(TSystemColor::clHighlight));
  canvas.setPen(state.Selected ? SystemColor(TSystemColor::clHighlightText)
                               : palette().color(QPalette::Disabled, QPalette::Text));
  canvas.setFont(FLayerList->font());
  canvas.drawText(r.adjusted(ScaleDpi(*this, 6), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  QString::fromStdString(FRows.Row(line).Item->Caption()));
  return true;
}

// Draws what stands between the buttons and the caption: a framed thumbnail for a layer, the
// expand box and folder for a group. The rectangle starts after the gutter, and the row's indent
// shifts the contents to the right.
void TFractalToolForm::DrawLayerMargin(QPainter& painter, int line, const QRect& r) {
  if (LineItem(line) == nullptr) {
    painter.fillRect(r, painter.brush());
    return;
  }
  const TLayerItemInfo& row = FRows.Row(line);
  const int x0 = r.left() + row.Indent;
  const QColor background = FLayerList->palette().color(QPalette::Base);
  if (TLayer* layer = row.Item->AsLayer()) {
    const QSize size = ThumbnailSize();
    const QRect thumbnail(x0 + ScaleDpi(*this, 3), r.top() + (r.height() - size.height()) / 2, size.width(),
                          size.height());
    painter.fillRect(r, background);
    painter.setPen(Qt::black);
    // With a thin pen drawRect covers one pixel more than the rectangle's width and height. For a
    // thumbnail on columns 3 to 42 the frame is therefore drawn on 2 and 43, just outside the
    // picture.
    painter.drawRect(thumbnail.adjusted(-1, -1, 0, 0));
    const TPreviewBitmap& preview = layer->DrawPreview();
    if (preview.Width() > 0 && preview.Height() > 0) {
      const double ratio = FLayerList->viewport()->devicePixelRatioF();
      TPainterCanvas canvas(painter, ratio);
      // Edges are converted to device pixels, not sizes, so rounding cannot open a gap to the
      // frame. At a ratio of 1.5 the edges 3 and 43 become 5 and 65, a width of 60. QRect's right
      // and bottom are inclusive, hence the + 1 below.
      const auto device = [ratio](int value) { return static_cast<std::int32_t>(std::lround(value * ratio)); };
      const TRect dest{device(thumbnail.left()), device(thumbnail.top()), device(thumbnail.right() + 1),
                       device(thumbnail.bottom() + 1)};
      // A preview that already has the target's size in device pixels is copied as it is; only a
      // different size goes through the halftone scaling.
      const bool exact = dest.Right - dest.Left == preview.Width() && dest.Bottom - dest.Top == preview.Height();
      canvas.StretchDraw(preview, dest, exact ? TStretchMode::smPlain : TStretchMode::smHalftone);
    }
    return;
  }
  painter.fillRect(QRect(r.left(), r.top(), x0 + ScaleDpi(*this, kGroupMargin) - r.left(), r.height()), background);
  const int glyph = ScaleDpi(*this, kGlyphSize);
  // Centres the glyphs and lifts them by one pixel: in a line of 23 this gives 11 - 8 - 1 = 2, so
  // they cover rows 2 to 17.
  const int y = r.top() + r.height() / 2 - glyph / 2 - 1;
  const int x = x0 + ScaleDpi(*this, 2);
  // The button face under the mouse is painted before the glyph, which must end up on top of it.
  if (line == FLayerRolloverItem) {
    const QRect face(x, y - 1, glyph + 2, glyph + 2);
    if (VisualStylesActive()) {
      QStyleOptionToolButton option;
      option.initFrom(FLayerList);
      option.rect = face;
      option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver | QStyle::State_AutoRaise;
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, FLayerList);
    } else {
      painter.fillRect(face, SystemColor(TSystemColor::clBtnFace));
      DrawBevelFrame(painter, face, SystemColor(TSystemColor::clBtnHighlight), SystemColor(TSystemColor::clBtnShadow));
    }
  }
  // An item that is not a layer is taken to be a group here, so the pointer is used without a
  // check.
  const TLayerGroup& group = *row.Item->AsGroup();
  const QRect expand(x, y, glyph, glyph);
  painter.drawImage(expand, FImages.Image(group.Expanded() ? liExpanded : liCollapsed));
  painter.drawImage(QRect(x0 + ScaleDpi(*this, 24), y, glyph, glyph), FImages.Image(liGroup));
}

// ---- keys ----

void TFractalToolForm::StepOpacity(int value, bool relative) {
  // Works on the active item alone, unlike the opacity bar, whose adapter is fed with the selected
  // items.
  TInteractiveFractal* fractal = Fractal();
  TLayerItem* item = fractal != nullptr ? fractal->ActiveItem() : nullptr;
  if (item == nullptr) return;
  IOrdinalValue& opacity = item->Opacity();
  opacity.SetValue(relative ? opacity.Value() + value : value);
}

void TFractalToolForm::MoveSelectionBy(int delta) {
  if (Fractal() == nullptr || Fractal() != FRows.Fractal()) return;
  MoveSelectedLayersBy(FRows, FLayerList->ItemIndex(), delta, true);
}

bool TFractalToolForm::FormShortCut(int key, Qt::KeyboardModifiers modifiers) {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return false;
  // Arrows and digits from the numeric keypad carry an extra modifier, which would make the exact
  // comparisons below fail.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    const std::int32_t count = fractal->All().Count();
    if (count == 0) return true;
    // Stepping back is done by adding count - 1 before the modulo, which avoids a negative
    // operand. With 5 items, Up from index 0 gives (0 + 4) % 5 = 4 and Down from 4 gives 0, so the
    // selection wraps at both ends. An empty fractal has returned already, as the modulo would
    // divide by zero.
    const std::int32_t step = key == Qt::Key_Up ? count - 1 : 1;
    fractal->SetActiveIndex((std::max(fractal->ActiveIndex(), 0) + step) % count);
    return true;
  }
  if (modifiers != (Qt::ShiftModifier | Qt::AltModifier)) return false;
  const auto trigger = [](QAction* action) {
    if (action->isEnabled()) action->trigger();
  };
  if (key >= Qt::Key_1 && key <= Qt::Key_9) {
    // Key 7 sets 70 percent; 100 percent has its own case under key 0.
    StepOpacity(10 * (key - Qt::Key_0), false);
    return true;
  }
  switch (key) {
    case Qt::Key_PageUp:
      StepMergeMode(*fractal, -1);
      break;
    case Qt::Key_PageDown:
      StepMergeMode(*fractal, 1);
      break;
    case Qt::Key_Left:
      StepOpacity(-1, true);
      break;
    case Qt::Key_Right:
      StepOpacity(1, true);
      break;
    case Qt::Key_0:
      StepOpacity(100, false);
      break;
    case Qt::Key_Up:
      trigger(FLayerMoveUpItem);
      break;
    case Qt::Key_Down:
      trigger(FLayerMoveDownItem);
      break;
    default:
      // The layer commands' letters reach their menu items.
      for (QMenu* menu : {FLayerMenu.get(), FLayerAddItem->menu()})
        for (QAction* action : menu->actions())
          if (action->shortcut() == QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key))))
            trigger(action);
      break;
  }
  // Any key pressed with exactly Shift+Alt counts as handled, even when it matches no command.
  return true;
}

bool TFractalToolForm::event(QEvent* event) {
  if (FKeys.TakeShortcut(event, [this, event](int key, Qt::KeyboardModifiers modifiers) {
        // Shift+digit reports the digit's shifted symbol on most layouts ('!' for 1): the digit is the key's own.
        if (modifiers & Qt::ShiftModifier) {
          // The cast relies on TakeShortcut calling back for key events only.
          const int unshifted = UnshiftedKey(*static_cast<const QKeyEvent*>(event));
          if (unshifted >= Qt::Key_0 && unshifted <= Qt::Key_9) key = unshifted;
        }
        // While a caption is being edited the shortcuts are off, so the keys reach the edit box.
        return !FLayerList->Editing() && FormShortCut(key, modifiers);
      }))
    return true;
  return TContextualToolForm::event(event);
}

bool TFractalToolForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FComCommentsMemo && CommentsMemoEvent(event)) return true;
  return TContextualToolForm::eventFilter(watched, event);
}

// ---- settings ----

void TFractalToolForm::ReadSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  TStructuredSerializer& settings = reader->GetSerializer();
  const int page = settings.SerializeInteger("ActivePage", kLayersPage);
  // A stored page outside the present tabs is ignored. The signal is blocked because the
  // constructor fills the page right afterwards through UpdateCaption.
  if (page >= 0 && page < FPageControl->count()) {
    const QSignalBlocker blocker(FPageControl);
    FPageControl->setCurrentIndex(page);
  }
  for (auto [name, list] :
       {std::pair{"PixelUnits", FImgUnitInput}, std::pair{"ResolutionUnits", FImgResolutionUnitInput}})
    list->setCurrentIndex(std::clamp(settings.SerializeInteger(name, 0), 0, list->count() - 1));
  // The panel leaves the comments room at least; a small window shrinks it below its own least height.
  const int credits = std::max(settings.SerializeInteger("CreditsHeight", ScaleDpi(*this, kCreditsHeight)),
                               ScaleDpi(*this, kFractalToolFormMinCreditsHeight));
  // The upper limit is applied last and therefore wins. At 96 DPI with a client height of 420, a
  // stored 400 becomes 350 and a stored 20 becomes 55; with a client height of 100 the panel gets
  // only 30.
  FComCreditsPanel->resize(FComCreditsPanel->width(),
                           std::min(credits, contentsRect().height() - ScaleDpi(*this, kCreditsRoom)));
}

// Writes under the same names that ReadSettings uses, and the two must be changed together. The
// second argument is the value to store here, whereas in ReadSettings it is the default for a
// missing entry.
void TFractalToolForm::StoreSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  TStructuredSerializer& settings = writer->GetSerializer();
  settings.SerializeInteger("ActivePage", FPageControl->currentIndex());
  settings.SerializeInteger("PixelUnits", FImgUnitInput->currentIndex());
  settings.SerializeInteger("ResolutionUnits", FImgResolutionUnitInput->currentIndex());
  settings.SerializeInteger("CreditsHeight", FComCreditsPanel->height());
}

void RegisterFractalToolForm() { RegisterToolWindowClass<TFractalToolForm>(TToolKind::tkFractal); }

}  // namespace zt
