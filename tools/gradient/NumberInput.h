#pragma once
// An integer input with small up and down buttons beside it: the edit accepts only integers within Min..Max
// (anything else is never committed and goes back to the last value on Enter or exit), the buttons step by one
// and repeat while held. Both fire OnChange; setting the position from the program fires nothing.
//
// Main thread only.

#include <QWidget>
#include <functional>

class QToolButton;

namespace zt {

class TAdvEdit;

class TNumberInput : public QWidget {
 public:
  TNumberInput(int min, int max, QWidget* parent = nullptr);

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // Clamped to Min..Max; rewrites the edit without committing it.
  void SetPosition(int value);
  TAdvEdit& Edit() const { return *FEdit; }
  QToolButton& UpButton() const { return *FUp; }

  std::function<void(TNumberInput&)> OnChange;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Step(int delta);
  void Input();

  int FMin;
  int FMax;
  int FPosition;
  TAdvEdit* FEdit;
  QToolButton* FUp;
  QToolButton* FDown;
};

}  // namespace zt
