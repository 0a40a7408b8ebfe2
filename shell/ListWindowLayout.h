#pragma once
// The layout the list windows (Network, Render to Disk) share: the list fills the client area but for a margin at
// its top and left, a column of square buttons at its right and the status rows below it; each status row is a
// caption and its value a fixed distance above the bottom. Distances are given at 96 dpi and scaled to the window.
//
// Main thread only.

class QWidget;

namespace zt {

class TListWindowLayout {
 public:
  // ListBottomGap: the room below the list; CaptionWidth: the captions' width, the values start right after them.
  TListWindowLayout(QWidget& window, int listBottomGap, int captionWidth);

  // Makes the captions as wide as Width (scaled) where that is more; the values move to the right with them.
  void WidenCaptions(int width);
  void PlaceList(QWidget& list) const;
  // The button in the column's row Index (from 0, at the list's top).
  void PlaceButton(QWidget& button, int index) const;
  // A status row BottomGap above the bottom; the value may be higher than the caption.
  void PlaceRow(QWidget& caption, QWidget& value, int bottomGap, int valueHeight = kRowHeight) const;
  // A control BottomGap above the bottom, as wide as a row.
  void PlaceAcrossRows(QWidget& control, int bottomGap, int height) const;

  static constexpr int kRowHeight = 16;

 private:
  int Scaled(int value) const;
  void Place(QWidget& control, int left, int top, int width, int height) const;

  QWidget& FWindow;
  int FListBottomGap;
  int FCaptionWidth;
  int FValueLeft;
};

}  // namespace zt
