#pragma once
// The desktop's own flat speed button, as the tool-window framework uses it for grips and caption buttons: a glyph
// (greyed when disabled), and buttons of one bare group index on one parent that stay down one at a time. The
// library's TAdvSpeedButton groups apart from these.
//
// Main thread only.

#include <QImage>
#include <QToolButton>

namespace zt {

class TSpeedButton : public QToolButton {
 public:
  explicit TSpeedButton(QWidget* parent = nullptr);

  void SetGlyph(const QImage& glyph);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  void SetAllowAllUp(bool value) { FAllowAllUp = value; }
  bool Down() const { return isChecked(); }
  void SetDown(bool value);

 protected:
  void nextCheckState() override;

 private:
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
};

}  // namespace zt
