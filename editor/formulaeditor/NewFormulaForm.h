#pragma once
// The New Formula dialog: the title of a new entry, its symmetry (formula documents) or usage (coloring
// documents), and whether the skeleton carries comments and a global section; the two check boxes are kept in
// the form's settings. OK is refused, with a message, while the title is empty or holds a double quote (the
// title line of the skeleton could not hold it).
//
// A modal dialog made for one New Formula command. Main thread only.

#include <QDialog>
#include <string>

#include "foundation/settings/SettingSerializer.h"

class QComboBox;

namespace zt {

class TAdvButton;
class TAdvCheckBox;
class TAdvEdit;
class TAdvGroupBox;
class TAdvLabel;
class TAdvRadioButton;
class TFileType;

inline constexpr char kEnterTitleMessage[] = "Please enter a title first.";
inline constexpr char kTitleQuoteMessage[] = "A title cannot contain a double quote.";

class TNewFormulaForm : public QDialog, public ISerialize {
 public:
  // The dialog's client size at 96 DPI.
  static constexpr int kClientWidth = 345;
  static constexpr int kClientHeight = 250;

  explicit TNewFormulaForm(QWidget* parent = nullptr);
  // Stores the two check boxes.
  ~TNewFormulaForm() override;

  // The kind of document (most generic); the symmetry list is enabled only for formulas, the usage only for
  // colorings.
  const TFileType* Mode() const { return FMode; }
  void SetMode(const TFileType* value);

  // The results once the dialog closed with OK.
  const std::string& Title() const { return FTitle; }
  // The header's option: the symmetry, "INSIDE" or "OUTSIDE"; empty for none.
  const std::string& Setting() const { return FSetting; }
  bool InsertComments() const { return FInsertComments; }
  bool InsertGlobalSection() const { return FInsertGlobalSection; }

  TAdvEdit& TitleInput() const { return *FTitleInput; }
  QComboBox& SymmetryInput() const { return *FSymmetryInput; }
  TAdvRadioButton& InsideRadio() const { return *FInsideRadio; }
  TAdvRadioButton& OutsideRadio() const { return *FOutsideRadio; }
  TAdvRadioButton& BothRadio() const { return *FBothRadio; }
  TAdvCheckBox& CommentsCheck() const { return *FCommentsCheck; }
  TAdvCheckBox& GlobalCheck() const { return *FGlobalCheck; }

  // "InsertComments" and "GlobalSection".
  void Serialize(TStructuredSerializer& serializer) override;
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }

  // OK takes the controls only with an acceptable title; otherwise the dialog says why and stays open.
  void done(int result) override;

 private:
  void CreateControls();
  void LayOut();
  bool AcceptInput();

  const TFileType* FMode = nullptr;
  std::string FTitle;
  std::string FSetting;
  bool FInsertComments = true;
  bool FInsertGlobalSection = true;

  TAdvLabel* FTitleLabel;
  TAdvEdit* FTitleInput;
  TAdvLabel* FSymmetryLabel;
  QComboBox* FSymmetryInput;
  TAdvGroupBox* FUsageGroup;
  TAdvRadioButton* FInsideRadio;
  TAdvRadioButton* FOutsideRadio;
  TAdvRadioButton* FBothRadio;
  TAdvCheckBox* FCommentsCheck;
  TAdvCheckBox* FGlobalCheck;
  TAdvButton* FOkButton;
  TAdvButton* FCancelButton;
};

}  // namespace zt
