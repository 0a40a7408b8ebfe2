// The Fractal page of the Preferences dialog: the fractal windows' limits, background, OpenGL and cursor, what a
// new fractal starts with, arbitrary precision, the sounds at the end of long calculations, threads, the preview
// speed and the compression of parameter sets.

#include <QFileDialog>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "platform/ProcessStart.h"
#include "shell/options/OptionsPages.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

// ThreadCount and Store both read the thread inputs with these limits. They have to stay the same
// in both places, because Store dereferences the parsed value without testing it again.
constexpr std::int32_t kMinThreads = 1;
constexpr std::int32_t kMaxThreads = 128;
// The preview speed may have a fraction, so its limits are doubles. The constructor's check and
// Store share them for the same reason as the thread limits.
constexpr double kMinPreviewSpeed = 1;
constexpr double kMaxPreviewSpeed = 50;

// At 96 DPI, inside the page and its groups.
constexpr QRect kWindowGroupRect(4, 4, 242, 142);
// The groups stand 4 pixels apart: the first ends at 4 + 142 = 146 and this one starts at 150,
// ends at 212, and the precision group starts at 216. The left column ends at 246 and the right
// one runs from 250 to 505, which is also where the parameter group ends. A group that grows must
// push the ones below it.
constexpr QRect kNewGroupRect(4, 150, 242, 62);
constexpr QRect kPrecisionGroupRect(4, 216, 242, 80);
constexpr QRect kSoundGroupRect(250, 4, 255, 172);
constexpr QRect kCalculationGroupRect(250, 180, 255, 98);
constexpr QRect kOptionsFractalPageParameterGroupRect(4, 300, 501, 40);
constexpr int kOptionsFractalPageRowHeight = 17;
constexpr int kOptionsFractalPageFieldHeight = 21;
constexpr int kOptionsFractalPageButtonHeight = 23;

// Text that is no integer or lies outside the limits gives an empty optional and so fails. Each
// input is judged alone: a minimum above the maximum passes here and is settled in Store.
bool ThreadCount(const QString& text) { return IntegerInRange(text, kMinThreads, kMaxThreads).has_value(); }

}  // namespace

// Builds the controls and registers the inputs that need a check; the values come later from Fill.
// Each group box is the parent of its own radio buttons, which matters because Qt makes radio
// buttons exclusive among the children of one parent.
TOptionsFractalPage::TOptionsFractalPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* window = NewGroup("WindowGroup", "Fractal window options", kWindowGroupRect);
  // The label's rectangle carries just a left edge and a width. The same one serves fields at
  // different heights, so the label's vertical place has to come from NewLabelledEdit and not from
  // here.
  FMaxWidthInput = NewLabelledEdit(window, "MaxWidthInput", "Maximum &width:", QRect(10, 0, 136, 0),
                                   QRect(150, 18, 60, kOptionsFractalPageFieldHeight));
  FMaxHeightInput = NewLabelledEdit(window, "MaxHeightInput", "Maximum &height:", QRect(10, 0, 136, 0),
                                    QRect(150, 44, 60, kOptionsFractalPageFieldHeight));
  FBackgroundBox = new TAdvColorBox(window);
  FBackgroundBox->setObjectName("BackgroundBox");
  Place(FBackgroundBox, QRect(150, 70, 50, kOptionsFractalPageFieldHeight));
  FBackgroundButton = NewButton(window, "BackgroundButton", "...", QRect(204, 69, 28, kOptionsFractalPageButtonHeight));
  FBackgroundButton->setToolTip("Select");
  TAdvLabel* backgroundLabel =
      NewLabel(window, "BackgroundLabel", "Backgro&und color:", nullptr, QRect(10, 73, 136, 18));
  // The label is tied to no control, so this handler decides what it does: it opens the same
  // colour choice as the button and a click on the colour box.
  backgroundLabel->OnSetFocus = [this] { SelectBackgroundColor(); };
  connect(FBackgroundButton, &QPushButton::clicked, this, [this] { SelectBackgroundColor(); });
  OnLeftClick(*FBackgroundBox, [this] { SelectBackgroundColor(); });
  FOpenGLCheck = NewCheckBox(window, "OpenGLCheck", "Enable &OpenGL acceleration", QRect(10, 98, 224, kOptionsFractalPageRowHeight));
  FCrosshairCheck =
      NewCheckBox(window, "CrosshairCheck", "Use crosshair &mouse cursor", QRect(10, 118, 224, kOptionsFractalPageRowHeight));
  // Store parses both texts again with the range 1 to INT32_MAX and dereferences the result, so
  // this check must refuse whatever that range refuses.
  FInputs.Add(*FMaxWidthInput, IsPositiveInteger);
  FInputs.Add(*FMaxHeightInput, IsPositiveInteger);

  TAdvGroupBox* newFractal = NewGroup("NewFractalGroup", "On new fractal", kNewGroupRect);
  FNewSelectFormulaRadio =
      NewRadio(newFractal, "NewSelectFormulaRadio", "S&elect formula", QRect(10, 18, 224, kOptionsFractalPageRowHeight));
  FNewLoadDefaultRadio =
      NewRadio(newFractal, "NewLoadDefaultRadio", "&Load default parameter set", QRect(10, 38, 224, kOptionsFractalPageRowHeight));

  TAdvGroupBox* precision = NewGroup("PrecisionGroup", "Use arbitrary precision", kPrecisionGroupRect);
  FPrecisionNeverRadio = NewRadio(precision, "PrecisionNeverRadio", "Ne&ver", QRect(10, 18, 224, kOptionsFractalPageRowHeight));
  FPrecisionNecessaryRadio =
      NewRadio(precision, "PrecisionNecessaryRadio", "When ne&cessary", QRect(10, 38, 224, kOptionsFractalPageRowHeight));
  FPrecisionAlwaysRadio = NewRadio(precision, "PrecisionAlwaysRadio", "&Always", QRect(10, 58, 224, kOptionsFractalPageRowHeight));

  TAdvGroupBox* sounds = NewGroup("SoundGroup", "Play sounds", kSoundGroupRect);
  // Builds one sound's check box and two buttons and hands the widgets back through the reference
  // parameters. The connections keep a reference to fileName beyond this call, so it must be a
  // member of the page and not a local string; in return each click sees the file that Fill or
  // SelectSoundFile set last. The buttons sit 20 below the check box: a row at 18 has them from 38
  // to 61, which leaves room for the next row at 66.
  const auto soundRow = [&](const char* name, const QString& caption, int top, std::string& fileName,
                            TAdvCheckBox*& check, TAdvButton*& test, TAdvButton*& select) {
    // The object names are put together from the prefix, so "FractalSound" gives
    // "FractalSoundCheck", "FractalSoundTestButton" and "FractalSoundSelectButton".
    check = NewCheckBox(sounds, (std::string(name) + "Check").c_str(), caption, QRect(10, top, 235, kOptionsFractalPageRowHeight));
    test = NewButton(sounds, (std::string(name) + "TestButton").c_str(), "Test", QRect(114, top + 20, 60, 23));
    test->setToolTip("Test");
    select =
        NewButton(sounds, (std::string(name) + "SelectButton").c_str(), "Select...", QRect(180, top + 20, 64, 23));
    select->setToolTip("Select");
    // Qt sends clicked for the user's clicks but not for setChecked, which is why Fill has to call
    // UpdateSoundControls itself.
    connect(check, &QAbstractButton::clicked, this, [this] { UpdateSoundControls(); });
    // A sound that cannot be played is left out, without a word.
    connect(test, &QPushButton::clicked, this, [&fileName] {
      if (!fileName.empty()) platform::PlaySoundFile(fileName);
    });
    connect(select, &QPushButton::clicked, this, [this, &fileName] { SelectSoundFile(fileName); });
  };
  soundRow("FractalSound", "When frac&tal window finishes", 18, FFractalSoundFile, FFractalSoundCheck,
           FFractalSoundTestButton, FFractalSoundSelectButton);
  soundRow("RenderSound", "When &render job finishes", 66, FRenderSoundFile, FRenderSoundCheck,
           FRenderSoundTestButton, FRenderSoundSelectButton);
  TAdvLabel* note = NewLabel(sounds, "SoundNoteLabel",
                             "Use the buttons to select and test sound files. Sounds are played only if the "
                             "calculation took more than one minute to finish.",
                             nullptr, QRect(10, 112, 235, 56));
  note->setWordWrap(true);

  TAdvGroupBox* calculation = NewGroup("CalculationGroup", "Advanced calculation options", kCalculationGroupRect);
  FMinThreadsInput = NewLabelledEdit(calculation, "MinThreadsInput", "Minimum number of threads:",
                                     QRect(10, 0, 190, 0), QRect(202, 18, 44, kOptionsFractalPageFieldHeight));
  FMaxThreadsInput = NewLabelledEdit(calculation, "MaxThreadsInput", "Maximum number of threads:",
                                     QRect(10, 0, 190, 0), QRect(202, 44, 44, kOptionsFractalPageFieldHeight));
  FPreviewSpeedInput = NewLabelledEdit(calculation, "PreviewSpeedInput", "Animation preview speed (fps):",
                                       QRect(10, 0, 190, 0), QRect(202, 70, 44, kOptionsFractalPageFieldHeight));
  // Both inputs take the same check, so either may hold any number from 1 to 128, whatever the
  // other one holds.
  FInputs.Add(*FMinThreadsInput, ThreadCount);
  FInputs.Add(*FMaxThreadsInput, ThreadCount);
  FInputs.Add(*FPreviewSpeedInput, [](const QString& text) {
    return DecimalInRange(text, kMinPreviewSpeed, kMaxPreviewSpeed).has_value();
  });

  TAdvGroupBox* parameters = NewGroup("ParameterGroup", "Parameter sets", kOptionsFractalPageParameterGroupRect);
  FCompressCheck = NewCheckBox(parameters, "CompressCheck", "C&ompress parameter sets larger than 2 KB",
                               QRect(10, 18, 480, kOptionsFractalPageRowHeight));
}

// Loads the page's working copies: the widgets and the two sound file names. Inputs registered
// with FInputs get their text through FInputs.Assign, since that object also looks after their
// checks.
void TOptionsFractalPage::Fill(const TUIConfigManager& config) {
  const TFractalUIConfiguration& fractal = config.Fractal();
  FInputs.Assign(*FMaxWidthInput, QString::number(fractal.MaxWidth()));
  FInputs.Assign(*FMaxHeightInput, QString::number(fractal.MaxHeight()));
  FBackgroundBox->SetColor(fractal.FormBackgroundColor());
  FOpenGLCheck->setChecked(fractal.OpenGL());
  FCrosshairCheck->setChecked(fractal.CrosshairCursor());
  FFractalSoundCheck->setChecked(fractal.SoundEnabled());
  FFractalSoundFile = fractal.SoundFile();
  FRenderSoundCheck->setChecked(config.Render().SoundEnabled());
  FRenderSoundFile = config.Render().SoundFile();
  // Must follow both setChecked calls on the sound boxes, because it reads their state to enable
  // the buttons.
  UpdateSoundControls();
  (fractal.NewAction() != TFractalNewAction::fnSelectFormula ? FNewLoadDefaultRadio : FNewSelectFormulaRadio)
      ->setChecked(true);
  // A value outside the three selects none.
  const std::array<TAdvRadioButton*, 3> precision = {FPrecisionNeverRadio, FPrecisionNecessaryRadio,
                                                     FPrecisionAlwaysRadio};
  // The value serves as an index into the array above, so the array has to keep the order of the
  // enumerators: never, when necessary, always. A negative value becomes a huge unsigned index and
  // matches no button.
  const auto selected = static_cast<std::size_t>(fractal.ArbitraryPrecision());
  for (std::size_t i = 0; i < precision.size(); ++i) {
    // Qt does not let the checked button of an exclusive set be unchecked, so exclusiveness is
    // switched off around the change. Without this, a value that selects none would leave an
    // earlier choice standing. For the value 1 the loop unchecks Never, checks When necessary and
    // unchecks Always.
    precision[i]->setAutoExclusive(false);
    precision[i]->setChecked(i == selected);
    precision[i]->setAutoExclusive(true);
  }
  FCompressCheck->setChecked(fractal.CompressParameters());
  FInputs.Assign(*FMinThreadsInput, QString::number(fractal.MinThreads()));
  FInputs.Assign(*FMaxThreadsInput, QString::number(fractal.MaxThreads()));
  FInputs.Assign(*FPreviewSpeedInput, DecimalText(fractal.PreviewFramesPerSecond()));
}

// Runs after OK has passed every input through its check. The parsed optionals are dereferenced on
// the strength of that; calling this with unchecked text would be undefined behaviour.
void TOptionsFractalPage::Store(TUIConfigManager& config) {
  TFractalUIConfiguration& fractal = config.Fractal();
  fractal.SetMaxWidth(*IntegerInRange(FMaxWidthInput->text(), 1, INT32_MAX));
  fractal.SetMaxHeight(*IntegerInRange(FMaxHeightInput->text(), 1, INT32_MAX));
  fractal.SetFormBackgroundColor(FBackgroundBox->Color());
  fractal.SetOpenGL(FOpenGLCheck->isChecked());
  fractal.SetCrosshairCursor(FCrosshairCheck->isChecked());
  fractal.SetSoundEnabled(FFractalSoundCheck->isChecked());
  // The file name is stored even when the sound is switched off, so the choice is still there when
  // it is switched on again.
  fractal.SetSoundFile(FFractalSoundFile);
  config.Render().SetSoundEnabled(FRenderSoundCheck->isChecked());
  config.Render().SetSoundFile(FRenderSoundFile);
  // Fill shows each action other than fnSelectFormula as "Load default parameter set", so storing
  // turns such a value into fnLoadParameters.
  fractal.SetNewAction(FNewSelectFormulaRadio->isChecked() ? TFractalNewAction::fnSelectFormula
                                                           : TFractalNewAction::fnLoadParameters);
  // Always is the fallback: it is stored when neither of the other two buttons is checked, which
  // includes the case where Fill selected none.
  fractal.SetArbitraryPrecision(FPrecisionNeverRadio->isChecked()       ? TArbitraryPrecision::apUseNever
                                : FPrecisionNecessaryRadio->isChecked() ? TArbitraryPrecision::apUseWhenNecessary
                                                                        : TArbitraryPrecision::apUseAlways);
  fractal.SetCompressParameters(FCompressCheck->isChecked());
  // The maximum is read first because it caps the minimum. With 8 entered as minimum and 4 as
  // maximum, both are stored as 4, so the stored minimum never exceeds the maximum.
  const std::int32_t maxThreads = *IntegerInRange(FMaxThreadsInput->text(), kMinThreads, kMaxThreads);
  fractal.SetMaxThreads(maxThreads);
  fractal.SetMinThreads(std::min(*IntegerInRange(FMinThreadsInput->text(), kMinThreads, kMaxThreads), maxThreads));
  fractal.SetPreviewFramesPerSecond(*DecimalInRange(FPreviewSpeedInput->text(), kMinPreviewSpeed, kMaxPreviewSpeed));
}

// Changes just the colour box; the configuration gets the colour in Store, so Cancel drops it. A
// registered colour picker is preferred, and whatever it returns goes into the box, the current
// colour being passed to it as the start.
void TOptionsFractalPage::SelectBackgroundColor() {
  const TColor color = FBackgroundBox->Color();
  if (IColorDialogs* dialogs = Registered<IColorDialogs>()) {
    FBackgroundBox->SetColor(dialogs->SelectColor(color));
    return;
  }
  // Until the colour picker is installed: the toolkit's colour dialog.
  TColor chosen = color;
  // The choice is made on a copy that starts as the current colour, and the box takes it over only
  // when ChooseColor reports success.
  if (ChooseColor("BackgroundColorDialog", chosen)) FBackgroundBox->SetColor(chosen);
}

// fileName is both the file selected at the start and the result. It is one of the page's two
// strings, so a new choice can be heard with the Test button at once but reaches the configuration
// in Store.
void TOptionsFractalPage::SelectSoundFile(std::string& fileName) {
  QFileDialog dialog(this, "Select sound file");
  dialog.setObjectName("SoundFileDialog");
  dialog.setOptions(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"Sound files (*.wav)", "All files (*)"});
  // A name typed without a suffix gets this one: "ding" is taken as "ding.wav".
  dialog.setDefaultSuffix("wav");
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  // A dismissed dialog or an empty selection leaves the previous file name as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  fileName = dialog.selectedFiles().first().toStdString();
}

// Each sound's buttons can be used while its check box is checked. Disabling them does not clear
// the file name. Fill calls this after loading the boxes, and each click on a box calls it again.
void TOptionsFractalPage::UpdateSoundControls() {
  for (TAdvButton* button : {FFractalSoundTestButton, FFractalSoundSelectButton})
    button->setEnabled(FFractalSoundCheck->isChecked());
  for (TAdvButton* button : {FRenderSoundTestButton, FRenderSoundSelectButton})
    button->setEnabled(FRenderSoundCheck->isChecked());
}

}  // namespace zt
