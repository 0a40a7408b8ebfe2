/*
 * Builds the concrete rows of the parameter panel and gives each row kind its height. A row makes
 * its controls, and except for headings its adapter, once in the constructor, so that it can be
 * updated and moved again and again. Update shows the caption, hint and visibility of the current
 * parameter and then hands the values of all selected copies to the adapter, which links them to
 * the one control. SetPosition only arranges the controls in the label and input columns. The
 * heading row has no value to edit; its height depends on its wrapped text and is read back after
 * positioning.
 */
#include "tools/adapters/ParamRows.h"

#include <QStringList>
#include <algorithm>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "formula/parameters/Params.h"
#include "tools/adapters/ClassParamRows.h"
#include "tools/gradient/ColorPicker.h"

namespace zt {

// The row edits an ordinal value through this list, so the place of a name matters: insert or
// reorder names only together with the values they stand for.
const char* const kFunctionItems =
    "sin,sinh,asin,asinh,cos,cosh,acos,acosh,tan,tanh,atan,atanh,cotan,cotanh,sqr,sqrt,log,exp,abs,cabs,conj,flip,"
    "ident,zero,recip,ceil,floor,trunc,round";
const char* const kColorFunctionItems =
    "Normal,Multiply,Screen,Overlay,\"Soft Light\",\"Hard Light\",Darken,Lighten,Difference,Hue,Saturation,Color,"
    "Luminance,Addition,Subtraction,\"HSL Addition\",Red,Green,Blue";

namespace {

constexpr int kEditHeight = 26;
constexpr int kBoolHeight = 22;
// Two edit lines of 26; TComplexInterface::SetPosition puts the imaginary line at the same 26, so
// change both together.
constexpr int kComplexHeight = 52;
constexpr int kColorHeight = 26;
constexpr int kClassHeight = 30;

// A comma text into its items; double quotes enclose an item with blanks.
QStringList CommaTextItems(const char* text) {
  // The split comes before the quotes are looked at, so a quoted item may hold blanks but no
  // comma. For an item of 12 characters with its quotes, mid(1, 10) leaves the 10 characters of
  // Soft Light.
  QStringList items = QString::fromLatin1(text).split(',');
  for (QString& item : items)
    if (item.startsWith('"')) item = item.mid(1, item.size() - 2);
  return items;
}

template <class TValue>
TInterfacePtr<TValue> ValueOf(TParam& param) {
  // The pointer is null when the parameter's value does not implement TValue; callers choose
  // TValue to match the row kind.
  return TInterfacePtr<TValue>(dynamic_cast<TValue*>(param.ValueInterface()));
}

QString CaptionOf(TParam* param) {
  return param != nullptr ? QString::fromStdString(param->Info().Caption()) : QString();
}

// Accelerator characters are shown as they are in captions taken from formulas.
void ShowPlainText(TAdvLabel& label) { label.SetShowAccelChar(false); }

void SetHelpTextOf(QWidget& control, const std::string& text) {
  // The control's class is found by trying each cast in turn; a control of another class is left
  // unchanged, which is why the color row sets its help text itself.
  if (auto* help = dynamic_cast<TAdvEdit*>(&control)) help->SetHelpText(text);
  if (auto* help = dynamic_cast<TAdvComboBox*>(&control)) help->SetHelpText(text);
  if (auto* help = dynamic_cast<TAdvCheckBox*>(&control)) help->SetHelpText(text);
}

}  // namespace

// Heights are at 96 DPI. The answer -1 marks kinds whose height is known only after layout; the
// default branch covers the number, enumeration and function rows, which are all one edit line
// high.
int ParamRowHeight(TParamRowKind kind) {
  switch (kind) {
    case TParamRowKind::rkBool: return kBoolHeight;
    case TParamRowKind::rkComplex: return kComplexHeight;
    case TParamRowKind::rkColor: return kColorHeight;
    case TParamRowKind::rkClass: return kClassHeight;
    case TParamRowKind::rkHeading:
    case TParamRowKind::rkImage: return -1;
    default: return kEditHeight;
  }
}

// The edit and combo box rows serve several kinds and therefore receive the kind. The heading case
// leaves the switch, so every path returns a row.
std::unique_ptr<TParamInterface> CreateParamRow(TParamRowKind kind, TFormulaInterface& panel) {
  switch (kind) {
    case TParamRowKind::rkInt:
    case TParamRowKind::rkFloat: return std::make_unique<TEditInterface>(panel, kind);
    case TParamRowKind::rkIntEnum:
    case TParamRowKind::rkFunc:
    case TParamRowKind::rkColorFunc: return std::make_unique<TComboBoxInterface>(panel, kind);
    case TParamRowKind::rkBool: return std::make_unique<TBoolInterface>(panel);
    case TParamRowKind::rkComplex: return std::make_unique<TComplexInterface>(panel);
    case TParamRowKind::rkColor: return std::make_unique<TColorInterface>(panel);
    case TParamRowKind::rkClass: return std::make_unique<TClassInterface>(panel);
    case TParamRowKind::rkImage: return std::make_unique<TImageInterface>(panel);
    case TParamRowKind::rkHeading: break;
  }
  return std::make_unique<THeadingInterface>(panel);
}

// ---- TLabelInterface ----

TLabelInterface::TLabelInterface(TFormulaInterface& panel, TParamRowKind kind)
    : TParamInterface(panel, kind), FLabel(CreateLabel()) {}

void TLabelInterface::SetPosition(int top, int tabOrder) {
  TParamInterface::SetPosition(top, tabOrder);
  FLabel->move(LabelLeft(), top + Scaled(3));
  // In a narrow panel the column width can come out negative, so it is held at 0.
  FLabel->resize(std::max(LabelWidth(), 0), FLabel->height());
  // The color row sets no input here and places its selector itself, so only its label is handled.
  if (FInput == nullptr) return;
  FInput->setGeometry(InputLeft(), top, std::max(InputWidth(), 0), FInput->sizeHint().height());
  SetTabOrder(*FInput, tabOrder);
}

void TLabelInterface::Update(const std::vector<TParam*>& params, int indent) {
  TParamInterface::Update(params, indent);
  UpdateLabel(*FLabel, CaptionOf(CurrentParam()) + ':');
}

// The input's help text and visibility follow the parameter.
static void ShowInputFor(QWidget& input, TParam* param) {
  // Without a parameter the hint is cleared and the control hidden.
  SetHelpTextOf(input, param != nullptr ? param->Info().Hint() : std::string());
  input.setVisible(param != nullptr && param->Visible());
}

// ---- TEditInterface ----

TEditInterface::TEditInterface(TFormulaInterface& panel, TParamRowKind kind)
    : TLabelInterface(panel, kind), FInput(Own(new TAnimationEdit(&Parent()))) {
  // The base class places this control and gives it its tab order, so this class needs no
  // SetPosition of its own.
  SetInput(*FInput);
  FInput->SetDelay(UIConfigManager()->General().ToolInputDelay());
  // Exactly one of the two adapters is made, and Update tells the cases apart by testing
  // FOrdinalAdapter.
  if (kind == TParamRowKind::rkInt) {
    FOrdinalAdapter = CreateOrdinalAdapter(*FInput, &Label());
    RegisterAdapter(FOrdinalAdapter);
  } else {
    FFloatAdapter = CreateFloatAdapter(*FInput, &Label());
    RegisterAdapter(FFloatAdapter);
  }
}

void TEditInterface::Update(const std::vector<TParam*>& params, int indent) {
  TLabelInterface::Update(params, indent);
  ShowInputFor(*FInput, CurrentParam());
  if (!CurrentParam()->Visible()) return;
  // NextParam opens the adapter's multi-update on its first step and closes it on the step past
  // the last, so the loop must run to its end. With three selected formulas it adds three sources,
  // and the fourth call returns false. Leaving early would keep the multi-update open.
  while (NextParam()) {
    if (FOrdinalAdapter)
      FOrdinalAdapter->AddSource(ValueOf<IOrdinalValue>(*CurrentParam()), SourceFlags(), 0);
    else
      FFloatAdapter->AddSource(ValueOf<IFloatValue>(*CurrentParam()), SourceFlags());
  }
}

// ---- TComboBoxInterface ----

TComboBoxInterface::TComboBoxInterface(TFormulaInterface& panel, TParamRowKind kind)
    : TLabelInterface(panel, kind),
      FInput(Own(new TAnimationComboBox(TComboBoxStyle::csDropDownList, &Parent()))),
      FAdapter(CreateOrdinalAdapter(*FInput, &Label())) {
  SetInput(*FInput);
  FInput->SetDelay(UIConfigManager()->General().ToolInputDelay());
  // All 19 color functions show without scrolling; the 29 entries of the other function list
  // scroll at 15.
  FInput->setMaxVisibleItems(kind == TParamRowKind::rkColorFunc ? 19 : 15);
  if (kind == TParamRowKind::rkFunc) FInput->addItems(CommaTextItems(kFunctionItems));
  if (kind == TParamRowKind::rkColorFunc) FInput->addItems(CommaTextItems(kColorFunctionItems));
  RegisterAdapter(FAdapter);
}

void TComboBoxInterface::Update(const std::vector<TParam*>& params, int indent) {
  TLabelInterface::Update(params, indent);
  TParam& param = *CurrentParam();
  if (Kind() == TParamRowKind::rkIntEnum) {
    QStringList items;
    // The cast is unchecked and relies on rkIntEnum being given only to parameters with a
    // TIntParamInfo. The names come from the first selected parameter and stand for all copies.
    for (const std::string& name : static_cast<TIntParamInfo&>(param.Info()).EnumList())
      items << QString::fromStdString(name);
    QStringList present;
    for (int i = 0; i < FInput->count(); ++i) present << FInput->itemText(i);
    // Refilling a combo box drops its selection, so an unchanged list is left alone. The items
    // have to be in place before the sources are added below.
    if (present != items) {
      FInput->clear();
      FInput->addItems(items);
    }
  }
  ShowInputFor(*FInput, &param);
  if (!param.Visible()) return;
  while (NextParam()) FAdapter->AddSource(ValueOf<IOrdinalValue>(*CurrentParam()), SourceFlags(), 0);
}

// ---- TBoolInterface ----

TBoolInterface::TBoolInterface(TFormulaInterface& panel)
    : TParamInterface(panel, TParamRowKind::rkBool),
      FCheck(Own(new TAnimationCheckBox(QString(), &Parent()))),
      FAdapter(CreateOrdinalAdapter(*FCheck, nullptr)) {
  RegisterAdapter(FAdapter);
}

void TBoolInterface::SetPosition(int top, int tabOrder) {
  TParamInterface::SetPosition(top, tabOrder);
  FCheck->setGeometry(InputLeft(), top, std::max(InputWidth(), 0), FCheck->sizeHint().height());
  SetTabOrder(*FCheck, tabOrder);
}

void TBoolInterface::Update(const std::vector<TParam*>& params, int indent) {
  TParamInterface::Update(params, indent);
  TParam& param = *CurrentParam();
  // The check box carries the caption itself, without a colon, so the row has no label and its
  // adapter gets none.
  FCheck->setText(CaptionOf(&param));
  ShowInputFor(*FCheck, &param);
  if (!param.Visible()) return;
  while (NextParam()) FAdapter->AddSource(ValueOf<IOrdinalValue>(*CurrentParam()), SourceFlags(), 0);
}

// ---- TComplexInterface ----

TComplexInterface::TComplexInterface(TFormulaInterface& panel)
    : TParamInterface(panel, TParamRowKind::rkComplex),
      FRealLabel(CreateLabel()),
      FImagLabel(CreateLabel()),
      FRealInput(Own(new TAnimationRealEdit(&Parent()))),
      FImagInput(Own(new TAnimationImagEdit(&Parent()))),
      FAdapter(CreateComplexAdapter(*FRealInput, *FImagInput, FRealLabel, FImagLabel)) {
  const int delay = UIConfigManager()->General().ToolInputDelay();
  FRealInput->SetDelay(delay);
  FImagInput->SetDelay(delay);
  RegisterAdapter(FAdapter);
}

void TComplexInterface::SetPosition(int top, int tabOrder) {
  TParamInterface::SetPosition(top, tabOrder);
  // With top at 100 and 96 DPI, the imaginary edit lands at 126 and its label at 129.
  const int second = top + Scaled(26);
  for (auto [label, input, y] : {std::tuple<TAdvLabel*, QWidget*, int>{FRealLabel, FRealInput, top},
                                 std::tuple<TAdvLabel*, QWidget*, int>{FImagLabel, FImagInput, second}}) {
    label->setGeometry(LabelLeft(), y + Scaled(3), std::max(LabelWidth(), 0), label->height());
    input->setGeometry(InputLeft(), y, std::max(InputWidth(), 0), input->sizeHint().height());
  }
  SetTabOrder(*FRealInput, tabOrder);
  // The row uses two tab positions, so the following row has to start at tabOrder + 2.
  SetTabOrder(*FImagInput, tabOrder + 1);
}

void TComplexInterface::Update(const std::vector<TParam*>& params, int indent) {
  TParamInterface::Update(params, indent);
  TParam& param = *CurrentParam();
  UpdateLabel(*FRealLabel, CaptionOf(&param) + QStringLiteral(" (Re):"));
  UpdateLabel(*FImagLabel, CaptionOf(&param) + QStringLiteral(" (Im):"));
  ShowInputFor(*FRealInput, &param);
  ShowInputFor(*FImagInput, &param);
  if (!param.Visible()) return;
  while (NextParam()) FAdapter->AddSource(ValueOf<IComplexValue>(*CurrentParam()), SourceFlags());
}

// ---- TColorInterface ----

TColorInterface::TColorInterface(TFormulaInterface& panel)
    : TLabelInterface(panel, TParamRowKind::rkColor),
      FSelector(Own(new TAnimationColorSelector(&Parent()))),
      FAdapter(CreateColorAdapter(*FSelector, &Label())) {
  FSelector->SetPreviewEnabled(false);
  FSelector->OnSelect = [](TAnimationColorSelector& selector) { SelectAnimatedColor(selector, nullptr); };
  RegisterAdapter(FAdapter);
}

void TColorInterface::SetPosition(int top, int tabOrder) {
  TLabelInterface::SetPosition(top, tabOrder);
  // One pixel above and 22 of height leave 3 pixels free below within the 26 of the row.
  FSelector->setGeometry(InputLeft(), top + Scaled(1), std::max(InputWidth(), 0), Scaled(22));
}

void TColorInterface::Update(const std::vector<TParam*>& params, int indent) {
  TLabelInterface::Update(params, indent);
  TParam& param = *CurrentParam();
  FSelector->SetHelpText(param.Info().Hint());
  FSelector->setVisible(param.Visible());
  if (!param.Visible()) return;
  while (NextParam()) FAdapter->AddSource(ValueOf<IColorValue>(*CurrentParam()), SourceFlags());
}

// ---- THeadingInterface ----

THeadingInterface::THeadingInterface(TFormulaInterface& panel)
    : TParamInterface(panel, TParamRowKind::rkHeading),
      FBevel(Own(new TAdvBevel(&Parent()))),
      FCaptionLabel(CreateLabel()),
      FTextLabel(CreateLabel()) {
  CreateExpandButton();
  ShowPlainText(*FCaptionLabel);
  QFont bold = panel.font();
  bold.setBold(true);
  // SetPosition measures the caption with this font, so the width follows the bold text.
  FCaptionLabel->setFont(bold);
  FCaptionLabel->SetClipStyle(TClipStyle::csClip);
  FCaptionLabel->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives a position within the label, while the menu wants a screen point.
  QObject::connect(FCaptionLabel, &QWidget::customContextMenuRequested, FCaptionLabel, [this](QPoint pos) {
    PopupHeadingMenu(FCaptionLabel->mapToGlobal(pos));
  });
  ShowPlainText(*FTextLabel);
  FTextLabel->SetClipStyle(TClipStyle::csClip);
  // Wrapping makes the text's height depend on the panel's width, which is why this kind has no
  // fixed height.
  FTextLabel->setWordWrap(true);
  FTextLabel->SetAutoSize(true);
  FBevel->setFrameShape(QFrame::HLine);
  FBevel->setFrameShadow(QFrame::Sunken);
  FBevel->resize(FBevel->width(), Scaled(5));
}

void THeadingInterface::Update(const std::vector<TParam*>& params, int indent) {
  TParamInterface::Update(params, indent);
  TParam& param = *CurrentParam();
  auto* info = dynamic_cast<THeadingParamInfo*>(&param.Info());
  // An info of another type counts as a heading. When IsHeading answers false, only the text
  // remains: the fold button, caption and line are hidden.
  const bool isHeading = info == nullptr || info->IsHeading();
  if (param.Visible()) {
    FCaptionLabel->SetCaption(CaptionOf(&param));
    FCaptionLabel->setEnabled(param.Enabled());
    FTextLabel->SetCaption(info != nullptr ? QString::fromStdString(info->Text()) : QString());
    FTextLabel->setEnabled(param.Enabled());
  }
  FCaptionLabel->SetHelpText(param.Info().Hint());
  const bool buttonVisible = param.Visible() && isHeading;
  ExpandButton()->setVisible(buttonVisible);
  ExpandButton()->setEnabled(param.Enabled());
  FCaptionLabel->setVisible(buttonVisible);
  FBevel->setVisible(buttonVisible);
}

void THeadingInterface::SetPosition(int top, int tabOrder) {
  TParamInterface::SetPosition(top, tabOrder);
  // Update must have run before, since the parameter is used without a null check.
  TParam& param = *CurrentParam();
  TAdvSpeedButton& button = *ExpandButton();
  button.move(LabelLeft() - Scaled(4), top + Scaled(1));
  const int captionWidth = Scaled(8) + QFontMetrics(FCaptionLabel->font()).horizontalAdvance(FCaptionLabel->text());
  FCaptionLabel->setGeometry(button.x() + button.width() + Scaled(2), top + Scaled(1), captionWidth,
                             FCaptionLabel->sizeHint().height());
  const int bevelLeft = FCaptionLabel->x() + FCaptionLabel->width();
  // The line fills the rest of the row up to 4 pixels before the right edge: in a client width of
  // 400, a caption ending at 150 leaves 246.
  FBevel->setGeometry(bevelLeft, top + Scaled(8), std::max(ClientWidth() - Scaled(4) - bevelLeft, 0), Scaled(5));
  const bool expanded = static_cast<TExpandingParam&>(param).Expanded();
  // Unlike isVisible, isVisibleTo gives the right answer even while the panel itself is not shown.
  const bool isHeading = button.isVisibleTo(&Parent());
  FTextLabel->move(LabelLeft(), top + Scaled(isHeading ? 20 : 2));
  // The width has to be set before GetDynamicHeight reads the height of the wrapped text.
  FTextLabel->resize(std::max(ClientWidth() - Scaled(4) - LabelLeft(), 1), FTextLabel->height());
  FTextLabel->setVisible(param.Visible() && expanded && !FTextLabel->text().isEmpty());
}

// Valid only after SetPosition, which decides the text's visibility and width. At 96 DPI an
// unfolded heading with a text 39 high gives 20 + 10 + 39 = 69, a folded one 20, the text alone 49
// and a hidden parameter 0.
int THeadingInterface::GetDynamicHeight() const {
  const QWidget& parent = Parent();
  int height = FCaptionLabel->isVisibleTo(&parent) ? Scaled(20) : 0;
  if (FTextLabel->isVisibleTo(&parent)) height += Scaled(10) + FTextLabel->height();
  return height;
}

}  // namespace zt
