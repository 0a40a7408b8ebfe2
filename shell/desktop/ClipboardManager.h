#pragma once
// The program's clipboard service. It classifies the clipboard text (ClassifyClipboardText) once per clipboard
// change, remembers the answer and notifies its subscribers when the answer changes; what the program copies
// itself it records with its format, without reading it back. It is the clipboard hook of the control library:
// the edits' menus and the animated controls ask it whether they can paste and tell it what they copied.
//
// Only Qt's clipboard is looked at, not the selection. Its sequence number is a counter raised on every change of
// the clipboard; the classification belongs to one value of it. The text is classified when a question is asked,
// when an edit reports a copy, when the application becomes active, and soon after every change of the clipboard
// (from the event loop, so that what the program copies itself is recorded first and never read back): menus
// follow a copy made by another program while this one stays active.
//
// Main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "controls/animation/AnimationSubject.h"
#include "foundation/NotificationManager.h"
#include "shell/desktop/ClipboardFormat.h"

class QClipboard;

namespace zt {

class EClipboardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kNoClipboardDataMessage[] = "Clipboard does not contain suitable data";

class TClipboardManager : public TNotificationManager, public IAnimationClipboardManager {
 public:
  using TClassifier = std::function<TClipboardFormat(std::string_view text)>;

  // Watches the application's clipboard (an application object must exist) and classifies it once.
  explicit TClipboardManager(TClassifier classifier = ClassifyClipboardText);
  ~TClipboardManager() override;
  TClipboardManager(const TClipboardManager&) = delete;
  TClipboardManager& operator=(const TClipboardManager&) = delete;

  // What the clipboard holds now.
  TClipboardFormat Format();
  // The clipboard text (UTF-8); EClipboardError with kNoClipboardDataMessage when it holds no text.
  std::string Contents() const;
  // Puts Text on the clipboard as what Format says it is. Subscribers hear of it when the format changed, and
  // of every file list.
  void SetContents(const std::string& text, TClipboardFormat format);
  // Empties the clipboard.
  void Clear();
  // Classifies the clipboard when it changed since the last classification.
  void RefreshFormat();

  // IAdvClipboardManager and IAnimationClipboardManager.
  bool CanPaste() override;
  void ClipboardChanged() override;
  bool CanPasteColor() override;
  bool CanPasteComplex() override;
  void ColorCopied() override;
  void ComplexCopied() override;

 private:
  // Follows the application's clipboard (a new application object brings a new one).
  void Attach();
  // Records Format for the current sequence number; notifies when it changed or when Always.
  void SetFormat(TClipboardFormat format, bool always = false);

  TClassifier FClassifier;
  TClipboardFormat FFormat = TClipboardFormat::cfNothing;
  std::uint32_t FSequenceNumber = 0;
  // Raised on every change of the clipboard; starts apart from FSequenceNumber so that the first question reads.
  std::uint32_t FClipboardSequence = 1;
  QPointer<QClipboard> FClipboard;
  // The receiver of the clipboard's signals and of the classifications they post; gone with the manager.
  std::unique_ptr<QObject> FReceiver;
  QMetaObject::Connection FChangedConnection;
  QMetaObject::Connection FActivationConnection;
};

// The program's one clipboard manager, registered with the control library. Made on the first call, once the
// application object exists (the desktop program makes it at start; the calculation server never does), and
// kept until the process ends.
TClipboardManager& ClipboardManager();

}  // namespace zt
