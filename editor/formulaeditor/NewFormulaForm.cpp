/*
 * Builds the New Formula dialog, enables the inputs that suit the document's kind and, on OK,
 * copies the controls into result fields. Construction creates and places the controls, loads the
 * stored settings and ends with no kind set, so SetMode has to follow before the symmetry or the
 * usage can be chosen. Both buttons end in done, where AcceptInput can veto an OK. The getters for
 * the results read the fields, not the controls, so they hold defaults until an OK passes.
 */
#include "editor/formulaeditor/NewFormulaForm.h"

#include <QComboBox>

#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/files/FileTypes.h"

namespace zt {
namespace {

// The symmetry list; the first item stands for none.
constexpr const char* kSymmetries[] = {"(No symmetry)", "XAXIS",         "XAXIS_NOREAL", "XAXIS_NOIMAG", "XAXIS_NOPARM",
                                       "YAXIS",         "YAXIS_NOPARM",  "XYAXIS",       "XYAXIS_NOPARM", "ORIGIN",
                                       "ORIGIN_NOPARM", "PI_SYM",        "PI_SYM_NOPARM"};
// A coloring for both sides has no word of its own: AcceptInput leaves the setting empty for it.
constexpr char kInsideSetting[] = "INSIDE";
constexpr char kOutsideSetting[] = "OUTSIDE";

// The layout at 96 DPI: left, top, width, height.
struct TPlace {
  int Left, Top, Width, Height;
};
constexpr int kLabelWidth = 68;
constexpr int kFieldLeft = 84;
constexpr int kFieldWidth = 253;
constexpr int kFieldHeight = 21;
// Labels stand a little lower than their fields, on the text's line.
constexpr int kLabelOffset = 3;
constexpr int kTitleTop = 10;
constexpr int kSymmetryTop = 38;
constexpr TPlace kUsagePlace{8, 68, 329, 90};
// Radio positions count from the group box's corner, since the buttons are its children; the other
// places count from the dialog's.
constexpr int kRadioLeft = 12;
constexpr int kRadioTop = 22;
constexpr int kRadioSpacing = 21;
constexpr int kRadioWidth = 300;
constexpr int kCheckHeight = 17;
constexpr TPlace kCommentsPlace{8, 166, 329, kCheckHeight};
constexpr TPlace kGlobalPlace{8, 188, 329, kCheckHeight};
constexpr TPlace kOkPlace{182, 216, 75, 25};
constexpr TPlace kCancelPlace{262, 216, 75, 25};

}  // namespace

TNewFormulaForm::TNewFormulaForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NewFormulaForm");
  setWindowTitle("New Formula");
  CreateControls();
  LayOut();
  // The controls must exist by now, because Serialize reads and sets the check boxes.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  SetMode(nullptr);
  FTitleInput->setFocus();
}

TNewFormulaForm::~TNewFormulaForm() {
  // The child controls are still alive here; QWidget's destructor deletes them after this body.
  // The boxes are stored as they stand, so a change is kept even after Cancel.
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TNewFormulaForm::CreateControls() {
  // Takes the field as the label's focus control, so each field has to be created before its
  // label.
  const auto label = [this](const char* name, const char* caption, QWidget* focus) {
    auto* control = new TAdvLabel(this);
    control->setObjectName(name);
    control->SetCaption(caption);
    control->SetFocusControl(focus);
    return control;
  };
  FTitleInput = new TAdvEdit(this);
  FTitleInput->setObjectName("TitleInput");
  FTitleLabel = label("TitleLabel", "&Title:", FTitleInput);
  FSymmetryInput = new QComboBox(this);
  FSymmetryInput->setObjectName("SymmetryInput");
  for (const char* symmetry : kSymmetries) FSymmetryInput->addItem(symmetry);
  FSymmetryLabel = label("SymmetryLabel", "&Symmetry:", FSymmetryInput);
  FUsageGroup = new TAdvGroupBox("Usage", this);
  FUsageGroup->setObjectName("UsageGroup");
  const auto radio = [this](const char* name, const char* caption) {
    auto* control = new TAdvRadioButton(caption, FUsageGroup);
    control->setObjectName(name);
    return control;
  };
  FInsideRadio = radio("InsideRadio", "&Inside coloring");
  FOutsideRadio = radio("OutsideRadio", "&Outside coloring");
  FBothRadio = radio("BothRadio", "&Both inside and outside");
  FBothRadio->setChecked(true);
  FCommentsCheck = new TAdvCheckBox("Insert &comments for each section", this);
  FCommentsCheck->setObjectName("CommentsCheck");
  FCommentsCheck->setChecked(true);
  FGlobalCheck = new TAdvCheckBox("Insert glob&al section", this);
  FGlobalCheck->setObjectName("GlobalCheck");
  FGlobalCheck->setChecked(true);
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setObjectName("OkButton");
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(FTitleInput, FSymmetryInput);
  setTabOrder(FSymmetryInput, FInsideRadio);
  setTabOrder(FInsideRadio, FCommentsCheck);
  setTabOrder(FCommentsCheck, FGlobalCheck);
  setTabOrder(FGlobalCheck, FOkButton);
  setTabOrder(FOkButton, FCancelButton);
}

void TNewFormulaForm::LayOut() {
  const auto place = [this](QWidget* control, const TPlace& p) {
    control->setGeometry(ScaleDpi(*this, p.Left), ScaleDpi(*this, p.Top), ScaleDpi(*this, p.Width),
                         ScaleDpi(*this, p.Height));
  };
  // The label is shortened by its offset so that it ends level with the field: the title's label
  // runs from 13 for 18 units, its field from 10 for 21, both to 31.
  const auto row = [&](TAdvLabel* caption, QWidget* field, int top) {
    place(caption, {kUsagePlace.Left, top + kLabelOffset, kLabelWidth, kFieldHeight - kLabelOffset});
    place(field, {kFieldLeft, top, kFieldWidth, kFieldHeight});
  };
  row(FTitleLabel, FTitleInput, kTitleTop);
  row(FSymmetryLabel, FSymmetryInput, kSymmetryTop);
  place(FUsageGroup, kUsagePlace);
  // The three tops are 22, 43 and 64; the last button ends at 81, inside the group's height of 90.
  int top = kRadioTop;
  for (TAdvRadioButton* button : {FInsideRadio, FOutsideRadio, FBothRadio}) {
    place(button, {kRadioLeft, top, kRadioWidth, kCheckHeight});
    top += kRadioSpacing;
  }
  place(FCommentsCheck, kCommentsPlace);
  place(FGlobalCheck, kGlobalPlace);
  place(FOkButton, kOkPlace);
  place(FCancelButton, kCancelPlace);
  setFixedSize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
}

void TNewFormulaForm::SetMode(const TFileType* value) {
  FMode = value;
  // A null type counts as a parameters document, which matches neither test below and so disables
  // both inputs. Disabling leaves the chosen values in place, which is why AcceptInput checks the
  // kind again.
  const TFileTypeId kind = value != nullptr ? value->MostGenericType().Id() : TFileTypeId::fiParameters;
  FSymmetryInput->setEnabled(kind == TFileTypeId::fiFormula);
  FSymmetryLabel->setEnabled(kind == TFileTypeId::fiFormula);
  FUsageGroup->setEnabled(kind == TFileTypeId::fiColoring);
}

void TNewFormulaForm::Serialize(TStructuredSerializer& serializer) {
  // The same body loads and saves: each box's state goes in and the returned value is put back
  // into the box.
  FCommentsCheck->setChecked(serializer.SerializeBool("InsertComments", FCommentsCheck->isChecked(), true));
  FGlobalCheck->setChecked(serializer.SerializeBool("GlobalSection", FGlobalCheck->isChecked(), true));
}

void TNewFormulaForm::done(int result) {
  // QDialog's accept and reject both arrive here. Returning without the base call keeps the dialog
  // open; a rejected result skips the check and leaves the result fields untouched.
  if (result == QDialog::Accepted && !AcceptInput()) return;
  QDialog::done(result);
}

bool TNewFormulaForm::AcceptInput() {
  const std::string title = FTitleInput->text().toStdString();
  const char* refusal = title.empty() ? kEnterTitleMessage
                        : title.find('"') != std::string::npos ? kTitleQuoteMessage
                                                                : nullptr;
  if (refusal != nullptr) {
    AdvMessageDlg(refusal, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    FTitleInput->setFocus();
    return false;
  }
  // Nothing is stored before this point, so a refused OK changes no result.
  FInsertComments = FCommentsCheck->isChecked();
  FInsertGlobalSection = FGlobalCheck->isChecked();
  FTitle = title;
  // Cases that match no branch below rely on this clear. For a formula, list index 3 gives
  // "XAXIS_NOIMAG" and index 0 stays empty; for a coloring, the button for both sides stays empty.
  FSetting.clear();
  const TFileTypeId kind = FMode != nullptr ? FMode->MostGenericType().Id() : TFileTypeId::fiParameters;
  if (kind == TFileTypeId::fiFormula && FSymmetryInput->currentIndex() > 0)
    FSetting = FSymmetryInput->currentText().toStdString();
  else if (kind == TFileTypeId::fiColoring && FInsideRadio->isChecked())
    FSetting = kInsideSetting;
  else if (kind == TFileTypeId::fiColoring && FOutsideRadio->isChecked())
    FSetting = kOutsideSetting;
  return true;
}

}  // namespace zt
