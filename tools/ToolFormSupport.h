#pragma once
// What the tool windows share: the registration of a form class in its slot, the input delay given to every edit
// and combo box, and the key press swallowed after a shortcut the window used.
//
// Main thread only.

#include <QObject>
#include <memory>

#include "shell/ToolWindowServices.h"

class QWidget;

namespace zt {

class TAdvImageList;

// Fills Kind's slot with TForm, made as TForm(config, panel).
template <class TForm>
void RegisterToolFormClass(TToolWindowServices& services, TToolKind kind) {
  services.Slot(kind).Create = [](TToolConfig& config, TToolPanel* panel) {
    auto form = std::make_unique<TForm>(config, panel);
    form->AfterConstruction();
    return std::unique_ptr<TToolForm>(std::move(form));
  };
}

// The main window's menu image list, whose pictures the tool windows' buttons borrow; nullptr without a main window.
TAdvImageList* MainMenuImages();

// Gives Delay (milliseconds, see TAdvEdit::SetDelay) to every edit and combo box inside Form.
void SetInputDelays(QWidget& form, int delay);

// After a window took a key in its ShortcutOverride, the key press that follows reaches the focused control all
// the same: an edit would type it. Swallow watches the application's next key event and drops it when it is the
// press of that key.
class TKeySwallower : public QObject {
 public:
  TKeySwallower() = default;
  ~TKeySwallower() override;
  void Swallow(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Stop();

  int FKey = 0;
};

}  // namespace zt
