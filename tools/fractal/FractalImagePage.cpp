// The Image tab of the Fractal Properties window: size and resolution in the chosen units, the sizing options of
// the fractal window, anti-aliasing and the memory estimate.

#include <QGridLayout>
#include <QPainter>
#include <algorithm>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "foundation/ExtendedText.h"
#include "foundation/UpdateBracket.h"
#include "shell/fractal/FractalForm.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/fractal/ImageSize.h"

namespace zt {

namespace {

// Builds a grid of inputs and check boxes and keeps it in step with the current fractal.
// UpdateImagePage carries values from the fractal and its window to the controls, while the
// OnValidate and OnInput handlers judge typed text and carry it back. The fractal works in pixels
// and pixels per inch; the two unit lists decide how text is read and shown. Input must be
// validated before it is applied, because ImageSizeInput lets a conversion error through that
// ImageSizeValid catches.
constexpr int kImageMargin = 8;
constexpr int kBracketWidth = 12;

// The bracket that joins the width and height inputs to their unit list.
class TUnitBracket : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The arms sit at a quarter and three quarters of the height, the middles of the two equal rows
  // the widget spans. At 12 by 48 they are at y = 12 and y = 36, joined at x = 6, with a stub at y
  // = 24 towards the unit list.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int right = width() / 2;
    const int top = height() / 4, bottom = height() - height() / 4;
    painter.drawLine(0, top, right, top);
    painter.drawLine(right, top, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, height() / 2, width() - 1, height() / 2);
  }
};

// The list position is cast straight to the enumeration, so the order of the entries has to match
// the order of the enumerators. A list without a selection reports -1 and is read as the first
// unit.
TImageUnit UnitOf(const TAdvComboBox& list) { return static_cast<TImageUnit>(std::max(list.currentIndex(), 0)); }
TResolutionUnit ResolutionUnitOf(const TAdvComboBox& list) {
  return static_cast<TResolutionUnit>(std::max(list.currentIndex(), 0));
}

}  // namespace

// Builds the page without a parent and returns it; the controls are children of the page and go
// with it. Values are left to UpdateImagePage.
QWidget* TFractalToolForm::CreateImagePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  const int margin = ScaleDpi(*this, kImageMargin);
  grid->setContentsMargins(margin, margin, margin, margin);
  // Adds one row with a label and an editable list. The entries are suggestions; other text can be
  // typed and is judged by OnValidate.
  const auto addInput = [&](const char* caption, const QStringList& items, int row) {
    auto* label = new TAdvLabel(page);
    label->SetCaption(caption);
    auto* input = new TAdvComboBox(TComboBoxStyle::csDropDown, page);
    input->addItems(items);
    input->setMinimumContentsLength(4);
    input->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->SetFocusControl(input);
    // The buddy makes the label's underlined letter move the focus to the input.
    label->setBuddy(input);
    grid->addWidget(label, row, 0);
    grid->addWidget(input, row, 1);
    return input;
  };
  FImgWidthInput = addInput("Wi&dth:", {"320", "640", "800", "1024", "1280", "1600", "2048"}, 0);
  FImgHeightInput = addInput("Heigh&t:", {"200", "240", "480", "600", "768", "1024", "1200", "2048"}, 1);
  FImgResolutionInput = addInput("&Resolution:", {"72", "150", "180", "300", "360", "600", "720"}, 2);
  auto* bracket = new TUnitBracket(page);
  bracket->setFixedWidth(ScaleDpi(*this, kBracketWidth));
  // Spans the width and height rows, as does the unit list beside it, because one unit applies to
  // both.
  grid->addWidget(bracket, 0, 2, 2, 1);
  FImgUnitInput = new TAdvComboBox(TComboBoxStyle::csDropDownList, page);
  // The order is part of the logic: UnitOf turns the position into a TImageUnit, so an entry
  // inserted here needs its enumerator at the same place.
  FImgUnitInput->addItems({"pixels", "inch", "cm"});
  grid->addWidget(FImgUnitInput, 0, 3, 2, 1, Qt::AlignVCenter);
  FImgResolutionUnitInput = new TAdvComboBox(TComboBoxStyle::csDropDownList, page);
  FImgResolutionUnitInput->addItems({"pixels / inch", "pixels / cm"});
  // The resolution's unit below its input: a narrow window keeps "pixels / inch" whole.
  grid->addWidget(FImgResolutionUnitInput, 3, 1, 1, 3, Qt::AlignLeft);
  for (TAdvComboBox* units : {FImgUnitInput, FImgResolutionUnitInput})
    units->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FImgAspectCheck = new TAdvCheckBox("&Maintain width/height ratio", page);
  FImgResizeCheck = new TAdvCheckBox("Re&size with fractal window", page);
  FImgAntiAliasingCheck = new TAdvCheckBox("A&nti-aliasing", page);
  grid->setRowMinimumHeight(4, margin);
  grid->addWidget(FImgAspectCheck, 5, 0, 1, 4);
  grid->addWidget(FImgResizeCheck, 6, 0, 1, 4);
  grid->addWidget(FImgAntiAliasingCheck, 7, 0, 1, 4);
  grid->setRowMinimumHeight(8, margin);
  auto* memoryLabel = new TAdvLabel(page);
  memoryLabel->SetCaption("Memory allocated:");
  FImgMemoryValue = new TAdvLabel(page);
  FImgMemoryValue->SetCaption("0 MB");
  grid->addWidget(memoryLabel, 9, 0, 1, 2);
  grid->addWidget(FImgMemoryValue, 9, 2, 1, 2);
  // The empty last row takes the spare height and keeps the controls together at the top.
  grid->setRowStretch(10, 1);
  grid->setColumnStretch(1, 1);

  FImgWidthInput->OnValidate = [this](TAdvComboBox& input, bool& valid) { valid = ImageSizeValid(input.Text(), true); };
  FImgWidthInput->OnInput = [this](TAdvComboBox& input) { ImageSizeInput(input.Text(), true); };
  FImgHeightInput->OnValidate = [this](TAdvComboBox& input, bool& valid) {
    valid = ImageSizeValid(input.Text(), false);
  };
  FImgHeightInput->OnInput = [this](TAdvComboBox& input) { ImageSizeInput(input.Text(), false); };
  FImgResolutionInput->OnValidate = [this](TAdvComboBox& input, bool& valid) {
    valid = ImgResolutionInputValidate(input.Text());
  };
  FImgResolutionInput->OnInput = [this](TAdvComboBox& input) { ImgResolutionInputInput(input.Text()); };
  // Choosing another unit rewrites the texts from the fractal and leaves the fractal itself alone.
  for (TAdvComboBox* units : {FImgUnitInput, FImgResolutionUnitInput})
    QObject::connect(units, &QComboBox::currentIndexChanged, this, [this] { UpdateImagePage(); });
  // The clicked signal comes from the user alone, unlike toggled, so the setChecked calls in
  // UpdateImagePage do not write back to the window or the fractal.
  QObject::connect(FImgAspectCheck, &QCheckBox::clicked, this, [this](bool checked) {
    if (FractalForm() != nullptr) FractalForm()->SetMaintainAspect(checked);
  });
  QObject::connect(FImgResizeCheck, &QCheckBox::clicked, this, [this](bool checked) {
    if (FractalForm() != nullptr) FractalForm()->SetResizeWithWindow(checked);
  });
  QObject::connect(FImgAntiAliasingCheck, &QCheckBox::clicked, this, [this](bool checked) {
    if (TInteractiveFractal* fractal = Fractal()) fractal->SetAntiAliasing(checked);
  });
  return page;
}

// Refreshes the controls from the fractal and its window. Without a document it disables the page
// and empties it, so that no values of a closed document stay visible.
void TFractalToolForm::UpdateImagePage() {
  TInteractiveFractal* fractal = Fractal();
  // The unit list's parent is the page, which is how its controls are found without a separate
  // field. The memory value is left out and keeps its normal look; it is blanked instead.
  for (QWidget* child : FImgUnitInput->parentWidget()->findChildren<QWidget*>())
    if (child != FImgMemoryValue) child->setEnabled(fractal != nullptr);
  if (fractal == nullptr) {
    for (TAdvComboBox* input : {FImgWidthInput, FImgHeightInput, FImgResolutionInput}) input->AssignText({});
    FImgMemoryValue->SetCaption({});
    for (TAdvCheckBox* check : {FImgAspectCheck, FImgResizeCheck, FImgAntiAliasingCheck}) check->setChecked(false);
    return;
  }
  const double resolution = static_cast<double>(fractal->Resolution().Float());
  const TImageUnit unit = UnitOf(*FImgUnitInput);
  FImgWidthInput->AssignText(QString::fromStdString(ImageSizeText(fractal->Width(), unit, resolution)));
  FImgHeightInput->AssignText(QString::fromStdString(ImageSizeText(fractal->Height(), unit, resolution)));
  FImgResolutionInput->AssignText(QString::fromStdString(
      ResolutionText(fractal->Resolution().Value(), resolution, ResolutionUnitOf(*FImgResolutionUnitInput))));
  // A fractal may have no window here, in which case both window options show as unchecked.
  TFractalForm* window = FractalForm();
  FImgAspectCheck->setChecked(window != nullptr && window->MaintainAspect());
  FImgResizeCheck->setChecked(window != nullptr && window->ResizeWithWindow());
  FImgAntiAliasingCheck->setChecked(fractal->AntiAliasing());
  FImgMemoryValue->SetCaption(
      QString::fromStdString(MemoryEstimateText(fractal->Width(), fractal->Height(), fractal->All().Count())));
}

// Reads the text in the chosen unit and returns pixels. It can throw EConvertError, which
// ImageSizeValid catches. The zt:: prefix is needed because this method hides the free function of
// the same name.
std::int64_t TFractalToolForm::ParseImageSize(const QString& text) const {
  const double resolution = Fractal() != nullptr ? static_cast<double>(Fractal()->Resolution().Float()) : 0;
  return zt::ParseImageSize(text.toStdString(), UnitOf(*FImgUnitInput), resolution);
}

// Accepts text that converts to at least 1 pixel and at most the configured maximum of the side in
// question. Text that cannot be converted is invalid, not an error.
bool TFractalToolForm::ImageSizeValid(const QString& text, bool width) const {
  if (Fractal() == nullptr || UIConfigManager() == nullptr) return false;
  const TFractalUIConfiguration& settings = UIConfigManager()->Fractal();
  try {
    const std::int64_t pixels = ParseImageSize(text);
    return pixels > 0 && pixels <= (width ? settings.MaxWidth() : settings.MaxHeight());
  } catch (const EConvertError&) {
    return false;
  }
}

// Applies text that has passed ImageSizeValid, which is what the narrowing to 32 bits relies on.
// With the ratio maintained, the other side is worked out from the old size and both are set in
// one Resize call.
void TFractalToolForm::ImageSizeInput(const QString& text, bool width) {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr || UIConfigManager() == nullptr) return;
  const auto pixels = static_cast<std::int32_t>(ParseImageSize(text));
  // The old sizes are held in 64 bits so that the products below do not overflow: 40000 * 60000 is
  // 2.4 billion, more than a 32-bit integer holds.
  const std::int64_t oldWidth = fractal->Width(), oldHeight = fractal->Height();
  if (!UIConfigManager()->Fractal().MaintainAspect()) {
    if (width)
      fractal->SetWidth(pixels);
    else
      fractal->SetHeight(pixels);
    return;
  }
  // From 640 by 480, a new width of 800 gives 800 * 480 / 640 = 600. The division drops the
  // fraction, so a width of 100 on a 10000 by 5 image gives 0, which is raised to 1.
  const auto other = static_cast<std::int32_t>(
      std::max<std::int64_t>(width ? pixels * oldHeight / oldWidth : pixels * oldWidth / oldHeight, 1));
  if (width)
    fractal->Resize(pixels, other);
  else
    fractal->Resize(other, pixels);
}

// The limits are per inch, so the value is compared after conversion whatever unit is shown. The
// order of the tests matters: perInch is meaningful once ParseResolution has succeeded.
bool TFractalToolForm::ImgResolutionInputValidate(const QString& text) const {
  long double perInch = 0;
  return Fractal() != nullptr &&
         ParseResolution(text.toStdString(), ResolutionUnitOf(*FImgResolutionUnitInput), perInch) &&
         perInch >= TCustomFractal::kMinResolution && perInch <= TCustomFractal::kMaxResolution;
}

// Text entered per inch is stored exactly as typed; text entered per cm is stored as its converted
// value. Text that does not parse leaves the resolution unchanged.
void TFractalToolForm::ImgResolutionInputInput(const QString& text) {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return;
  const TResolutionUnit unit = ResolutionUnitOf(*FImgResolutionUnitInput);
  long double perInch = 0;
  if (!ParseResolution(text.toStdString(), unit, perInch)) return;
  // The bracket lasts until the method returns, so the change of resolution happens inside it.
  TUpdateBracket bracket(*fractal);
  // Per cm the product keeps 15 significant digits: 118.11 per cm is 299.9994 per inch, without the binary
  // fraction's tail.
  fractal->Resolution().SetValue(unit == TResolutionUnit::ruPerInch ? text.toStdString()
                                                                    : ExtendedToTextDigits(perInch, 15));
}

}  // namespace zt
