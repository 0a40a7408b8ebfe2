#pragma once
// Connects the foundation's desktop services and screen cursor to Qt for as long as the object lives: the
// screen's DPI and reference height, the monitors and the installed fonts, the busy cursor, and the shared UI font
// starting as the desktop's general font, F1 asking for help on the focused control, and modal windows opening
// above the program's stay-on-top windows. Create it after the QApplication and destroy it before, so that the
// settings saved at exit are written headless.
//
// Main thread only.

#include <memory>

class QObject;

namespace zt {

class TQtScreenCursor;

class TUserInterfaceServices {
 public:
  TUserInterfaceServices();
  ~TUserInterfaceServices();
  TUserInterfaceServices(const TUserInterfaceServices&) = delete;
  TUserInterfaceServices& operator=(const TUserInterfaceServices&) = delete;

 private:
  class TDesktop;
  std::unique_ptr<TDesktop> FDesktop;
  std::unique_ptr<TQtScreenCursor> FScreenCursor;
  std::unique_ptr<QObject> FHelpKeyFilter;
  std::unique_ptr<QObject> FModalAboveFilter;
};

}  // namespace zt
