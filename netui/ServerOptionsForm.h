#pragma once
// The calculation server's options: TServerOptionsForm edits the "Server" settings (thread priority, log file,
// port, address filters, password) on two pages, and TServerAddFilterForm asks it for one address or a range.
// Both work on copies; the options reach the settings, and at once the settings store, only through OK, which
// refuses what would not do what the user meant (ServerSettings.h). The options dialog remembers the page shown
// last ("ActivePage"), the filter dialog its mode and the texts last entered ("SingleMode", "FromAddress",
// "ToAddress"), each with its placement.
//
// Main thread only. The dialogs need the process's user-interface configuration manager.

#include <QDialog>
#include <cstdint>
#include <memory>

#include "foundation/settings/SettingSerializer.h"

class QLabel;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvListBox;
class TAdvPageControl;
class TAdvRadioButton;
class TNetworkAddressFilter;
class TNetworkAddressFilterList;

class TServerAddFilterForm : public QDialog, public ISerialize {
 public:
  // The client size at 96 DPI: a single address, a range.
  static constexpr int kClientWidth = 327;
  static constexpr int kSingleHeight = 93;
  static constexpr int kRangeHeight = 117;

  explicit TServerAddFilterForm(QWidget* parent = nullptr);
  ~TServerAddFilterForm() override;

  // The filter entered, once the dialog closed with OK.
  const TNetworkAddressFilter& Filter() const { return *FFilter; }

  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK takes the addresses only when they parse and a range accepts some address.
  void done(int result) override;

 private:
  void CreateControls();
  // The first label, the second row and the height follow the radio buttons.
  void UpdateAddressControls();

  std::unique_ptr<TNetworkAddressFilter> FFilter;
  TAdvRadioButton* FAddSingleRadio;
  TAdvRadioButton* FAddRangeRadio;
  TAdvLabel* FFromLabel;
  TAdvEdit* FFromInput;
  TAdvLabel* FToLabel;
  TAdvEdit* FToInput;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

class TServerOptionsForm : public QDialog, public ISerialize {
 public:
  static constexpr int kClientWidth = 444;
  static constexpr int kClientHeight = 370;

  // Takes the "Server" settings over.
  explicit TServerOptionsForm(QWidget* parent = nullptr);
  ~TServerOptionsForm() override;

  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK writes the settings, unless the passwords or the port are refused or the store cannot be written: the
  // dialog then says why and stays open.
  void done(int result) override;

 private:
  void CreateControls();
  void CreateGeneralPage(QWidget& page);
  void CreateSecurityPage(QWidget& page);
  void LoadSettings();
  bool SaveSettings();
  void LogBrowseButtonClick();
  void FilterAddButtonClick();
  void FilterRemoveButtonClick();
  void UpdatePortControls();
  void UpdateLogControls();
  void UpdateFilterControls();
  void UpdatePasswordControls();

  std::unique_ptr<TNetworkAddressFilterList> FFilters;
  std::int32_t FPort;
  TAdvPageControl* FPageControl;
  QLabel* FPortInfoImage;
  TAdvLabel* FPortInfoLabel;
  TAdvCheckBox* FLogEnabledCheck;
  TAdvLabel* FLogFileLabel;
  TAdvEdit* FLogFileInput;
  TAdvButton* FLogBrowseButton;
  TAdvLabel* FPortLabel;
  TAdvEdit* FPortInput;
  TAdvCheckBox* FPortDefaultCheck;
  TAdvLabel* FPriorityLabel;
  TAdvComboBox* FPriorityInput;
  TAdvCheckBox* FFilterEnabledCheck;
  TAdvListBox* FFilterList;
  TAdvButton* FFilterAddButton;
  TAdvButton* FFilterRemoveButton;
  TAdvCheckBox* FPasswordRequiredCheck;
  TAdvLabel* FPasswordLabel;
  TAdvEdit* FPasswordInput;
  TAdvLabel* FPasswordConfirmLabel;
  TAdvEdit* FPasswordConfirmInput;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

}  // namespace zt
