/*
 * Shows what the browser has in focus, as text in the memo and as an image drawn by a worker
 * thread, and opens or renders the selected items. A focus change records the current file, entry
 * and kind and starts a short timer, after which ShowEntryPreview reads the file and ShowEntryText
 * hands the result to the memo and the thread. The threads report back by number through a relay,
 * and PreviewUpdate then sizes, captions and centres the panel, whose painting asks the thread for
 * its bitmap. InstallPreview must run before any of this, and ReleasePreview must end the threads
 * before the relay they post to.
 */
#include "editor/browser/EntryPreview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cmath>
#include <filesystem>

#include "controls/MessageDialogs.h"
#include "controls/PainterCanvas.h"
#include "document/FractalFile.h"
#include "document/PreviewThread.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/ItemList.h"
#include "editor/browser/PreviewUpdateRelay.h"
#include "editor/formulaeditor/FormEditor.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/files/Paths.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

// Focus changes in the list are previewed once they have settled this long.
constexpr int kListTimerMs = 150;
// The panel's own thread; the thumbnail threads follow it in the relay's numbers.
constexpr int kPanelThread = 0;
constexpr char kGradientOpenMessage[] =
    "You cannot directly open a gradient. Drag it to the Gradient tool window instead.";

// The extension goes to Find with its leading dot: "dir/a.txt" asks for ".txt", a name without one
// for an empty text. Callers must be ready for nullptr, which KindIsOneOf counts as no match.
const TFileType* ExtensionKind(const std::string& fileName) {
  return FileTypeList().Find(std::filesystem::path(fileName).extension().string());
}

bool KindIsOneOf(const TFileType* kind, std::initializer_list<TFileTypeId> ids) {
  if (kind == nullptr) return false;
  for (const TFileTypeId id : ids)
    if (kind->Id() == id) return true;
  return false;
}

// The memo shows line breaks of any form as its own.
QString MemoText(const std::string& text) {
  QString memo = QString::fromStdString(text);
  // The pair goes first: replacing the lone '\r' first would turn "a\r\nb" into "a\n\nb", with an
  // empty line that the file does not have.
  memo.replace("\r\n", "\n");
  memo.replace('\r', '\n');
  return memo;
}

}  // namespace

// The parts are joined before the conversion, so the header and the body go through the same code
// page step. ShowEntryText gives this one text to the memo and, for parameters and gradients, to
// the preview thread.
std::string EntryText(TEntryData& entry) {
  return AnsiToUtf8(FormatEntryHeader(entry.Identifier(), entry.Option(), entry.Kind()) + entry.Contents() + "}");
}

const TFileType* ColoringItemType(const TFileType* kind, const TFileType* filter) {
  if (kind == nullptr || kind->Id() != TFileTypeId::fiColoring) return kind;
  const bool inside = filter != nullptr && filter->Id() == TFileTypeId::fiInside;
  return &FileTypeList().FileTypes(inside ? TFileTypeId::fiInside : TFileTypeId::fiOutside);
}

// ---- the panel ----

TPreviewDisplay::TPreviewDisplay(QWidget* parent) : QWidget(parent) {}

void TPreviewDisplay::SetText(const QString& text) {
  // An unchanged caption does not repaint. PreviewUpdate therefore calls update() itself, as a new
  // image usually comes with the same empty caption.
  if (text == FText) return;
  FText = text;
  // Its own background only behind a caption; the preview covers the panel otherwise.
  setAutoFillBackground(!text.isEmpty());
  update();
}

void TPreviewDisplay::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A caption wins over the image, so OnPaint is not called while there is text. Without a caption
  // and without a handler the panel paints nothing.
  if (!FText.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, FText);
  } else if (OnPaint) {
    OnPaint(painter, devicePixelRatioF());
  }
}

// ---- the window's part ----

void TBrowseForm::TPreviewThreadRelease::operator()(TPreviewThread* thread) const {
  // The thread ends and frees itself; its update event is cleared first.
  thread->Release();
}

// Expects the list views, their model, the tree and the panel to exist, as it connects to them or
// sets their handlers. The relay is made before the threads because their callbacks hold its
// address.
void TBrowseForm::InstallPreview() {
  FListTimer = new QTimer(this);
  FListTimer->setSingleShot(true);
  FListTimer->setInterval(kListTimerMs);
  connect(FListTimer, &QTimer::timeout, this, [this] { ShowEntryPreview(); });
  connect(FThumbnailView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!FCreating) ListFocusChanged();
  });
  // Moving the keyboard focus between the list and the tree changes what is previewed even when
  // neither selection changes. A null widget means that the focus left the application, and the
  // preview then stays as it is.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (FCreating || now == nullptr) return;
    if (now == FThumbnailView || now == FReportView)
      ListFocusChanged();
    else if (now == FTree)
      ShowLocationPreview();
  });
  FPreviewRelay = std::make_unique<TPreviewUpdateRelay>(platform::MainThreadDispatcher(),
                                                        [this](int thread) { PreviewUpdate(thread); });
  FPreviewThread.reset(CreateThread<TPreviewThread>(FPreviewContext).release());
  // The callback keeps a plain pointer to the relay and posts no more than a number; the drawing
  // settings are fetched later, in PreviewUpdate. The relay must outlive the thread, which the
  // order in ReleasePreview ensures.
  FPreviewThread->SetOnUpdate([relay = FPreviewRelay.get()](TPreviewThread*) { relay->Post(kPanelThread); });
  for (int i = 0; i < kThumbThreadCount; ++i) {
    auto& thread = FThumbThreads[static_cast<std::size_t>(i)];
    thread.reset(CreateThread<TPreviewThread>(FPreviewContext).release());
    // Thumbnail threads are numbered from 1, after the panel's 0: the one at index 2 posts 3, and
    // PreviewUpdate passes 3 - 0 - 1 = 2 on to ThumbnailUpdate.
    thread->SetOnUpdate([relay = FPreviewRelay.get(), i](TPreviewThread*) { relay->Post(kPanelThread + 1 + i); });
  }
  FListModel->OnThumbnail = [this](int thumbnail, int image, int overlay) {
    // A negative thumbnail number means that the row has none, and the picture of its kind is
    // shown instead.
    return FThumbImages.Image(thumbnail >= 0 ? thumbnail : image, overlay);
  };
  FDisplay->OnPaint = [this](QPainter& painter, double ratio) {
    // The panel can still be asked to paint after ReleasePreview has let the thread go.
    if (!FPreviewThread) return;
    TPainterCanvas canvas(painter, ratio);
    FPreviewThread->Draw([&canvas](const TDirectBitmap* bitmap, std::int32_t width, std::int32_t height) {
      if (bitmap != nullptr) bitmap->Draw(canvas, {0, 0, width, height});
    });
  };
}

void TBrowseForm::ReleasePreview() {
  // The threads report no more before the relay goes; a report posted before finds no relay.
  FPreviewThread.reset();
  for (auto& thread : FThumbThreads) thread.reset();
  FPreviewRelay.reset();
}

int TBrowseForm::PreviewPixelsPerInch() const {
  // Device pixels per inch, rounded rather than cut: 96 at a ratio of 1.5 gives 144.
  return static_cast<int>(std::lround(logicalDpiX() * devicePixelRatioF()));
}

void TBrowseForm::ListFocusChanged() {
  // Cleared before the row is looked at, so that a list without a focused row, or a row that is
  // not an entry, does not keep the entry that was focused before. The file name is left alone and
  // changes only for a row of a folder's list.
  FEntry.clear();
  FSelectedType = nullptr;
  const QModelIndex focused = FThumbnailView->selectionModel()->currentIndex();
  if (focused.isValid() && focused.row() < FListItems->Count()) {
    const TVirtualListItem& item = FListItems->Items(focused.row());
    if (FListStyle == TBrowseListStyle::lsFolder) {
      FFileName = JoinPath(FLocation, item.Caption().toStdString());
    } else if (FListType != nullptr &&
               !KindIsOneOf(FListType, {TFileTypeId::fiFractal, TFileTypeId::fiMapPalette}) &&
               (FListStyle == TBrowseListStyle::lsParameters || FListStyle == TBrowseListStyle::lsGradient ||
                FListStyle == TBrowseListStyle::lsFormula)) {
      // In a fractal file's or a palette's list the file itself stays current.
      FTitle = item.Caption().toStdString();
      // The first sub-item of an entry row is its identifier, as AddEntryItem puts it there. The
      // caption is the title and may differ, so the entry is looked up in its file by this text.
      FEntry = item.SubItems().isEmpty() ? std::string() : item.SubItems()[0].toStdString();
      FSelectedType = item.ItemType();
    }
  }
  // Starting a running timer begins its wait anew. With an arrow key held down and a new row every
  // 50 ms, the 150 ms never pass until the key is let go, and one preview is made for the last
  // row.
  FListTimer->start();
}

void TBrowseForm::ShowLocationPreview() {
  // The location is previewed now: a preview still waiting for the list's focus to settle is not wanted.
  FListTimer->stop();
  // The location may be a folder or a file chosen in the tree. With the entry cleared, an entry
  // file is previewed by its comment, and a name without a known kind empties the preview.
  FFileName = FLocation;
  FEntry.clear();
  FSelectedType = nullptr;
  ShowEntryPreview();
}

void TBrowseForm::ShowEntryPreview() {
  // A direct call may come while the timer still runs; without the stop the same preview would be
  // made a second time.
  FListTimer->stop();
  ++FPreviewRequests;
  FTitleInput->setText(QString::fromStdString(FTitle));
  // The encoded path is for display; FFileName keeps the real one, which is used below to read the
  // file.
  FFileNameInput->setText(QString::fromStdString(EncodeSpecialFolderPath(FFileName)));
  const TFileType* kind = ExtensionKind(FFileName);
  // Fractal files and palettes are tested by their own kind before the generic one is looked at,
  // so they take their own branches whatever their generic kind is.
  const TFileType* generic = kind != nullptr ? &kind->MostGenericType() : nullptr;
  using enum TFileTypeId;
  if (kind == nullptr) {
    ShowEntryText(nullptr, nullptr);
  } else if (kind->Id() == fiFractal) {
    // Not a fractal file: nothing changes.
    const std::unique_ptr<TEntryReader> stored = ReadFractalFileEntry(FFileName);
    if (stored != nullptr && stored->Count() > 0)
      ShowEntryText(&stored->GetEntryData(0), &FileTypeList().FileTypes(fiParameters));
  } else if (kind->Id() == fiMapPalette) {
    // A palette that cannot be read shows nothing and says nothing.
    try {
      // The read comes first and may throw. The handler clears the memo and the thread together,
      // so that neither goes on showing the file before this one.
      FMemo->setPlainText(MemoText(AnsiToUtf8(ReadWholeFile(FFileName))));
      FPreviewThread->Assign(FFileName, {}, &FileTypeList().FileTypes(fiGradient));
    } catch (const std::exception&) {
      FMemo->clear();
      FPreviewThread->Clear();
    }
  } else if (KindIsOneOf(generic, {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring, fiClass})) {
    // The list's fill reports a file that cannot be read; the preview shows nothing for it.
    try {
      // The lock lasts to the end of the block. ShowEntryText works on the entry inside the file
      // and has to finish within it; it copies the text and keeps no pointer.
      TLockedEntryFile opened(FileManager().OpenEntryFile(FFileName, TEntryFileMode::efOpenExisting));
      TEntryFile& file = opened.File();
      // Without a focused entry, as when a whole file is chosen, the entry named "comment" is
      // looked for. A negative index means that there is none, and the preview is emptied.
      const std::int32_t index = file.FindEntry(FEntry.empty() ? std::string("comment") : FEntry);
      ShowEntryText(index >= 0 ? &file.GetEntryData(index) : nullptr, FSelectedType);
    } catch (const std::exception&) {
      ShowEntryText(nullptr, nullptr);
    }
  } else {
    ShowEntryText(nullptr, nullptr);
  }
}

void TBrowseForm::ShowEntryText(TEntryData* entry, const TFileType* kind) {
  const bool comment = entry != nullptr && IsCommentIdentifier(entry->Identifier());
  // A comment may come without a kind, because a file shown by its comment has no selected type.
  // Any other entry needs one, since the thread is told what to draw by it.
  if (entry == nullptr || (kind == nullptr && !comment)) {
    FMemo->clear();
    FPreviewThread->Clear();
    return;
  }
  const std::string text = EntryText(*entry);
  FMemo->setPlainText(MemoText(text));
  // Puts the cursor and the view at the start of the text, so that a long entry is read from its
  // header.
  FMemo->moveCursor(QTextCursor::Start);
  FMemo->ensureCursorVisible();
  const TFileTypeId generic = kind != nullptr ? kind->MostGenericType().Id() : TFileTypeId::fiParameters;
  // Comments have text but no image. Parameters and gradients are drawn from the text itself; the
  // other kinds are handed over by file and entry name, a coloring with its inside or outside kind
  // settled by the filter.
  if (comment)
    FPreviewThread->Clear();
  else if (generic == TFileTypeId::fiParameters || generic == TFileTypeId::fiGradient)
    FPreviewThread->AssignText(text, kind);
  else
    FPreviewThread->Assign(FFileName, FEntry, ColoringItemType(kind, FVisibleFiles));
}

void TBrowseForm::PreviewUpdate(int thread) {
  if (thread != kPanelThread) return ThumbnailUpdate(thread - kPanelThread - 1);
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string caption;
  std::string hint;
  TPreviewState state;
  FPreviewThread->GetDisplaySettings(width, height, caption, hint, state);
  // The thread's pixels are the screen's: the panel takes their size in its own units.
  const double ratio = devicePixelRatioF();
  // Rounded up so that the last pixel is not cut off: 301 pixels at a ratio of 2 are 150.5 units,
  // and the panel takes 151.
  FDisplay->resize(static_cast<int>(std::ceil(width / ratio)), static_cast<int>(std::ceil(height / ratio)));
  FDisplay->SetText(QString::fromStdString(caption));
  FDisplay->setToolTip(QString::fromStdString(hint));
  FScrollBox->horizontalScrollBar()->setValue(0);
  FScrollBox->verticalScrollBar()->setValue(0);
  // Comes after the resize, as the centring uses the panel's new size.
  PlacePreviewPanel();
  FDisplay->update();
}

void TBrowseForm::PlacePreviewPanel() {
  const QWidget& box = *FScrollBox->viewport();
  // A panel smaller than the box is centred: 200 in a box of 300 goes to 150 - 100 = 50. A larger
  // one would get a negative position, and is held at 0 so that its left and top edges can still
  // be scrolled to.
  FDisplay->move(std::max(0, box.width() / 2 - FDisplay->width() / 2),
                 std::max(0, box.height() / 2 - FDisplay->height() / 2));
}

// ---- opening and rendering ----

void TBrowseForm::OpenEntries() {
  const QModelIndex focused = FThumbnailView->selectionModel()->currentIndex();
  // FillList empties FListFileName for the computer and folder styles, so this opens something
  // only from the list of an entry file.
  if (!focused.isValid() || FListFileName.empty()) return;
  const TFileType* kind = ExtensionKind(FListFileName);
  using enum TFileTypeId;
  if (KindIsOneOf(kind, {fiGradient, fiMapPalette})) {
    AdvMessageDlg(kGradientOpenMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
  } else if (KindIsOneOf(kind, {fiParameters})) {
    // Copied first: each new window takes the focus and may change what is selected here.
    std::vector<std::string> entries;
    std::vector<int> rows = SelectedRows();
    // Enter on a focused entry that is not selected opens that entry.
    if (rows.empty() && focused.row() < FListItems->Count()) rows.push_back(focused.row());
    for (const int row : rows) {
      const QStringList& subItems = FListItems->Items(row).SubItems();
      if (!subItems.isEmpty()) entries.push_back(subItems[0].toStdString());
    }
    const std::string fileName = FListFileName;
    for (const std::string& entry : entries) OpenParameters(fileName, entry);
  } else if (KindIsOneOf(kind, {fiFractal})) {
    OpenFractalFile(FListFileName);
  } else {
    // Copied before the editor opens, since the new window takes the focus and the browser's entry
    // may change with it.
    const std::string entry = FEntry;
    if (TEditForm* editor = OpenInEditor(FListFileName); editor != nullptr && !entry.empty()) editor->Seek(entry);
  }
}

void TBrowseForm::OpenAsText(bool fromTree) {
  std::string fileName;
  std::string entry;
  if (fromTree) {
    // The node that a popup menu was opened on goes before the selected one, as the two can
    // differ.
    QTreeWidgetItem* node = FPopupTreeNode != nullptr ? FPopupTreeNode : SelectedNode();
    if (node == nullptr) return;
    // NodePath ends in a delimiter even for a file, so "/home/user/a.txt/" has to lose it before
    // the file can be opened.
    fileName = WithoutTrailingDelimiter(NodePath(node));
  } else {
    fileName = FFileName;
    if (FListStyle == TBrowseListStyle::lsParameters || FListStyle == TBrowseListStyle::lsGradient) entry = FEntry;
  }
  if (TEditForm* editor = OpenInEditor(fileName); editor != nullptr && !entry.empty()) editor->Seek(entry);
}

bool TBrowseForm::CanRender() {
  return Registered<IRenderDialogs>() != nullptr;
}

void TBrowseForm::RenderItems(bool fromTree) {
  // Rendering is offered only while the browser is modeless and some part of the program has
  // registered the render dialogs.
  if (FModal != TBrowseModalStyle::bmModeless || !CanRender()) return;
  if (fromTree) {
    if (QTreeWidgetItem* node = SelectedNode()) RenderFile(WithoutTrailingDelimiter(NodePath(node)));
    return;
  }
  // Copied first: a render dialog takes the focus.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const int row : SelectedRows()) {
    const TVirtualListItem& item = FListItems->Items(row);
    // Both texts are kept because the two styles need different ones: a folder's rows are found by
    // caption, which is the file name, and parameter entries by identifier.
    rows.emplace_back(item.Caption().toStdString(), item.SubItems().isEmpty() ? std::string()
                                                                              : item.SubItems()[0].toStdString());
  }
  if (FListStyle == TBrowseListStyle::lsFolder) {
    const std::string location = FLocation;
    for (const auto& [caption, identifier] : rows) RenderFile(JoinPath(location, caption));
  } else if (FListStyle == TBrowseListStyle::lsParameters) {
    // A fractal file's one entry is the file itself.
    if (KindIsOneOf(FListType, {TFileTypeId::fiFractal})) return RenderFile(FListFileName);
    const std::string fileName = FListFileName;
    // The service is asked for again at each row instead of being kept across dialogs, and a row
    // is passed over when it is not registered.
    for (const auto& [caption, identifier] : rows)
      if (IRenderDialogs* render = Registered<IRenderDialogs>()) render->RenderParameterEntry(identifier, fileName);
  }
}

// Kinds other than fractal and parameter files are passed over in silence, so a mixed selection in
// a folder renders just the files that can be.
void TBrowseForm::RenderFile(const std::string& fileName) {
  const TFileType* kind = ExtensionKind(fileName);
  IRenderDialogs* render = Registered<IRenderDialogs>();
  if (render == nullptr) return;
  if (KindIsOneOf(kind, {TFileTypeId::fiFractal}))
    render->RenderFractalFile(fileName);
  else if (KindIsOneOf(kind, {TFileTypeId::fiParameters}))
    render->RenderParameterFile(fileName);
}

}  // namespace zt
