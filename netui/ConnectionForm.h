#pragma once
// The dialog in which the user enters the host address, port and password of a calculation server, to add a
// connection or to edit one. An add dialog remembers the last host, port and default-port choice under its form's
// settings key (never the password); an edit dialog stores nothing. OK is refused, with a message, while the host
// is empty or the port field holds no port number.
//
// Main thread only. The dialog needs the process's user-interface configuration manager.

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/settings/SettingSerializer.h"

class QLabel;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvEdit;
class TAdvLabel;

enum class TConnectionFormMode { cfAddConnection, cfEditConnection };

inline constexpr char kEnterHostMessage[] = "Please enter the host address.";
inline constexpr char kEnterPortMessage[] = "Please enter a port number from 1 to 65535.";

// The port a text names: an integer from 1 to 65535.
std::optional<std::int32_t> ParsePortText(const std::string& text);

class TConnectionForm : public QDialog, public ISerialize {
 public:
  // The dialog's client size at 96 DPI.
  static constexpr int kClientWidth = 366;
  static constexpr int kClientHeight = 218;

  // An add dialog with the stored values of the last one.
  explicit TConnectionForm(QWidget* parent = nullptr);
  // Stores the values of an add dialog.
  ~TConnectionForm() override;

  TConnectionFormMode Mode() const { return FMode; }
  // Sets the caption to the mode's.
  void SetMode(TConnectionFormMode value);
  // The result once the dialog closed with OK; writing fills the fields.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value);
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& value);
  std::int32_t Port() const { return FPort; }
  // The default-port box is checked exactly for the default port.
  void SetPort(std::int32_t value);

  // "Host", "Port" and "DefaultPort", in add mode only.
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK takes the fields only when they hold a host and a port; otherwise the dialog says why and stays open.
  void done(int result) override;

 private:
  void CreateControls();
  void LayOut();
  // The field shows the port (the default one while the box is checked) and is enabled while the box is not.
  void UpdatePortInput();
  bool AcceptInput();

  TConnectionFormMode FMode = TConnectionFormMode::cfAddConnection;
  std::string FHost;
  std::string FPassword;
  std::int32_t FPort;
  // The user's last typing in the port field was no port number (the field may have put it back since).
  bool FPortRejected = false;

  QLabel* FImage;
  TAdvLabel* FInfoLabel;
  TAdvLabel* FHostLabel;
  TAdvEdit* FHostInput;
  TAdvLabel* FPasswordLabel;
  TAdvEdit* FPasswordInput;
  TAdvLabel* FPortLabel;
  TAdvEdit* FPortInput;
  TAdvCheckBox* FDefaultCheck;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

}  // namespace zt
