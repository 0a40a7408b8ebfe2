// TFractalForm: what may be dropped on the display and what a drop does. A browser's fractal file or parameter
// entry replaces the document; layers dragged from the Layers list of another fractal window are copied in.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "controls/widgets/AdvPanel.h"
#include "controls/MessageDialogs.h"
#include "document/InteractiveFractal.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "shell/fractal/FractalFileDialogs.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

// Turns drag events on a display panel into document changes in two stages. An event filter on the
// panel asks the window whether the dragged data is acceptable and shows or clears the drop frame.
// Only an accepted drop reaches the handler, which sorts the data by its interface. Layers are
// added to the current document as one undo step, while browser data takes over the window, its
// file history record and its stored origin.
constexpr char kDragLayersUndo[] = "Drag Layers";
// Hands the display's drag events to its window.
class TDisplayDropFilter : public QObject {
 public:
  explicit TDisplayDropFilter(TFractalForm& form, QObject* parent) : QObject(parent), FForm(form) {}

 protected:
  // Each handled event returns true, which keeps it from the display's own handlers; other events
  // pass through.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const bool accept = FForm.DisplayDragOver(drag->mimeData());
        Answer(*drag, accept);
        FForm.SetDropTarget(accept);
        return true;
      }
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Answered afresh on each move, since Qt takes every move event's own answer; the frame
        // keeps the state set on entering.
        Answer(*drag, FForm.DisplayDragOver(drag->mimeData()));
        return true;
      }
      case QEvent::DragLeave:
        FForm.SetDropTarget(false);
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Cleared before the drop is handled, because a drop ends without a leave event and the
        // handler may open a message box.
        FForm.SetDropTarget(false);
        if (!FForm.DisplayDragOver(drop->mimeData())) {
          drop->ignore();
          return true;
        }
        drop->acceptProposedAction();
        FForm.DisplayDragDrop(drop->mimeData());
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Takes the move event type because QDragEnterEvent derives from it, so one function answers
  // both.
  static void Answer(QDragMoveEvent& event, bool accept) {
    if (accept)
      event.acceptProposedAction();
    else
      event.ignore();
  }

  TFractalForm& FForm;
};

}  // namespace

void TFractalForm::InstallDropSupport(QWidget& display) {
  display.setAcceptDrops(true);
  // The display owns the filter, which holds a plain reference to this window, so the window must
  // outlive the display.
  display.installEventFilter(new TDisplayDropFilter(*this, &display));
}

bool TFractalForm::DisplayDragOver(const QMimeData* source) const {
  if (const auto* browse = dynamic_cast<const IBrowseDragData*>(source)) {
    const TFileType* kind = browse->DragType();
    if (kind == nullptr || (kind->Id() != TFileTypeId::fiFractal && kind->Id() != TFileTypeId::fiParameters))
      return false;
    // Only the first item counts: with three files dragged, the first decides acceptance and is
    // the one loaded.
    return !browse->Items().empty() && (browse->DragEntries() || IsFractalFileName(browse->Items().front()));
  }
  if (dynamic_cast<const ILayerDragData*>(source) != nullptr)
    return FractalManager().FractalForm() != nullptr && FractalManager().FractalForm() != this;
  return false;
}

void TFractalForm::DisplayDragDrop(const QMimeData* source) {
  if (const auto* browse = dynamic_cast<const IBrowseDragData*>(source)) {
    DropBrowserItems(*browse);
    return;
  }
  TFractalForm* active = FractalManager().FractalForm();
  if (dynamic_cast<const ILayerDragData*>(source) == nullptr || active == nullptr || active == this) return;
  TInteractiveFractal& fractal = *FFractal;
  {
    // The inner block closes the undo step before the window is activated. The source window was
    // fetched earlier still, since activation can change which window the manager reports.
    TUpdateBracket bracket(fractal, kDragLayersUndo);
    fractal.CopySelectedFrom(active->Fractal());
  }
  activateWindow();
  Display().setFocus();
}

void TFractalForm::DropBrowserItems(const IBrowseDragData& data) {
  IFileHistory* history = Registered<IFileHistory>();
  // Needs a non-empty list, which DisplayDragOver has checked before the drop gets here.
  const std::string& first = data.Items().front();
  // For entries the container is the parameter file itself; for files it is the folder. Folder
  // "art" with item "one" gives the joined path and an empty entry.
  const std::string fileName = data.DragEntries() ? data.Container() : JoinPath(data.Container(), first);
  const std::string entry = data.DragEntries() ? first : std::string();
  TInteractiveFractal& fractal = *FFractal;
  if (!IsFractalFileName(fileName)) {
    // Tested before anything is touched, so a refused drop leaves document, history and origin as
    // they were.
    if (FindFractalWindow(fileName, entry) != nullptr) {
      AdvMessageDlg(AlreadyOpenEntryWarning(fileName, entry), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      return;
    }
    if (history != nullptr) history->NotifyClose(*this);
    fractal.SetRecordChanges(false);
    {
      // Recording resumes when this block is left, even by an exception.
      TScopeExit recording([&] { fractal.SetRecordChanges(true); });
      fractal.BeginUpdate();
      LoadParameterSource(
          *this, [&] { return TParEntrySource::CreateFromFile(fileName, entry); }, kPasteUndo,
          kOpeningParametersProgress);
    }
    if (history != nullptr) {
      history->NotifyOpen(fileName, entry);
      // The caption is read after loading, so the history gets the new document's title.
      history->SetTitle(fractal.Caption());
      history->SetForm(*this);
    }
    // A window keeps one origin, so setting the parameter entry clears the file name; the fractal
    // file path below does the reverse.
    FFileName.clear();
    SetParameterEntry(fileName, entry);
    return;
  }
  if (FindFractalFileWindow(fileName) != nullptr) {
    AdvMessageDlg(AlreadyOpenFileWarning(fileName), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return;
  }
  if (history != nullptr) history->NotifyClose(*this);
  fractal.LoadFromFile(fileName);
  if (history != nullptr) {
    history->NotifyOpen(fileName, std::string());
    history->SetForm(*this);
  }
  FFileName = fileName;
  SetParameterEntry(std::string(), std::string());
}

}  // namespace zt
