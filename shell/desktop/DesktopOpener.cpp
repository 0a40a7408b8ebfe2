/*
 * Takes over the opening of "file" addresses from QDesktopServices for as long as a TDesktopOpener
 * lives. Open starts the desktop's opener and returns; an exit status other than zero comes back
 * through a callback, which posts the message box to the main thread.
 */
#include "shell/desktop/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>
#include <string>

#include "controls/MessageDialogs.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/ProcessStart.h"

namespace zt {
namespace {

constexpr char kFileScheme[] = "file";

void TellOpenFailed(const std::string& fileName, int status) {
  AdvMessageDlg(DesktopOpenFailedMessage(fileName, status), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

}  // namespace

std::string DesktopOpenFailedMessage(const std::string& fileName, int status) {
  const std::string reason = status < 0 ? "the desktop's opener (xdg-open) could not run"
                                        : "the desktop's opener (xdg-open) ended with code " + std::to_string(status);
  return "The desktop has no program that opens \"" + fileName + "\": " + reason +
         ". Open the file with a web browser.";
}

// Qt calls the handler by this name, so Open must stay a slot that takes a QUrl.
TDesktopOpener::TDesktopOpener() { QDesktopServices::setUrlHandler(kFileScheme, this, "Open"); }

TDesktopOpener::~TDesktopOpener() { QDesktopServices::unsetUrlHandler(kFileScheme); }

void TDesktopOpener::Open(const QUrl& url) {
  const std::string fileName = url.toLocalFile().toStdString();
  // The opener takes the address itself, so that an anchor in a page stays.
  const int failed = platform::OpenWithDesktop(url.toString(QUrl::FullyEncoded).toStdString(), [fileName](int status) {
    if (status != 0)
      platform::MainThreadDispatcher().Post([fileName, status] { TellOpenFailed(fileName, status); });
  });
  // A start that fails at once is told directly, with -1 as the status.
  if (failed != 0) TellOpenFailed(fileName, -1);
}

}  // namespace zt

#include "moc_DesktopOpener.cpp"
