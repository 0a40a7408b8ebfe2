#pragma once
// The Load Warnings dialog ("Warnings"): the errors and warnings a reading of parameter text collected, a row each
// with its state picture, the errors first. Its placement is kept in the settings.
//
// Made, shown modally and released by the reader that collected the rows. Main thread only.

#include <string>

#include "controls/settings/FormPlacement.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

class TAdvListView;

class TLoadWarningsForm : public TAdvResizableDialog, public IFormBorderStyle {
 public:
  // The dialog's client size at 96 DPI, also its minimum.
  static constexpr int kClientWidth = 400;
  static constexpr int kClientHeight = 250;
  // The rows' state pictures.
  enum TState { lwError = 0, lwWarning = 1 };

  explicit TLoadWarningsForm(QWidget* owner = nullptr);
  // Saves the placement.
  ~TLoadWarningsForm() override;

  // One row each; the column then fits its widest text.
  void AddError(const std::string& message) { AddRow(message, lwError); }
  void AddWarning(const std::string& message) { AddRow(message, lwWarning); }

  TAdvListView& List() const { return *FList; }
  // The state of a row, by its picture.
  TState RowState(int row) const;

  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::bsSizeable; }

 private:
  void AddRow(const std::string& message, TState state);

  TAdvListView* FList;
};

}  // namespace zt
