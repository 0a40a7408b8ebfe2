#pragma once
// Every form remembers where it was under the settings key "Forms\<object name>": "Left" and "Top", and for a
// sizeable form also its size with the DPI it was measured at and whether it was maximized. A form without
// stored values opens centred on its monitor; a rectangle that fell off the monitors comes back onto the
// nearest one. A form's own settings (ISerialize) share its key: they are read before the placement and written
// after it.
//
// Main thread only.

#include <string>

#include "controls/toolwindows/ToolPlacement.h"
#include "foundation/settings/SettingSerializer.h"

class QWidget;

namespace zt {

class TConfigManager;

enum class TFormBorderStyle { bsDialog, bsSizeable };

// Forms declare whether the user can size them; a form without it counts as a dialog.
class IFormBorderStyle {
 public:
  virtual TFormBorderStyle BorderStyle() const = 0;

 protected:
  ~IFormBorderStyle() = default;
};

class TFormAdapter : public TInterfacedObject, public IConfigAdapter {
 public:
  explicit TFormAdapter(QWidget& form) : FForm(form) {}

  void Load(TStructuredSerializer& serializer) override;
  void Save(TStructuredSerializer& serializer) override;

 private:
  void SerializePlacement(TStructuredSerializer& serializer);

  QWidget& FForm;
};

// "Forms\" and the form's object name.
std::string FormSettingsKey(const QWidget& form);
// Serializers on the form's key whose DPI integers scale to the form's DPI.
TInterfacePtr<IStructuredSerializer> AutoFormReader(const TConfigManager& manager, const QWidget& form);
TInterfacePtr<IStructuredSerializer> AutoFormWriter(const TConfigManager& manager, const QWidget& form);

// Called while a form is made and while it goes.
void LoadForm(const TConfigManager& manager, QWidget& form);
void SaveForm(const TConfigManager& manager, QWidget& form);
// The same with the process's configuration manager.
void LoadForm(QWidget& form);
void SaveForm(QWidget& form);

}  // namespace zt
