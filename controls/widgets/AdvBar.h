#pragma once
// A bar that rolls up to a thin strip and out again, like a section of a tool window the user folds away. The grip
// button at its left edge toggles it; rolled up, every other child is hidden and the bar shows its caption in its
// own font beside the grip, as tall as that caption needs. Children added through AddWidget are aligned in the part
// right of the grip.
//
// Main thread only.

#include <QWidget>
#include <functional>
#include <string>

#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/SpeedButton.h"

namespace zt {

enum class TGripStyle { gsVertical, gsHorizontal };

// The grip: a flat button showing a vertical grip (bar rolled out) or a horizontal one (rolled up), sized to its
// glyph.
class TGripButton : public TSpeedButton {
 public:
  explicit TGripButton(QWidget* parent = nullptr);

  TGripStyle GripStyle() const { return FGripStyle; }
  void SetGripStyle(TGripStyle value);

 private:
  void UpdateGlyph();

  TGripStyle FGripStyle = TGripStyle::gsVertical;
};

class TAdvBar : public QWidget {
 public:
  explicit TAdvBar(QWidget* parent = nullptr);

  // Adds a child of the bar, aligned in the space right of the grip.
  void AddWidget(QWidget* widget, TAlign align);
  // Call once a bar built rolled up has its children: they are hidden until it rolls out.
  void Loaded();

  bool RolledUp() const { return FRolledUp; }
  void SetRolledUp(bool value);
  void RollUp();
  void RollOut();
  // The height rolling out restores; taken when rolling up.
  int UnrolledHeight() const { return FUnrolledHeight; }
  void SetUnrolledHeight(int value) { FUnrolledHeight = value; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // The grip's hint "Hide <caption>|" or "Show <caption>|": the part before "|" is its tool tip.
  const std::string& GripHint() const { return FGripHint; }
  void SetShowGripHint(bool value);

  TGripButton& GripButton() const { return *FGripButton; }

  // Fired before and after every actual change between rolled out and rolled up.
  std::function<void()> OnRollChanging;
  std::function<void()> OnRollChange;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void HideChildren();
  // Rolled up: the grip's height, or the caption's line in the bar's font when that is taller.
  int RolledUpHeight() const;
  void UpdateGripHint();
  void UpdateClientArea();

  TGripButton* FGripButton;  // owned by the bar as its child
  TAlignLayout* FLayout;     // owned by the bar
  bool FRolledUp = false;
  bool FShowGripHint = true;
  int FUnrolledHeight = 0;
  std::string FCaption;
  std::string FGripHint;
};

}  // namespace zt
