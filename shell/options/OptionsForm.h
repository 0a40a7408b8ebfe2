#pragma once
// The Preferences dialog (View > Preferences): TOptionsForm edits the user interface's settings on nine pages.
// Every page is filled from the configuration when the dialog is made and works on copies; OK checks every input
// and asks every page whether it can be stored (the Folders page's public formulas folder; a refusal is shown and
// selects its page), then stores the pages in their order and tells the configuration's subscribers once, so that
// open windows follow at once.
// Nothing is stored when an input or a page fails, nor on Cancel. The dialog remembers its position and the page it
// was closed on ("ActivePage" under "Forms\OptionsForm").
//
// Main thread only. The dialog needs the process's user-interface configuration manager.

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/settings/SettingSerializer.h"

namespace zt {

class TAdvButton;
class TAdvPageControl;
class TOptionsInputs;
class TOptionsPage;

class TOptionsForm : public QDialog, public ISerialize {
 public:
  static constexpr int kClientWidth = 533;
  static constexpr int kClientHeight = 415;

  // The pages in their order; the page control keeps this index for each.
  enum TPage { opMouse, opFractal, opDefaults, opGradient, opEditor, opSyntax, opBrowser, opEnvironment, opFolders };
  static constexpr int kPageCount = 9;

  explicit TOptionsForm(QWidget* parent = nullptr);
  ~TOptionsForm() override;

  TAdvPageControl& PageControl() const { return *FPageControl; }

  // "ActivePage": the page shown; a stored page that does not exist shows the first page.
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK first commits every input through its check: one that fails gets its last valid text back and the focus,
  // and the dialog stays open with nothing stored. Otherwise the pages are stored and the subscribers told.
  void done(int result) override;

 protected:
  // Keys go to the active page's shortcuts first (Ctrl+A and Ctrl+D on the Editor page). Enter in an input whose
  // text fails its check puts the last valid text back and leaves the dialog open.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void PageControlChange();
  // The page shown; nullptr while none is.
  TOptionsPage* ActivePage() const;
  // The page that holds Control.
  TOptionsPage* PageOf(const QWidget& control) const;

  std::unique_ptr<TOptionsInputs> FInputs;
  TAdvPageControl* FPageControl;
  // The pages in their order (owned by the page control).
  std::array<TOptionsPage*, kPageCount> FPages{};
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

// The main menu's Preferences command: the modal dialog over the active window.
void ShowPreferences();

// Registers the dialog as the program's Preferences dialog.
void InstallOptionsForm();

}  // namespace zt
