#include "shell/desktop/ClipboardManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <utility>

namespace zt {

TClipboardManager::TClipboardManager(TClassifier classifier)
    : FClassifier(std::move(classifier)), FReceiver(std::make_unique<QObject>()) {
  RefreshFormat();
}

// The receiver's connections and the classifications still posted with it go with it.
TClipboardManager::~TClipboardManager() = default;

void TClipboardManager::Attach() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (FClipboard == clipboard) return;
  QObject::disconnect(FChangedConnection);
  QObject::disconnect(FActivationConnection);
  FClipboard = clipboard;
  FChangedConnection =
      QObject::connect(clipboard, &QClipboard::changed, FReceiver.get(), [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard) return;
        ++FClipboardSequence;
        QMetaObject::invokeMethod(FReceiver.get(), [this] { RefreshFormat(); }, Qt::QueuedConnection);
      });
  FActivationConnection = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, FReceiver.get(),
                                           [this](Qt::ApplicationState state) {
                                             if (state == Qt::ApplicationActive) RefreshFormat();
                                           });
  // Whatever the new clipboard holds has not been looked at yet.
  ++FClipboardSequence;
}

TClipboardFormat TClipboardManager::Format() {
  RefreshFormat();
  return FFormat;
}

std::string TClipboardManager::Contents() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) throw EClipboardError(kNoClipboardDataMessage);
  return data->text().toStdString();
}

void TClipboardManager::SetContents(const std::string& text, TClipboardFormat format) {
  Attach();
  FClipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
  // A file list is announced every time, even when the clipboard held one before.
  SetFormat(format, format == TClipboardFormat::cfFiles);
}

void TClipboardManager::Clear() {
  Attach();
  FClipboard->clear(QClipboard::Clipboard);
  SetFormat(TClipboardFormat::cfNothing);
}

void TClipboardManager::RefreshFormat() {
  Attach();
  if (FSequenceNumber == FClipboardSequence) return;
  FSequenceNumber = FClipboardSequence;
  const QMimeData* data = FClipboard->mimeData(QClipboard::Clipboard);
  const std::string text = data != nullptr && data->hasText() ? data->text().toStdString() : std::string();
  SetFormat(FClassifier(text));
}

void TClipboardManager::SetFormat(TClipboardFormat format, bool always) {
  // The format belongs to what the clipboard holds now, so the next question does not read it again.
  FSequenceNumber = FClipboardSequence;
  if (format == FFormat && !always) return;
  FFormat = format;
  Notify();
}

bool TClipboardManager::CanPaste() { return Format() != TClipboardFormat::cfNothing; }

void TClipboardManager::ClipboardChanged() { RefreshFormat(); }

bool TClipboardManager::CanPasteColor() { return Format() == TClipboardFormat::cfColor; }

bool TClipboardManager::CanPasteComplex() { return Format() == TClipboardFormat::cfComplex; }

void TClipboardManager::ColorCopied() { SetFormat(TClipboardFormat::cfColor); }

void TClipboardManager::ComplexCopied() { SetFormat(TClipboardFormat::cfComplex); }

TClipboardManager& ClipboardManager() {
  // Never freed: controls, menus and windows may ask it until the process ends.
  static TClipboardManager* const manager = new TClipboardManager();
  // The control library keeps its hooks with the application object; a new one (tests) is told again.
  if (AnimationClipboardManager() != manager)
    RegisterAnimationClipboardManager(std::shared_ptr<IAnimationClipboardManager>(manager, [](auto*) {}));
  return *manager;
}

}  // namespace zt
