#pragma once
// TFullScreenForm: a fractal window's image shown alone on the whole monitor. A frameless black window whose one
// panel (Display; the fractal window gives it OpenGL as its own display has it) the fractal window draws into and
// takes its mouse input from while the view is shown; the window's commands stay reachable by keyboard (Ctrl with the commands' letters, Esc, Page Up and the
// function keys of the mouse modes) and by the general popup menu on the black margin.
//
// The fractal window's Full Screen command makes it, runs it in a local event loop (Exec) and destroys it
// afterwards. Main thread only.

#include <QWidget>
#include <functional>

class QEventLoop;

namespace zt {

class TAdvPanel;
class TFractalForm;

class TFullScreenForm : public QWidget {
 public:
  static constexpr const char* kCaption = "Zentrovarium";

  // The view of Form's document, on the monitor whose bounds are Bounds.
  TFullScreenForm(TFractalForm& form, const QRect& bounds);
  ~TFullScreenForm() override;

  TAdvPanel& Display() const { return *FDisplay; }
  // Places Display centred with the fractal's size in image pixels; a fractal exactly as tall as the screen is
  // made one pixel taller.
  void SetFractalSize(int width, int height);
  // Shows the view full screen and returns once it is closed.
  void Exec();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // True when the key ran a command or changed the mode.
  bool KeyDown(QKeyEvent& event);

  TFractalForm& FForm;
  TAdvPanel* FDisplay;  // child
  QEventLoop* FLoop = nullptr;
};

}  // namespace zt
