/*
 * Computes where a list, its button column and its status rows go, from the window's contents
 * rectangle at the time of the call. Placements are therefore to be repeated after a resize, and
 * after WidenCaptions, which only changes the stored widths.
 */
#include "shell/ListWindowLayout.h"

#include <QWidget>
#include <algorithm>

#include "controls/widgets/SmallControls.h"

namespace zt {
namespace {

constexpr int kListLeft = 7;
constexpr int kListTop = 4;
constexpr int kListRightGap = 34;
constexpr int kButtonRightGap = 31;
constexpr int kButtonSize = 26;
constexpr int kCaptionLeft = 7;
// Between a caption and its value.
constexpr int kCaptionGap = 3;
constexpr int kValueRightGap = 6;

}  // namespace

// FListBottomGap stays at 96 dpi and is scaled on use, while FCaptionWidth and FValueLeft are
// stored scaled. A caption width of 60 puts the values at 7 + 60 + 3 = 70 before scaling.
TListWindowLayout::TListWindowLayout(QWidget& window, int listBottomGap, int captionWidth)
    : FWindow(window),
      FListBottomGap(listBottomGap),
      FCaptionWidth(Scaled(captionWidth)),
      FValueLeft(Scaled(kCaptionLeft + captionWidth + kCaptionGap)) {}

void TListWindowLayout::WidenCaptions(int width) {
  const int valueLeft = FValueLeft;
  FCaptionWidth = std::max(FCaptionWidth, width);
  // The maximum keeps the values from ever moving left, so after several calls the widest caption
  // decides.
  FValueLeft = std::max(valueLeft, Scaled(kCaptionLeft) + FCaptionWidth + Scaled(kCaptionGap));
}

void TListWindowLayout::PlaceList(QWidget& list) const {
  const QRect client = FWindow.contentsRect();
  Place(list, Scaled(kListLeft), Scaled(kListTop), client.width() - Scaled(kListLeft) - Scaled(kListRightGap),
        client.height() - Scaled(kListTop) - Scaled(FListBottomGap));
}

void TListWindowLayout::PlaceButton(QWidget& button, int index) const {
  const int left = FWindow.contentsRect().width() - Scaled(kButtonRightGap);
  // At 96 dpi in a client area 300 wide, button 2 lies at x = 300 - 31 = 269 and y = 4 + 2 * 26 =
  // 56. Multiplying the scaled size, not scaling the product, makes the buttons adjoin exactly.
  Place(button, left, Scaled(kListTop) + index * Scaled(kButtonSize), Scaled(kButtonSize), Scaled(kButtonSize));
}

void TListWindowLayout::PlaceRow(QWidget& caption, QWidget& value, int bottomGap, int valueHeight) const {
  const QRect client = FWindow.contentsRect();
  const int top = client.height() - Scaled(bottomGap);
  Place(caption, Scaled(kCaptionLeft), top, FCaptionWidth, Scaled(kRowHeight));
  Place(value, FValueLeft, top, client.width() - FValueLeft - Scaled(kValueRightGap), Scaled(valueHeight));
}

void TListWindowLayout::PlaceAcrossRows(QWidget& control, int bottomGap, int height) const {
  const QRect client = FWindow.contentsRect();
  Place(control, Scaled(kCaptionLeft), client.height() - Scaled(bottomGap),
        client.width() - Scaled(kCaptionLeft) - Scaled(kValueRightGap), Scaled(height));
}

int TListWindowLayout::Scaled(int value) const { return ScaleDpi(FWindow, value); }

void TListWindowLayout::Place(QWidget& control, int left, int top, int width, int height) const {
  const QRect client = FWindow.contentsRect();
  // A window smaller than the margins gives a negative width or height, which becomes 0.
  control.setGeometry(client.left() + left, client.top() + top, std::max(width, 0), std::max(height, 0));
}

}  // namespace zt
