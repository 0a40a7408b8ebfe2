#pragma once
// The window of popup help: a short text in a frameless window that stays on top, placed with its top centre at
// the mouse pointer and moved onto the pointer's monitor. It closes with the next click or key.
//
// Main thread only.

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

namespace zt {

// Margins around the text, in 96-DPI units (Qt's scaling applies them at other densities).
inline constexpr int kPopupMarginLeft = 10;
inline constexpr int kPopupMarginTop = 8;
inline constexpr int kPopupMarginRight = 10;
inline constexpr int kPopupMarginBottom = 8;
// Longer texts wrap at this width (96-DPI units).
inline constexpr int kPopupMaxTextWidth = 360;

// Rect moved onto the monitor of Pointer, the first whose bounds hold it (the last when none does): unchanged when
// it lies entirely inside; otherwise shifted right by its overhang on the left, then left by its overhang on the
// right, then down by its overhang at the top, then up by its overhang at the bottom.
QRect FitPopupToMonitor(QRect rect, QPoint pointer, const std::vector<QRect>& monitors);

class THelpPopup : public QWidget {
 public:
  THelpPopup();

  // Shows Text (UTF-8, '\n' for line breaks) in the UI font, its top centre at Pointer, on the pointer's monitor.
  void Popup(const std::string& text, QPoint pointer);
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* FLabel;  // child
};

}  // namespace zt
