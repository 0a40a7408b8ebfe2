/*
 * Shows the error manager's messages as a list, with buttons and a popup menu that act on the
 * focused message or on the run-time messages together. A notification raised on the main thread
 * rebuilds the list at once; one from another thread starts a timer, so that a burst costs one
 * rebuild. RebuildList copies the messages into rows under the manager's lock and then updates the
 * view. A row keeps a caption, an image and the message's index, so a command fetches the message
 * from the manager again. The image also tells messages from status rows.
 */
#include "editor/messages/MessagesToolForm.h"

#include <QAbstractListModel>
#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <vector>

#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/ClientSize.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/FormEditor.h"
#include "editor/messages/ErrorManagerRelay.h"
#include "formula/ErrorManager.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/ShellHooks.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

// The layout at 96 DPI: the list with the buttons in a column at its right.
constexpr int kMessagesToolFormMargin = 4;
constexpr int kButtonSize = 26;
constexpr int kButtonGap = 2;
constexpr int kImageSize = 16;
// Beside the widest caption: the row's image and the item's own margins.
constexpr int kColumnExtra = 40;

// The popup help of the window's controls.
constexpr int kHelpList = 1300;
constexpr int kHelpTrace = 1301;
constexpr int kHelpHelp = 1302;
constexpr int kHelpClear = 1303;

constexpr char kWarningsPage[] = "Html/writing/reference/warnings/";
constexpr char kErrorsPage[] = "Html/writing/reference/errors/";
constexpr char kPageExtension[] = ".html";
// The two letters in front of names such as ceNone, cwNone and reNone.
constexpr std::size_t kCodePrefixLength = 2;

// The names of the codes, from the one table of codes and texts.
constexpr const char* kCompileErrorNames[] = {
    "ceNone",
#define ZT_COMPILE_ERROR(code, text) #code,
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_ERROR
};
// The first entry takes the place of the none value, so a code's number is its index here only
// while the enum keeps the order of the table.
constexpr const char* kCompileWarningNames[] = {
    "cwNone",
#define ZT_COMPILE_WARNING(code, text) #code,
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_WARNING
};
constexpr const char* kRunTimeErrorNames[] = {
    "reNone",
#define ZT_RUN_TIME_ERROR(code, text) #code,
#include "formula/CompilerMessages.def"
#undef ZT_RUN_TIME_ERROR
};

// The name of a code without its prefix; empty for the none value and numbers outside the table.
template <class TCode, std::size_t N>
std::string CodeTopicName(TCode code, const char* const (&names)[N]) {
  // A negative code turns into a huge index here, so the one range test below rejects it too.
  const auto index = static_cast<std::size_t>(code);
  if (index == 0 || index >= N) return {};
  return std::string(names[index]).substr(kCodePrefixLength);
}

// The state images, drawn at Scale times their design size.
QImage DrawMessageImage(int image, int scale) {
  // With a scale of 2 the image has 32 by 32 pixels, while the drawing below keeps its 16 by 16
  // coordinates.
  QImage pixels(kImageSize * scale, kImageSize * scale, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  QPainter painter(&pixels);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  const QRectF disc(1.5, 1.5, 13, 13);
  // Draws the disc and leaves the painter with the ink pen and no brush, so the strokes that
  // follow a call form the symbol on it.
  const auto sign = [&](const QColor& fill, const QColor& ink) {
    painter.setPen(QPen(fill.darker(150), 1));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
  };
  switch (image) {
    case miError:
      // A red disc with a white cross.
      sign(QColor(210, 40, 40), Qt::white);
      painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
      painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
      break;
    case miWarning: {
      // A yellow triangle with an exclamation mark.
      QPainterPath triangle;
      triangle.moveTo(8, 1.5);
      triangle.lineTo(15, 14.5);
      triangle.lineTo(1, 14.5);
      triangle.closeSubpath();
      painter.setPen(QPen(QColor(150, 110, 0), 1));
      painter.setBrush(QColor(250, 200, 30));
      painter.drawPath(triangle);
      painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(8, 6), QPointF(8, 9.5));
      // A single point drawn with the wide round-capped pen comes out as a dot.
      painter.drawPoint(QPointF(8, 12.3));
      break;
    }
    case miRunTimeMessage:
      // A blue disc with an "i".
      sign(QColor(40, 100, 200), Qt::white);
      painter.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
      painter.drawPoint(QPointF(8, 4.8));
      break;
    case miSuccess:
      // A green disc with a tick.
      sign(QColor(40, 160, 60), Qt::white);
      painter.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7, 10.5), QPointF(11.3, 5.5)}));
      break;
    default:
      // Failed: a dark red square with a cross.
      painter.setPen(QPen(QColor(120, 20, 20), 1));
      painter.setBrush(QColor(170, 30, 30));
      painter.drawRoundedRect(disc, 2, 2);
      painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
      painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
      break;
  }
  // The painter has to let go of the image before it is returned.
  painter.end();
  return pixels;
}

const std::array<QIcon, kMessageImageCount>& MessageIcons() {
  // Built at the first call and shared from then on. It cannot be a global built at program start,
  // because QPixmap needs the application object to exist.
  static const std::array<QIcon, kMessageImageCount> icons = [] {
    std::array<QIcon, kMessageImageCount> result;
    for (int image = 0; image < kMessageImageCount; ++image) {
      // The 32-pixel pixmap with a device pixel ratio of 2 still measures 16 units, so it stays
      // sharp on a high-DPI screen.
      QPixmap pixmap = QPixmap::fromImage(DrawMessageImage(image, 2));
      pixmap.setDevicePixelRatio(2);
      result[static_cast<std::size_t>(image)] = QIcon(pixmap);
    }
    return result;
  }();
  return icons;
}

// The buttons' images: Go to Source (an arrow into a page), Help (a question mark), Clear (an eraser's cross).
enum TButtonImage { biTrace, biHelp, biClear, biCount };

// The images lie side by side in the order of TButtonImage, whose values the buttons use as image
// indexes. A new image needs its enum value before biCount and its drawing at the same place in
// the strip.
QImage DrawButtonStrip() {
  QImage strip(kImageSize * biCount, kImageSize, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 70, 130);
  // Go to Source: a page with lines and an arrow pointing at the second line.
  painter.setPen(QPen(QColor(100, 100, 100), 1));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(5.5, 1.5, 9, 13));
  painter.setPen(QPen(QColor(140, 140, 140), 1));
  for (int y = 4; y <= 12; y += 3) painter.drawLine(QPointF(7.5, y + 0.5), QPointF(12.5, y + 0.5));
  painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(QPointF(1, 7.5), QPointF(9, 7.5));
  painter.drawPolyline(QPolygonF({QPointF(6, 4.5), QPointF(9, 7.5), QPointF(6, 10.5)}));
  // Help: a question mark in a disc.
  painter.translate(kImageSize, 0);
  // The moves of the origin add up, to 16 for Help and 32 for Clear, so each image is drawn in
  // coordinates from 0 to 16.
  painter.setPen(QPen(ink.darker(130), 1));
  painter.setBrush(QColor(60, 110, 200));
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  // A size in pixels rather than points keeps the question mark inside its disc at any DPI.
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, "?");
  // Clear: a red cross over lines of text.
  painter.translate(kImageSize, 0);
  painter.setPen(QPen(QColor(140, 140, 140), 1));
  for (int y = 3; y <= 13; y += 3) painter.drawLine(QPointF(1.5, y + 0.5), QPointF(14.5, y + 0.5));
  painter.setPen(QPen(QColor(200, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(4, 4), QPointF(12, 12));
  painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  painter.end();
  return strip;
}

// Positions are stored from zero and shown from one, and the folder is cut off: an error at row 4,
// column 0 of "lib/abc.txt" reads "Error: abc.txt (5:1): " and then the text. The text is put in
// last, so a percent sign followed by a digit in it is not taken for a place marker.
QString FormatPositioned(const char* kind, const TCompilerMessage& message) {
  const std::string file = std::filesystem::path(message.FileName()).filename().string();
  return QString("%1: %2 (%3:%4): %5")
      .arg(QString::fromUtf8(kind), QString::fromStdString(file))
      .arg(message.Position().Row + 1)
      .arg(message.Position().Column + 1)
      .arg(QString::fromStdString(message.Text()));
}

}  // namespace

// Builds a page path from the code's name: a warning named cwAbc would give
// "Html/writing/reference/warnings/Abc.html". Run-time errors share the folder of the compile
// errors. A message with the none code has no topic and gives an empty string, which HelpItemClick
// tests for.
std::string MessageHelpTopic(const TCompilerMessage& message) {
  std::string name;
  const char* page = kErrorsPage;
  switch (message.Specifier()) {
    case TCompilerMessageSpecifier::cmWarning:
      name = CodeTopicName(message.Warning(), kCompileWarningNames);
      page = kWarningsPage;
      break;
    case TCompilerMessageSpecifier::cmError: name = CodeTopicName(message.Error(), kCompileErrorNames); break;
    case TCompilerMessageSpecifier::cmRunTimeMessage:
      name = CodeTopicName(message.RunTimeError(), kRunTimeErrorNames);
      break;
  }
  return name.empty() ? std::string() : page + name + kPageExtension;
}

// ---- the rows ----

// The list's rows as a plain model: a rebuild replaces them, reusing the rows that stay.
class TMessagesToolForm::TRows : public QAbstractListModel {
 public:
  struct TRow {
    QString Caption;
    int Image = miRunTimeMessage;
    // The message's index in the error manager; -1 for a status row.
    int MessageIndex = -1;
  };

  // A row has no children. The tree view asks for them with a valid parent, and a count other than
  // 0 would nest the list inside itself.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& row = FRows[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole: return row.Caption;
      case Qt::DecorationRole: return MessageIcons()[static_cast<std::size_t>(row.Image)];
      case kImageRole: return row.Image;
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // Checked access: a row outside the list, -1 included, throws std::out_of_range, so callers test
  // FocusedRow first.
  const TRow& Row(int row) const { return FRows.at(static_cast<std::size_t>(row)); }

  // The rows that stay are changed in place; surplus rows go, missing ones are appended.
  void Replace(std::vector<TRow> rows) {
    // Going from 5 rows to 3 removes rows 3 and 4 and then changes 0 to 2; going from 2 to 4
    // changes 0 and 1 and then inserts 2 and 3. Each change of the vector's size sits between its
    // begin and end call, as Qt requires for the view and its selection to stay in step.
    const int before = rowCount();
    const int after = static_cast<int>(rows.size());
    if (after < before) {
      beginRemoveRows(QModelIndex(), after, before - 1);
      FRows.resize(rows.size());
      endRemoveRows();
    }
    const int kept = std::min(before, after);
    std::move(rows.begin(), rows.begin() + kept, FRows.begin());
    // The last index is inclusive. With nothing kept there would be no valid index to name, hence
    // the test.
    if (kept > 0) emit dataChanged(index(0), index(kept - 1));
    if (after > before) {
      beginInsertRows(QModelIndex(), before, after - 1);
      // The first kept elements have been moved from already, so the insertion starts behind them.
      FRows.insert(FRows.end(), std::make_move_iterator(rows.begin() + kept), std::make_move_iterator(rows.end()));
      endInsertRows();
    }
  }

  int WidestCaption(const QFontMetrics& metrics) const {
    int width = 0;
    for (const TRow& row : FRows) width = std::max(width, metrics.horizontalAdvance(row.Caption));
    return width;
  }

 private:
  std::vector<TRow> FRows;
};

// ---- TMessagesToolForm ----

TMessagesToolForm::TMessagesToolForm(TToolConfig& config, TToolPanel* panel)
    : TToolForm(config, panel), FRows(std::make_unique<TRows>()) {
  setObjectName("MessagesToolForm");
  setWindowTitle("Compiler Messages");
  // The controls must exist before the window is sized, because a resize event leads to LayOut,
  // which uses them.
  CreateControls();
  setMinimumSize(ScaledClientSize(*this, kMinClientWidth, kMinClientHeight));
  resize(ScaledClientSize(*this, kClientWidth, kClientHeight));
  FTimer.setSingleShot(true);
  FTimer.setInterval(kTimerInterval);
  connect(&FTimer, &QTimer::timeout, this, [this] { RebuildList(); });
  // Made after the rows, controls and timer, because it subscribes in its constructor and a
  // notification can arrive from then on. The first callback rebuilds at once; the second one only
  // starts the timer.
  FRelay = std::make_unique<TErrorManagerRelay>(
      ErrorManager(), platform::MainThreadDispatcher(), [this] { ManagerChanged(); },
      [this] {
        // A running timer is left alone. Restarting it at each call would let a steady stream of
        // messages put off the rebuild without end.
        if (!FTimer.isActive()) FTimer.start();
      });
  if (ConfigManager() != nullptr) ConfigManager()->Subscribe(TNotifyEvent::Of<&TMessagesToolForm::ConfigChanged>(this));

  if (ErrorManager().AttachedSender() != nullptr) {
    RebuildList();
    return;
  }
  // Run-time messages already present appear with the next notification.
  FRows->Replace({{"No messages.", miSuccess, -1}});
  // RebuildList has not run on this path, so the steps it ends with are done here: the run-time
  // commands go off, the buttons follow the focus and the column fits its caption.
  FClearButton->setEnabled(false);
  FClearItem->setEnabled(false);
  FCopyItem->setEnabled(false);
  UpdateButtons();
  FList->header()->resizeSection(0, FRows->WidestCaption(FList->fontMetrics()) + ScaleDpi(*this, kColumnExtra));
}

TMessagesToolForm::~TMessagesToolForm() {
  if (ConfigManager() != nullptr)
    ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TMessagesToolForm::ConfigChanged>(this));
  // Waits for a notification running on another thread; a call it posted finds the relay gone.
  FRelay.reset();
  // The view is a child widget, deleted by the base class after the member FRows is gone, so it
  // gives up the model first.
  FList->setModel(nullptr);
}

void TMessagesToolForm::CreateControls() {
  FList = new QTreeView(this);
  FList->setObjectName("List");
  FList->setModel(FRows.get());
  FList->setHeaderHidden(true);
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->setItemsExpandable(false);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column's width is set by hand to fit the widest caption. A stretched last section would
  // override that width when the view is wider.
  FList->header()->setStretchLastSection(false);
  FList->setIconSize(QSize(ScaleDpi(*this, kImageSize), ScaleDpi(*this, kImageSize)));
  SetHelpContext(*FList, kHelpList);
  connect(FList, &QAbstractItemView::doubleClicked, this, [this] { TraceItemClick(); });
  // The selection model comes into being with setModel above, so this connection has to follow it.
  // Another setModel would bring a new selection model without the connection.
  connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });

  FButtonImages = std::make_unique<TAdvImageList>(kImageSize, kImageSize);
  FButtonImages->Add(DrawButtonStrip().convertToFormat(QImage::Format_ARGB32));
  const auto button = [this](const char* name, const char* hint, int image, int helpContext,
                             void (TMessagesToolForm::*command)()) {
    auto* control = new TAdvSpeedButton(this);
    control->setObjectName(name);
    const QString text = QString::fromUtf8(hint);
    // The tool tip is the part before the bar: "Go to Source|" shows "Go to Source". Without a bar
    // indexOf gives -1, and left(-1) returns the whole text.
    control->setToolTip(text.left(text.indexOf('|')));
    control->SetImages(FButtonImages.get());
    control->SetImageIndex(image);
    control->SetHelpContext(helpContext);
    control->OnClick = [this, command] { (this->*command)(); };
    return control;
  };
  FTraceButton = button("TraceButton", "Go to Source|", biTrace, kHelpTrace, &TMessagesToolForm::TraceItemClick);
  FHelpButton = button("HelpButton", "Help on Error|", biHelp, kHelpHelp, &TMessagesToolForm::HelpItemClick);
  FClearButton =
      button("ClearButton", "Clear Run-Time Messages|", biClear, kHelpClear, &TMessagesToolForm::ClearItemClick);

  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenu");
  const auto item = [this](const char* name, const char* caption, const char* hint,
                           void (TMessagesToolForm::*command)()) {
    QAction* action = FPopupMenu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    action->setStatusTip(QString::fromUtf8(hint));
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return action;
  };
  FTraceItem = item("TraceItem", "&Go to Source",
                    "Opens the formula in the formula editor at the location of the selected error message.",
                    &TMessagesToolForm::TraceItemClick);
  FHelpItem = item("HelpItem", "&Help on Error", "Shows help on the selected error message.",
                   &TMessagesToolForm::HelpItemClick);
  FPopupMenu->addSeparator();
  FCopyItem = item("CopyItem", "&Copy Run-Time Messages", "Copies all run-time messages to the Clipboard.",
                   &TMessagesToolForm::CopyItemClick);
  FPopupMenu->addSeparator();
  FClearItem = item("ClearItem", "&Clear Run-Time Messages", "Removes all run-time messages from the list.",
                    &TMessagesToolForm::ClearItemClick);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this point in the coordinates of its viewport, so it is the viewport
  // that maps it to the screen.
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { FPopupMenu->popup(FList->viewport()->mapToGlobal(point)); });
  LayOut();
}

void TMessagesToolForm::LayOut() {
  const QRect area = contentsRect();
  const int margin = ScaleDpi(*this, kMessagesToolFormMargin);
  const int size = ScaleDpi(*this, kButtonSize);
  const int gap = ScaleDpi(*this, kButtonGap);
  // QRect::right() is the last pixel inside, hence the + 1. At 96 DPI and a width of 300 the
  // buttons start at 300 - 4 - 26 = 270, and the list runs from 4 for 264 pixels, which leaves the
  // gap of 2.
  const int buttonLeft = area.right() + 1 - margin - size;
  // A window smaller than its margins and buttons would give a negative size, so both are held at
  // 0 or more.
  FList->setGeometry(area.left() + margin, area.top() + margin, std::max(0, buttonLeft - gap - area.left() - margin),
                     std::max(0, area.height() - 2 * margin));
  int top = area.top() + margin;
  // At 96 DPI, with the area starting at 0, the tops are 4, 32 and 60.
  for (TAdvSpeedButton* button : {FTraceButton, FHelpButton, FClearButton}) {
    button->setGeometry(buttonLeft, top, size, size);
    top += size + gap;
  }
}

void TMessagesToolForm::resizeEvent(QResizeEvent* event) {
  TToolForm::resizeEvent(event);
  LayOut();
}

int TMessagesToolForm::RowCount() const { return FRows->rowCount(); }

QString TMessagesToolForm::RowCaption(int row) const { return FRows->Row(row).Caption; }

int TMessagesToolForm::RowImage(int row) const { return FRows->Row(row).Image; }

int TMessagesToolForm::FocusedRow() const {
  const QModelIndex current = FList->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Works in two stages: the rows and the status fields are worked out from the manager under its
// lock, then the list, focus and commands are brought up to date from the local copy. Must run on
// the main thread, since the second stage touches widgets.
void TMessagesToolForm::RebuildList() {
  ++FRebuildCount;
  TErrorManager& manager = ErrorManager();
  std::vector<TRows::TRow> rows;
  int errorRow = -1;
  bool runTimeSeen = false;
  {
    // Holding the lock over the whole loop keeps the count and the indexes valid while other
    // threads report. It ends with this block, so reporting threads do not wait for the view's
    // work.
    TLockGuard guard(manager);
    FStatusIndex = -1;
    FStatus = TMessagesToolFormStatus::msSuccess;
    FCompilerMessages = 0;
    const bool attached = manager.AttachedSender() != nullptr;
    const QString description = QString::fromStdString(manager.Description());
    const bool showPosition = ConfigManager() != nullptr && ConfigManager()->General().RunTimeMessagePosition();
    // Adds the row that tells how the compilation went, at the current end of the rows. It goes
    // before the first run-time message, or last when there is none: a warning, an error and a
    // run-time message give rows 0 and 1, the status in row 2 and the message in row 3. The text
    // depends on the errors met so far, so it relies on compiler messages coming before run-time
    // ones.
    const auto placeStatus = [&] {
      FStatusIndex = static_cast<int>(rows.size());
      const bool success = FStatus == TMessagesToolFormStatus::msSuccess;
      rows.push_back({QString(success ? "Successfully compiled %1." : "Unable to compile %1.").arg(description),
                      success ? miSuccess : miFailed, -1});
    };
    const int count = std::min(manager.Count(), kMaxMessageRows);
    // One more than the messages, for the status row.
    rows.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
      const TCompilerMessage message = manager.GetMessage(i);
      // The manager's index is kept because it differs from the row's number once the status row
      // is in: in the example above, message 2 stands in row 3.
      TRows::TRow row{{}, miRunTimeMessage, i};
      switch (message.Specifier()) {
        case TCompilerMessageSpecifier::cmRunTimeMessage:
          if (attached && FStatusIndex < 0) placeStatus();
          if (showPosition && !message.FileName().empty())
            row.Caption = FormatPositioned("Message", message);
          else
            row.Caption = "Message: " + QString::fromStdString(message.Text());
          // A run-time message with an error code gets the error image and counts as a reason to
          // keep the window open. It leaves FStatus alone, since the compilation itself did not
          // fail.
          if (message.RunTimeError() != TRunTimeError::reNone) {
            row.Image = miError;
            ++FCompilerMessages;
          }
          runTimeSeen = true;
          break;
        case TCompilerMessageSpecifier::cmWarning:
          row.Caption = FormatPositioned("Warning", message);
          row.Image = miWarning;
          ++FCompilerMessages;
          break;
        case TCompilerMessageSpecifier::cmError:
          row.Caption = FormatPositioned("Error", message);
          row.Image = miError;
          ++FCompilerMessages;
          FStatus = TMessagesToolFormStatus::msError;
          // Overwritten by each further error, so the last one gets the focus below.
          errorRow = static_cast<int>(rows.size());
          break;
      }
      rows.push_back(std::move(row));
    }
    if (attached && FStatusIndex < 0) placeStatus();
    // Together with the status row this makes sure that the list has at least one row after a
    // rebuild.
    if (!attached && rows.empty()) {
      FStatus = TMessagesToolFormStatus::msNothing;
      rows.push_back({"No messages.", miSuccess, -1});
    }
  }

  // Painting is held back until the rows, the focus and the column width agree, which avoids
  // flicker.
  FList->setUpdatesEnabled(false);
  FRows->Replace(std::move(rows));
  // A single row is given no focus and does not bring up the window. With more rows the focus goes
  // to the last error, or to the first row if there was none.
  if (RowCount() > 1) {
    const QModelIndex focus = FRows->index(errorRow >= 0 ? errorRow : 0);
    FList->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::ClearAndSelect);
    FList->scrollTo(focus);
  }
  FList->header()->resizeSection(0, FRows->WidestCaption(FList->fontMetrics()) + ScaleDpi(*this, kColumnExtra));
  FList->setUpdatesEnabled(true);
  if (RowCount() > 1) ToolConfig().ShowNoActivate();
  // These three act on run-time messages alone, so they do not depend on the focus, unlike those
  // UpdateButtons sets.
  FClearButton->setEnabled(runTimeSeen);
  FClearItem->setEnabled(runTimeSeen);
  FCopyItem->setEnabled(runTimeSeen);
  // Needed although a change of focus calls it as well: Replace can turn the focused row from a
  // message into a status row in place, and then the current index does not change.
  UpdateButtons();
}

void TMessagesToolForm::UpdateButtons() {
  const int row = FocusedRow();
  // Images from kFirstStatusImage on mark status rows, which have neither source nor help. The
  // test for row >= 0 comes first because RowImage throws for -1.
  const bool onMessage = row >= 0 && RowImage(row) < kFirstStatusImage;
  for (TAdvSpeedButton* button : {FTraceButton, FHelpButton}) button->setEnabled(onMessage);
  FTraceItem->setEnabled(onMessage);
  FHelpItem->setEnabled(onMessage);
}

// Handles notifications raised on the main thread. The rebuild goes first because it counts
// FCompilerMessages anew. The window then hides if the setting asks for it and there was no
// warning, error or run-time error; plain run-time messages do not keep it open. Rebuilds by the
// timer do not come through here, so they do not hide it.
void TMessagesToolForm::ManagerChanged() {
  RebuildList();
  const TUIConfigManager* config = UIConfigManager();
  if (FCompilerMessages == 0 && config != nullptr && config->General().HideMsgUponSuccess() && !FClearingMessages)
    ToolConfig().Hide();
}

// The captions of run-time messages depend on the RunTimeMessagePosition setting, so they are made
// again.
void TMessagesToolForm::ConfigChanged(TObject* /*sender*/) { RebuildList(); }

std::optional<TCompilerMessage> TMessagesToolForm::FocusedMessage() const {
  const int row = FocusedRow();
  if (row < 0 || RowImage(row) >= kFirstStatusImage) return std::nullopt;
  const int index = FRows->Row(row).MessageIndex;
  TErrorManager& manager = ErrorManager();
  TLockGuard guard(manager);
  // The list can lag behind the manager while the timer runs, so a row's index may lie past the
  // end by now. The message is returned by value and stays usable after the lock is released.
  if (index < 0 || index >= manager.Count()) return std::nullopt;
  return manager.GetMessage(index);
}

void TMessagesToolForm::TraceItemClick() {
  const std::optional<TCompilerMessage> message = FocusedMessage();
  if (!message) return;
  // A message without a file has no place to go to, so a double click on it opens its help
  // instead.
  if (message->FileName().empty()) {
    HelpItemClick();
    return;
  }
  // Qt does not support exceptions that leave a slot or event handler, so a file that fails to
  // open is reported here.
  try {
    OpenInEditor(message->FileName())->SetCodePosition(message->Position());
  } catch (...) {
    HandleCurrentException();
  }
}

void TMessagesToolForm::HelpItemClick() {
  const std::optional<TCompilerMessage> message = FocusedMessage();
  if (!message) return;
  const std::string topic = MessageHelpTopic(*message);
  if (!topic.empty()) ShowHelpPage(topic);
}

// Reads the manager rather than the rows, so messages beyond kMaxMessageRows are copied too, as
// bare text without the "Message: " prefix or position. The clipboard is set after the lock is
// released.
void TMessagesToolForm::CopyItemClick() {
  std::string text;
  {
    TErrorManager& manager = ErrorManager();
    TLockGuard guard(manager);
    const int count = manager.Count();
    for (int i = 0; i < count; ++i) {
      const TCompilerMessage message = manager.GetMessage(i);
      if (message.Specifier() == TCompilerMessageSpecifier::cmRunTimeMessage) text += message.Text() + "\r\n";
    }
  }
  ClipboardManager().SetContents(text, TClipboardFormat::cfText);
}

void TMessagesToolForm::ClearItemClick() {
  // The rebuild the clearing notifies must not hide the window.
  FClearingMessages = true;
  try {
    // The relay calls ManagerChanged directly on the main thread, so the flag is still set when it
    // is read there.
    ErrorManager().ClearRunTimeMessages();
  } catch (...) {
    HandleCurrentException();
  }
  // Also reached after a caught exception. If the flag stayed set, later successful compilations
  // would no longer hide the window.
  FClearingMessages = false;
}

void InstallMessagesToolWindow() { RegisterToolWindowClass<TMessagesToolForm>(TToolKind::tkMessages); }

}  // namespace zt
