#pragma once
// File addresses (help pages, formula help) open with the desktop's opener ("xdg-open"). When the desktop has no
// program for the file, the opener fails on its own after the program asked for the page: the user is then told
// in a message that names the file, instead of nothing happening. While it lives, it is QDesktopServices' handler
// for "file" addresses (other addresses go to the desktop as before).
//
// Main thread only. The opener's end is waited for on a thread of its own and reported through the main thread
// dispatcher.

#include <QObject>
#include <string>

class QUrl;

namespace zt {

// The message for a file that the desktop's opener could not open; Status is the opener's exit status, or -1 when
// it did not start or a signal ended it.
std::string DesktopOpenFailedMessage(const std::string& fileName, int status);

class TDesktopOpener : public QObject {
  Q_OBJECT

 public:
  TDesktopOpener();
  ~TDesktopOpener() override;
  TDesktopOpener(const TDesktopOpener&) = delete;
  TDesktopOpener& operator=(const TDesktopOpener&) = delete;

 public slots:
  // Hands Url to the desktop's opener; a failure is told in a message box later.
  void Open(const QUrl& url);
};

}  // namespace zt
