/*
 * Builds the dialog that sets up a render to disk, either for one parameter set or for a whole
 * parameter file, and gathers the choices in FValues. A factory function sets the mode's data and
 * calls Initialize, which creates the controls, loads the stored settings and then shows them.
 * After that an input's OnValidate guards its OnInput, which writes into FValues and calls the
 * Update methods for whatever depends on the value. UpdateLayout stacks the groups that apply and
 * sizes the dialog. Serialize brings the values into range, and the destructor saves the form.
 */
#include "shell/render/RenderDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <algorithm>
#include <array>
#include <utility>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/files/Paths.h"
#include "shell/fractal/SelectArea.h"
#include "shell/render/RenderDialogTexts.h"

namespace zt {
namespace {

// The index in this array is the list index passed to FormatChosen, so the order has to match
// TExportFormat. Too few entries would still compile and leave null pointers at the end.
constexpr std::array<const char*, kExportFormatCount> kFormatItems = {
    "Bitmap image (*.bmp)", "Photoshop image (*.psd)", "PNG image (*.png)", "JPEG image (*.jpg)",
    "Targa image (*.tga)",  "TIFF image (*.tif)",      "AVI movie (*.avi)",
};
// The defaults Serialize passes along with each value.
constexpr std::int32_t kDefaultWidth = 640, kDefaultHeight = 480;
constexpr double kDefaultResolution = 300;
constexpr std::int32_t kDefaultEndFrame = 100;
constexpr double kDefaultThreshold = 0.1;
// A fraction, not a percentage: 0.5 is what the input for the blur amount takes as 50.
constexpr double kDefaultMotionBlur = 0.5;

// Places at 96 DPI inside a group: rows of labels and inputs.
constexpr int kGroupLeft = 8;
constexpr int kGroupWidth = TRenderForm::kClientWidth - 2 * kGroupLeft;
constexpr int kFirstRow = 20;
constexpr int kRenderDialogRowHeight = 28;
constexpr int kLabelLeft = 10;
constexpr int kInputLeft = 142;
// Ends 4 before the inputs: 142 - 10 - 4 = 128.
constexpr int kLabelWidth = kInputLeft - kLabelLeft - 4;

// The help contexts of the controls by name; a label takes the number of the control it names.
constexpr std::pair<const char*, int> kRenderDialogHelpContexts[] = {
    {"ParameterFileInput", 5300}, {"BrowseParameterFileButton", 5301}, {"DestinationFolderInput", 5302},
    {"BrowseDestinationFolderButton", 5303}, {"FileFormatInput", 5304}, {"FileOptionsButton", 5305},
    {"FileTypeInput", 5306}, {"FileSelectInput", 5307}, {"ImagesList", 5308}, {"DestinationFileInput", 5309},
    {"BrowseDestinationFileButton", 5310}, {"FormatInput", 5304}, {"OptionsButton", 5305},
    {"FrameRangeInput", 5311}, {"BeginFrameInput", 5312}, {"EndFrameInput", 5313}, {"OffsetInput", 5314},
    {"MotionBlurInput", 5315}, {"BlurAmountInput", 5316}, {"WidthInput", 5317}, {"HeightInput", 5318},
    {"UnitInput", 5319}, {"ResolutionInput", 5320}, {"ResolutionUnitInput", 5321}, {"OriginalAspectCheck", 5322},
    {"PortionCheck", 5323}, {"TilesCheck", 5324}, {"LeftInput", 5325}, {"TopInput", 5325}, {"RightInput", 5325},
    {"BottomInput", 5325}, {"HorTilesInput", 5326}, {"VerTilesInput", 5326}, {"AntiAliasingInput", 5327},
    {"ThresholdInput", 5328}, {"DepthInput", 5329}, {"SubdivisionsInput", 5330}, {"ForceLinearCheck", 5331},
    {"GenerateLogCheck", 5332}, {"OpenFinishedCheck", 5333}, {"OkButton", 5334}, {"CancelButton", 5335},
};
constexpr int kInputHeight = 21;
constexpr int kRenderDialogButtonSize = 23;
constexpr int kSizeGroupWidth = 288;
// The side column starts 6 to the right of the size group: 8 + 288 + 6 = 302. Its width is what
// remains of the client area after the right margin.
constexpr int kSideGroupLeft = kGroupLeft + kSizeGroupWidth + 6;
constexpr int kSideGroupWidth = TRenderForm::kClientWidth - kSideGroupLeft - kGroupLeft;
// Four rows below the title: 20 + 4 * 28 = 132. UpdateLayout adds this to the minimum height of
// the options to find how tall the size group must be at least.
constexpr int kAntiAliasingHeight = kFirstRow + 4 * kRenderDialogRowHeight;
// Room for three checks at the spacing of 22 used in CreateOptionsGroup: 20 + 66 = 86.
constexpr int kMinOptionsHeight = kFirstRow + 3 * 22;
constexpr int kRenderDialogButtonWidth = 75;

// Inputs start 3 above the label of the same row, so that the text inside their frame lines up
// with it: row 1 has its input at 45 and its label at 48.
QRect Row(int row, int left, int width, int height = kInputHeight) {
  return {left, kFirstRow + row * kRenderDialogRowHeight - 3, width, height};
}
QRect LabelAt(int row, int left = kLabelLeft, int width = kLabelWidth) {
  return {left, kFirstRow + row * kRenderDialogRowHeight, width, 15};
}

// Fixing the type to 32 bits lets callers mix constants and ordinals, where std::clamp would need
// all three arguments to have one type. Low must not exceed high.
std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) { return std::clamp(value, low, high); }

}  // namespace

// For a parameter file the frame values start from a default of 100 frames and the animation group
// shows, as no single parameter set is given. This has to be settled before Initialize lays the
// form out.
TRenderForm::TRenderForm(QWidget* owner, TRenderMode mode) : QDialog(owner) {
  setObjectName("RenderForm");
  FValues.Mode = mode;
  if (mode == TRenderMode::rmParameterFile) {
    FFrameIndex = 1;
    FFrameCount = kDefaultEndFrame;
    FValues.ShowAnimation = true;
    FIsRenderAllowed = false;
  }
}

// The fields are filled before Initialize because it reads the title, the aspect ratio and the
// animation flag. The form is created with owner as its Qt parent, which deletes it if it still
// exists when the owner goes.
TRenderForm* TRenderForm::CreateParameters(QWidget* owner, const std::string& parameters, const std::string& title,
                                           const std::string& source, double aspectRatio, std::int32_t frameIndex,
                                           std::int32_t frameCount, TRenderFlags flags) {
  auto* form = new TRenderForm(owner, TRenderMode::rmParameters);
  form->FValues.Parameters = parameters;
  form->FValues.Source = source;
  form->FTitle = title;
  // Initialize divides the width by this ratio, so zero, a negative value or NaN is replaced by 1.
  form->FAspectRatio = aspectRatio > 0 ? aspectRatio : 1;
  form->FFrameIndex = frameIndex;
  form->FFrameCount = frameCount;
  form->FValues.ShowAnimation = flags.Contains(TRenderFlag::rfIsAnimation);
  form->FIsRenderAllowed = flags.Contains(TRenderFlag::rfIsRenderAllowed);
  form->Initialize();
  return form;
}

// Here Initialize comes first, because the file and folder are written into inputs that must
// exist. The updates at the end repeat some of Initialize's, which ran before any parameter file
// was set.
TRenderForm* TRenderForm::CreateParameterFile(QWidget* owner, const std::string& fileName) {
  auto* form = new TRenderForm(owner, TRenderMode::rmParameterFile);
  form->Initialize();
  form->FValues.ParameterFile = fileName;
  form->FParameterFileInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(fileName)));
  const std::string exportFolder = ConfiguredFolder(TFolderType::foExport);
  if (!exportFolder.empty()) {
    // Each parameter file gets its own subfolder, named after the file. Without a configured
    // export folder the destination is left as it is.
    form->FValues.DestinationFolder = JoinPath(exportFolder, ExtractFileNameWithoutExt(fileName));
    form->FDestinationFolderInput->AssignText(
        QString::fromStdString(EncodeSpecialFolderPath(form->FValues.DestinationFolder)));
  }
  form->LoadParameterList();
  form->UpdatePixelSize();
  form->UpdateFrameRange();
  form->UpdateEstimate();
  return form;
}

// Runs however the dialog was closed, so Cancel saves the form too. The child controls and the
// members still exist at this point; Qt deletes the children only in the base destructor.
TRenderForm::~TRenderForm() { SaveForm(*this); }

// The order matters: the controls must exist before values are put into them, and the settings
// must be loaded before the values, list indices and the default file name are derived from them.
void TRenderForm::Initialize() {
  CreateControls();
  LoadForm(*this);
  const bool parameterFile = FValues.Mode == TRenderMode::rmParameterFile;
  setWindowTitle(parameterFile ? QString("Render Parameter File to Disk")
                               : QString("Render '%1' to Disk").arg(QString::fromStdString(FTitle)));
  const std::string exportFolder = ConfiguredFolder(TFolderType::foExport);
  if (!parameterFile && !exportFolder.empty()) {
    // The proposed name is the title, freed of characters a file name cannot hold, plus the first
    // extension of the format. It needs the format that LoadForm has just restored.
    FValues.DestinationFile = JoinPath(exportFolder, ReplaceInvalidFileNameChars(FTitle) +
                                                         ExportFormatExtensions[Ordinal(FValues.Format)][0]);
    FDestinationFileInput->AssignText(QString::fromStdString(EncodeSpecialFolderPath(FValues.DestinationFile)));
  }
  SyncFormatControls();
  // The enum values and the stored unit numbers serve directly as list indices, so the entries
  // given in the Create methods must keep the order of the enums.
  FFileTypeInput->setCurrentIndex(static_cast<int>(FValues.FractalType));
  FFileSelectInput->setCurrentIndex(FFileSelect);
  FUnitInput->setCurrentIndex(FSizeUnit);
  FResolutionUnitInput->setCurrentIndex(FResolutionUnit);
  FFrameRangeInput->setCurrentIndex(static_cast<int>(FValues.FrameRange));
  FMotionBlurInput->setCurrentIndex(static_cast<int>(FValues.MotionBlur));
  FAntiAliasingInput->setCurrentIndex(static_cast<int>(FValues.AntiAliasing));
  FOriginalAspectCheck->setChecked(FValues.OriginalAspect);
  // This check, the tiles check and the three option checks are connected to toggled, which
  // setChecked emits when the state changes. Ticking one here therefore already runs its handler,
  // including UpdateLayout, so the controls of all groups must exist by now.
  FPortionCheck->setChecked(FValues.PortionEnabled);
  FTilesCheck->setChecked(FValues.TilesEnabled && !parameterFile);
  FForceLinearCheck->setChecked(FValues.ForceLinear);
  FGenerateLogCheck->setChecked(FValues.GenerateLog);
  FOpenFinishedCheck->setChecked(FValues.OpenFinished);
  FHorTilesInput->AssignText(QString::number(FValues.HorTiles));
  FVerTilesInput->AssignText(QString::number(FValues.VerTiles));
  // The stored height may belong to a fractal of another shape, so it is derived again from the
  // width: 640 at a ratio of 1.6 gives 400. The minimum is taken before rounding, so a tiny ratio
  // cannot produce a number too large for the integer, and the clamp raises a result of 0 to 1.
  if (!parameterFile && FValues.OriginalAspect)
    FValues.Height = std::clamp(RoundHalfEven(std::min(FValues.Width / FAspectRatio, double{kMaxPixels})), 1, kMaxPixels);
  SelectParameterSets();
  UpdatePixelSize();
  UpdateSizeTexts();
  UpdateFrameRange();
  UpdateMotionBlur();
  UpdateAntiAliasing();
  UpdateEstimate();
  UpdateTiles();
  UpdatePortionTexts();
  // Needed even though the checks' handlers call it: when no check changed its state above, no
  // toggled signal was emitted and nothing has been laid out yet.
  UpdateLayout();
}

// ---- controls ----

TAdvLabel* TRenderForm::AddLabel(QWidget* parent, const QRect& place, const QString& caption, QWidget* control) {
  // A label with a control is remembered in FLabels, so that it can be enabled together with the
  // control and share its help context. A null control makes a plain caption that takes part in
  // neither.
  auto* label = new TAdvLabel(parent);
  label->SetCaption(caption);
  label->setGeometry(ScaleDpi(*this, place));
  if (control != nullptr) {
    label->SetFocusControl(control);
    FLabels.emplace_back(control, label);
  }
  return label;
}

// The object name is more than a tag: CreateControls finds the controls by it to assign their help
// contexts. The rectangle is in 96-DPI units relative to the control's parent.
void TRenderForm::Place(QWidget* control, const char* name, const QRect& place) {
  control->setObjectName(name);
  control->setGeometry(ScaleDpi(*this, place));
}

// An editable list accepts typed text and its items are only suggestions, so such inputs need an
// OnValidate. A list that is not editable reports its choice through OnClick as an index.
TAdvComboBox* TRenderForm::AddList(QWidget* parent, const char* name, const QRect& place,
                                   std::initializer_list<const char*> items, bool editable) {
  auto* list = new TAdvComboBox(editable ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList, parent);
  Place(list, name, place);
  for (const char* item : items) list->addItem(item);
  return list;
}

TAdvButton* TRenderForm::AddBrowseButton(QWidget* parent, const char* name, const QRect& place, const char* hint) {
  auto* button = new TAdvButton("...", parent);
  Place(button, name, place);
  button->setToolTip(hint);
  // Keeps the button out of the tab order and leaves the focus in the input when it is clicked.
  // From the keyboard it is reached by the shortcut named in its hint, see keyPressEvent.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Use this instead of setEnabled for a control with a label, or the label keeps its old look. A
// control without an entry in FLabels is simply enabled or disabled.
void TRenderForm::SetEnabledWithLabel(QWidget* control, bool enabled) {
  control->setEnabled(enabled);
  for (const auto& [input, label] : FLabels)
    if (input == control) label->setEnabled(enabled);
}

// Qt's default tab order follows the order of creation, so the order of these calls is also the
// order in which Tab visits the groups.
void TRenderForm::CreateControls() {
  CreateFilesGroup();
  CreateDestinationGroup();
  CreateAnimationGroup();
  CreateSizeGroup();
  CreateAntiAliasingGroup();
  CreateOptionsGroup();
  FOkButton = new TAdvButton("Render", this);
  FOkButton->setObjectName("OkButton");
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Must follow the creation of all controls, since a name that is not found is skipped without
  // notice. A control that is renamed has to be renamed in the table too.
  for (const auto& [name, context] : kRenderDialogHelpContexts)
    if (QWidget* control = findChild<QWidget*>(name)) SetHelpContext(*control, context);
  // Comes after the loop above, because the labels copy the numbers it has just assigned.
  for (const auto& [control, label] : FLabels) label->SetHelpContext(HelpContextOf(*control));
}

// Both the files group and the destination group get such a row, whatever the mode, and
// UpdateLayout shows only one of the groups. The list and the button are returned through the
// references into the caller's members.
void TRenderForm::CreateFormatRow(QWidget* group, int row, TAdvComboBox*& list, TAdvButton*& options,
                                  const char* listName, const char* buttonName) {
  // AddList takes an initializer list, which cannot be made from the array kFormatItems; it gets
  // an empty one and the items are added below.
  std::initializer_list<const char*> none;
  list = AddList(group, listName, Row(row, kInputLeft, 200), none, false);
  for (const char* item : kFormatItems) list->addItem(item);
  AddLabel(group, LabelAt(row), "File &Format:", list);
  options = new TAdvButton("Options...", group);
  Place(options, buttonName, Row(row, kInputLeft + 206, kRenderDialogButtonWidth, kRenderDialogButtonSize));
  options->setToolTip("Options (Ctrl+O)");
  connect(options, &QPushButton::clicked, this, [this] { ShowExportOptions(); });
  list->OnClick = [this](TAdvComboBox& sender) { FormatChosen(sender.currentIndex()); };
}

void TRenderForm::CreateFilesGroup() {
  FFilesGroup = new QGroupBox("Files", this);
  FFilesGroup->setObjectName("FilesGroup");
  // Leaves room for the browse button: a gap of 4, the button itself and a margin of 12 to the
  // right of it.
  const int inputWidth = kGroupWidth - kInputLeft - kRenderDialogButtonSize - 16;
  FParameterFileInput = new TAdvEdit(FFilesGroup);
  Place(FParameterFileInput, "ParameterFileInput", Row(0, kInputLeft, inputWidth));
  AddLabel(FFilesGroup, LabelAt(0), "&Parameter File:", FParameterFileInput);
  // Another file means another list of parameter sets, so the list is loaded first and the pixel
  // size and the estimate, which follow from it, are updated afterwards.
  FParameterFileInput->OnInput = [this](TAdvEdit&) {
    FValues.ParameterFile = ParameterFile();
    LoadParameterList();
    UpdatePixelSize();
    UpdateEstimate();
  };
  FBrowseParameterFileButton = AddBrowseButton(FFilesGroup, "BrowseParameterFileButton",
                                               Row(0, kInputLeft + inputWidth + 4, kRenderDialogButtonSize, kRenderDialogButtonSize),
                                               "Browse (Ctrl+P)");
  connect(FBrowseParameterFileButton, &QPushButton::clicked, this, [this] { BrowseParameterFile(); });

  FDestinationFolderInput = new TAdvEdit(FFilesGroup);
  Place(FDestinationFolderInput, "DestinationFolderInput", Row(1, kInputLeft, inputWidth));
  AddLabel(FFilesGroup, LabelAt(1), "&Destination Folder:", FDestinationFolderInput);
  FDestinationFolderInput->OnInput = [this](TAdvEdit&) { DestinationFolderChanged(); };
  FBrowseDestinationFolderButton = AddBrowseButton(FFilesGroup, "BrowseDestinationFolderButton",
                                                   Row(1, kInputLeft + inputWidth + 4, kRenderDialogButtonSize, kRenderDialogButtonSize),
                                                   "Browse (Ctrl+B)");
  connect(FBrowseDestinationFolderButton, &QPushButton::clicked, this, [this] { BrowseDestinationFolder(); });

  CreateFormatRow(FFilesGroup, 2, FFileFormatInput, FFileOptionsButton, "FileFormatInput", "FileOptionsButton");

  FFileTypeInput = AddList(FFilesGroup, "FileTypeInput", Row(3, kInputLeft, 160),
                           {"Stills and animations", "Only stills", "Only animations"}, false);
  AddLabel(FFilesGroup, LabelAt(3), "Se&lect Fractals:", FFileTypeInput);
  FFileTypeInput->OnClick = [this](TAdvComboBox& sender) {
    // The list's index is -1 when nothing is selected; it is raised to 0 so that the cast yields a
    // valid choice.
    FValues.FractalType = static_cast<TFractalTypeChoice>(std::max(0, sender.currentIndex()));
    UpdatePixelSize();
    UpdateEstimate();
  };
  FFileSelectInput = AddList(FFilesGroup, "FileSelectInput", Row(3, kInputLeft + 166, 120),
                             {"All", "Skip existing", "Select:"}, false);
  FFileSelectInput->OnClick = [this](TAdvComboBox& sender) {
    // Kept as a plain index beside FValues. The selection is applied to the parameter sets before
    // the size and the estimate are worked out.
    FFileSelect = std::max(0, sender.currentIndex());
    SelectParameterSets();
    UpdatePixelSize();
    UpdateEstimate();
  };
  FImagesList = new QListWidget(FFilesGroup);
  Place(FImagesList, "ImagesList", {kInputLeft, kFirstRow + 4 * kRenderDialogRowHeight - 3, kGroupWidth - kInputLeft - 10, 96});
  // Qt emits itemChanged also for changes made by code, so filling or ticking the list reaches
  // ParameterSetChanged as well, unless the signals are blocked meanwhile.
  connect(FImagesList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ParameterSetChanged(item); });
  // The image list starts at 129 and ends at 225; the group is 20 + 112 + 104 = 236 high, which
  // leaves 11 below it.
  FFilesGroup->setGeometry(ScaleDpi(*this, QRect(kGroupLeft, 8, kGroupWidth, kFirstRow + 4 * kRenderDialogRowHeight + 104)));
}

// Counterpart of the files group for a single parameter set. It takes the same place at the top of
// the form, so the two must not be visible together.
void TRenderForm::CreateDestinationGroup() {
  FDestinationGroup = new QGroupBox("Destination", this);
  FDestinationGroup->setObjectName("DestinationGroup");
  const int inputWidth = kGroupWidth - kInputLeft - kRenderDialogButtonSize - 16;
  FDestinationFileInput = new TAdvEdit(FDestinationGroup);
  FDestinationFileInput->SetDelay(0);
  Place(FDestinationFileInput, "DestinationFileInput", Row(0, kInputLeft, inputWidth));
  AddLabel(FDestinationGroup, LabelAt(0), "&Destination File:", FDestinationFileInput);
  FDestinationFileInput->OnInput = [this](TAdvEdit&) { DestinationFileTyped(); };
  FBrowseDestinationFileButton = AddBrowseButton(FDestinationGroup, "BrowseDestinationFileButton",
                                                 Row(0, kInputLeft + inputWidth + 4, kRenderDialogButtonSize, kRenderDialogButtonSize),
                                                 "Browse (Ctrl+B)");
  connect(FBrowseDestinationFileButton, &QPushButton::clicked, this, [this] { BrowseDestinationFile(); });
  CreateFormatRow(FDestinationGroup, 1, FFormatInput, FOptionsButton, "FormatInput", "OptionsButton");
  FDestinationGroup->setGeometry(ScaleDpi(*this, QRect(kGroupLeft, 8, kGroupWidth, kFirstRow + 2 * kRenderDialogRowHeight + 4)));
}

void TRenderForm::CreateAnimationGroup() {
  FAnimationGroup = new QGroupBox("Animation", this);
  FAnimationGroup->setObjectName("AnimationGroup");
  constexpr int kRightLabel = 296, kRightInput = 406;
  FFrameRangeInput = AddList(FAnimationGroup, "FrameRangeInput", Row(0, kInputLeft, 148),
                             {"Single frame", "Entire animation", "Custom frame range:"}, false);
  AddLabel(FAnimationGroup, LabelAt(0), "Frame &Range:", FFrameRangeInput);
  FFrameRangeInput->OnClick = [this](TAdvComboBox& sender) {
    FValues.FrameRange = static_cast<TFrameRangeChoice>(std::max(0, sender.currentIndex()));
    FrameInputChanged();
  };
  // Both frame inputs accept whole numbers from 1 up. Their OnInput handlers differ and are
  // attached by the caller.
  const auto frameEdit = [this](const char* name, int row, const char* caption) {
    auto* edit = new TAdvEdit(FAnimationGroup);
    Place(edit, name, Row(row, kRightInput, 60));
    AddLabel(FAnimationGroup, LabelAt(row, kRightLabel, kRightInput - kRightLabel - 4), caption, edit);
    edit->OnValidate = [](TAdvEdit& sender, bool& isValid) {
      const auto value = ParseInt32Text(sender.text().trimmed().toStdString());
      isValid = value && *value > 0;
    };
    return edit;
  };
  FBeginFrameInput = frameEdit("BeginFrameInput", 0, "F&irst Frame:");
  FBeginFrameInput->OnInput = [this](TAdvEdit& sender) {
    // Dereferenced without a test: this relies on OnInput being called only for a text that
    // OnValidate accepted. The other validated inputs of the form do the same.
    FValues.BeginFrame = *ParseInt32Text(sender.text().trimmed().toStdString());
    // The range must never run backwards. With frames 1 to 20, entering 50 as the first frame
    // moves the last one to 50 as well; the handler of the last frame lowers the first in the same
    // way.
    FValues.EndFrame = std::max(FValues.EndFrame, FValues.BeginFrame);
    FrameInputChanged();
  };
  FEndFrameInput = frameEdit("EndFrameInput", 1, "La&st Frame:");
  FEndFrameInput->OnInput = [this](TAdvEdit& sender) {
    FValues.EndFrame = *ParseInt32Text(sender.text().trimmed().toStdString());
    FValues.BeginFrame = std::min(FValues.BeginFrame, FValues.EndFrame);
    FrameInputChanged();
  };
  FOffsetInput = new TAdvEdit(FAnimationGroup);
  Place(FOffsetInput, "OffsetInput", Row(1, kInputLeft, 60));
  AddLabel(FAnimationGroup, LabelAt(1), "File Number &Offset:", FOffsetInput);
  // Unlike a frame number, the offset may be zero or negative; any text that parses as a 32-bit
  // integer passes.
  FOffsetInput->OnValidate = [](TAdvEdit& sender, bool& isValid) {
    isValid = ParseInt32Text(sender.text().trimmed().toStdString()).has_value();
  };
  FOffsetInput->OnInput = [this](TAdvEdit& sender) {
    FValues.Settings.SetFileNumberOffset(*ParseInt32Text(sender.text().trimmed().toStdString()));
    FrameInputChanged();
  };
  FFileNamesLabel = new TAdvLabel(FAnimationGroup);
  FFileNamesLabel->setObjectName("FileNamesLabel");
  FFileNamesLabel->setGeometry(ScaleDpi(*this, LabelAt(2, kInputLeft, kGroupWidth - kInputLeft - 10)));
  // The label shows file names, and without this a name containing something like a tag could be
  // taken for rich text.
  FFileNamesLabel->setTextFormat(Qt::PlainText);
  AddLabel(FAnimationGroup, LabelAt(2), "File names:", nullptr);
  FMotionBlurInput = AddList(FAnimationGroup, "MotionBlurInput", Row(3, kInputLeft, 148),
                             {"Off", "Minimum", "Normal", "Maximum", "Custom:"}, false);
  AddLabel(FAnimationGroup, LabelAt(3), "&Motion Blur:", FMotionBlurInput);
  FMotionBlurInput->OnClick = [this](TAdvComboBox& sender) {
    FValues.MotionBlur = static_cast<TMotionBlurChoice>(std::max(0, sender.currentIndex()));
    UpdateMotionBlur();
  };
  FBlurAmountInput = AddList(FAnimationGroup, "BlurAmountInput", Row(3, kRightInput, 60),
                             {"10", "25", "50", "75", "100", "200", "300", "400", "500"}, true);
  AddLabel(FAnimationGroup, LabelAt(3, kRightLabel, kRightInput - kRightLabel - 4), "Blur Amount (%):",
           FBlurAmountInput);
  FBlurAmountInput->OnValidate = [](TAdvComboBox& sender, bool& isValid) {
    const auto value = ParseNumberText(sender.Text());
    // The text is a percentage, and both ends of the range are allowed. A text that is not a
    // number leaves value empty and fails before it is dereferenced.
    isValid = value && *value >= 0 && *value <= kMaxBlurPercent;
  };
  FBlurAmountInput->OnInput = [this](TAdvComboBox& sender) {
    // Stored as a fraction: 50 becomes 0.5, the form Serialize keeps.
    FValues.CustomMotionBlur = *ParseNumberText(sender.Text()) * 0.01;
  };
  // Only the size counts here. The top of 0 is provisional, since UpdateLayout moves the group
  // below the one at the top when the animation controls show.
  FAnimationGroup->setGeometry(ScaleDpi(*this, QRect(kGroupLeft, 0, kGroupWidth, kFirstRow + 4 * kRenderDialogRowHeight + 4)));
}

void TRenderForm::CreateSizeGroup() {
  FSizeGroup = new QGroupBox("Size", this);
  FSizeGroup->setObjectName("SizeGroup");
  constexpr int kSizeInputLeft = 90;
  const auto sizeLabel = [this](int row, const char* caption, QWidget* control) {
    AddLabel(FSizeGroup, LabelAt(row, kLabelLeft, kSizeInputLeft - kLabelLeft - 4), caption, control);
  };
  FWidthInput = AddList(FSizeGroup, "WidthInput", Row(0, kSizeInputLeft, 80),
                        {"320", "640", "800", "1024", "1280", "1600", "2048"}, true);
  sizeLabel(0, "&Width:", FWidthInput);
  FHeightInput = AddList(FSizeGroup, "HeightInput", Row(1, kSizeInputLeft, 80),
                         {"200", "240", "480", "600", "768", "1024", "1200", "1536", "2048"}, true);
  sizeLabel(1, "&Height:", FHeightInput);
  // Both inputs hold text in the chosen unit, while SizeTyped gets pixels. Its first argument
  // tells which of the two was typed, so one handler can serve both.
  for (TAdvComboBox* input : {FWidthInput, FHeightInput}) {
    input->OnValidate = [this](TAdvComboBox& sender, bool& isValid) {
      isValid = TextToPixels(sender.Text()).has_value();
    };
    input->OnInput = [this](TAdvComboBox& sender) { SizeTyped(&sender == FWidthInput, *TextToPixels(sender.Text())); };
  }
  FUnitInput = AddList(FSizeGroup, "UnitInput", Row(0, kSizeInputLeft + 84, 80), {"pixels", "inch", "cm"}, false);
  // Only the unit of the texts changes. The size in FValues stays in pixels, so switching from
  // pixels to inches and back loses nothing through this handler.
  FUnitInput->OnClick = [this](TAdvComboBox& sender) {
    FSizeUnit = std::max(0, sender.currentIndex());
    UpdateSizeTexts();
    UpdateEstimate();
  };
  FResolutionInput = AddList(FSizeGroup, "ResolutionInput", Row(2, kSizeInputLeft, 80),
                             {"72", "150", "180", "300", "360", "600", "720"}, true);
  sizeLabel(2, "&Resolution:", FResolutionInput);
  FResolutionInput->OnValidate = [this](TAdvComboBox& sender, bool& isValid) {
    isValid = TextToResolution(sender.Text()).has_value();
  };
  FResolutionInput->OnInput = [this](TAdvComboBox& sender) {
    // The size texts are updated because a width in inches or centimetres depends on the
    // resolution, whereas the estimate is not touched here.
    FValues.Resolution = *TextToResolution(sender.Text());
    UpdateSizeTexts();
  };
  FResolutionUnitInput = AddList(FSizeGroup, "ResolutionUnitInput", Row(2, kSizeInputLeft + 84, 100),
                                 {"pixels/inch", "pixels/cm"}, false);
  FResolutionUnitInput->OnClick = [this](TAdvComboBox& sender) {
    FResolutionUnit = std::max(0, sender.currentIndex());
    UpdateSizeTexts();
    UpdateEstimate();
  };
  FOriginalAspectCheck = new TAdvCheckBox("&Use original aspect ratio", FSizeGroup);
  Place(FOriginalAspectCheck, "OriginalAspectCheck", LabelAt(3, kLabelLeft, 260));
  // Connected to clicked rather than toggled, so the setChecked in Initialize does not run it;
  // Initialize derives the height itself. A user's tick passes the current width on as if it had
  // been typed.
  connect(FOriginalAspectCheck, &QCheckBox::clicked, this, [this](bool checked) {
    FValues.OriginalAspect = checked;
    if (checked && FValues.Mode == TRenderMode::rmParameters) SizeTyped(true, FValues.Width);
  });
  FPortionCheck = new TAdvCheckBox("Render portion", FSizeGroup);
  Place(FPortionCheck, "PortionCheck", LabelAt(4, kLabelLeft, 130));
  // Connected to toggled, so that changes made by code also show or hide the panel. The layout has
  // to be redone because the size group grows or shrinks with it.
  connect(FPortionCheck, &QCheckBox::toggled, this, [this](bool checked) {
    FValues.PortionEnabled = checked;
    UpdateLayout();
    UpdateEstimate();
  });
  FTilesCheck = new TAdvCheckBox("Split i&nto tiles", FSizeGroup);
  Place(FTilesCheck, "TilesCheck", LabelAt(4, 144, 128));
  connect(FTilesCheck, &QCheckBox::toggled, this, [this](bool checked) {
    FValues.TilesEnabled = checked;
    // The tile data is brought up to date before the layout reveals its panel and before the
    // estimate is computed.
    UpdateTiles();
    UpdateLayout();
    UpdateEstimate();
  });

  // The portion's and the tiles' rows share one place below the checks.
  FPortionPanel = new QWidget(FSizeGroup);
  FPortionPanel->setObjectName("PortionPanel");
  // The pointer to member selects the edge of FValues.Portion that the edit writes, so one
  // function serves all four. Positions are relative to the panel, whose first row is at 0.
  const auto edgeEdit = [this](const char* name, int row, int left, const char* caption, std::int32_t TRect::*edge) {
    auto* edit = new TAdvEdit(FPortionPanel);
    Place(edit, name, {left + 50, row * kRenderDialogRowHeight, 60, kInputHeight});
    AddLabel(FPortionPanel, {left, row * kRenderDialogRowHeight + 3, 46, 15}, caption, edit);
    edit->OnValidate = [](TAdvEdit& sender, bool& isValid) {
      // Any 32-bit integer passes, a negative one too; the edges are not compared with each other
      // or with the image size here.
      isValid = ParseInt32Text(sender.text().trimmed().toStdString()).has_value();
    };
    edit->OnInput = [this, edge](TAdvEdit& sender) {
      FValues.Portion.*edge = *ParseInt32Text(sender.text().trimmed().toStdString());
      UpdateEstimate();
    };
    return edit;
  };
  FLeftInput = edgeEdit("LeftInput", 0, kLabelLeft, "Left:", &TRect::Left);
  FTopInput = edgeEdit("TopInput", 0, 150, "Top:", &TRect::Top);
  FRightInput = edgeEdit("RightInput", 1, kLabelLeft, "Right:", &TRect::Right);
  FBottomInput = edgeEdit("BottomInput", 1, 150, "Bottom:", &TRect::Bottom);

  FTilesPanel = new QWidget(FSizeGroup);
  FTilesPanel->setObjectName("TilesPanel");
  // As with the edges, the pointer to member says which count the edit writes. The limits of 1 and
  // kMaxTiles are those Serialize clamps to, so a typed count is restored unchanged.
  const auto tilesEdit = [this](const char* name, int left, const char* caption, std::int32_t TRenderDialogValues::*count) {
    auto* edit = new TAdvEdit(FTilesPanel);
    Place(edit, name, {left + 70, 0, 40, kInputHeight});
    AddLabel(FTilesPanel, {left, 3, 66, 15}, caption, edit);
    edit->OnValidate = [](TAdvEdit& sender, bool& isValid) {
      const auto value = ParseInt32Text(sender.text().trimmed().toStdString());
      isValid = value && *value >= 1 && *value <= kMaxTiles;
    };
    edit->OnInput = [this, count](TAdvEdit& sender) {
      FValues.*count = *ParseInt32Text(sender.text().trimmed().toStdString());
      UpdateTiles();
    };
    return edit;
  };
  FHorTilesInput = tilesEdit("HorTilesInput", kLabelLeft, "Horizontal:", &TRenderDialogValues::HorTiles);
  FVerTilesInput = tilesEdit("VerTilesInput", 150, "Vertical:", &TRenderDialogValues::VerTiles);
  FTilesInfoLabel = new TAdvLabel(FTilesPanel);
  FTilesInfoLabel->setObjectName("TilesInfoLabel");
  FTilesInfoLabel->setGeometry(ScaleDpi(*this, QRect(kLabelLeft, kRenderDialogRowHeight + 3, 262, 15)));

  FEstimatePanel = new QWidget(FSizeGroup);
  FEstimatePanel->setObjectName("EstimatePanel");
  // Adds one line of the estimate and returns the label for its value. Three lines at a spacing of
  // 20 make up the height of 60 that UpdateLayout gives the panel.
  const auto estimate = [this](int row, const char* caption, const char* name) {
    AddLabel(FEstimatePanel, {kLabelLeft, row * 20, 184, 15}, caption, nullptr);
    auto* value = new TAdvLabel(FEstimatePanel);
    value->setObjectName(name);
    value->setGeometry(ScaleDpi(*this, QRect(194, row * 20, 73, 15)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
  };
  FEstimatedValue = estimate(0, "Estimated space per folder:", "EstimatedValue");
  FAvailableDestinationValue = estimate(1, "Available in destination folder:", "AvailableDestinationValue");
  FAvailableSystemValue = estimate(2, "Available in system folder:", "AvailableSystemValue");
  FWarningIcon = new QLabel(FEstimatePanel);
  FWarningIcon->setObjectName("WarningIcon");
  // Beside the first value, which ends at 194 + 73 = 267.
  FWarningIcon->setGeometry(ScaleDpi(*this, QRect(269, 0, 16, 16)));
  FWarningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(ScaleDpi(*this, 16)));
  FWarningIcon->setToolTip("Zentrovarium might run out of disk space while rendering.");
}

void TRenderForm::CreateAntiAliasingGroup() {
  FAntiAliasingGroup = new QGroupBox("Anti-aliasing", this);
  FAntiAliasingGroup->setObjectName("AntiAliasingGroup");
  // The three lower rows have narrow labels: 104 - 10 - 4 = 90. The first row has none, so its
  // list spans the group.
  constexpr int kLeft = 104, kWidth = kSideGroupWidth - kLeft - 10;
  const auto label = [this](int row, const char* caption, QWidget* control) {
    AddLabel(FAntiAliasingGroup, LabelAt(row, kLabelLeft, kLeft - kLabelLeft - 4), caption, control);
  };
  FAntiAliasingInput = AddList(FAntiAliasingGroup, "AntiAliasingInput", Row(0, kLabelLeft, kSideGroupWidth - 20),
                               {"Off", "Quick", "Normal", "Non-adaptive", "Custom:"}, false);
  FAntiAliasingInput->OnClick = [this](TAdvComboBox& sender) {
    FValues.AntiAliasing = static_cast<TAntiAliasingChoice>(std::max(0, sender.currentIndex()));
    UpdateAntiAliasing();
  };
  FThresholdInput = AddList(FAntiAliasingGroup, "ThresholdInput", Row(1, kLeft, kWidth),
                            {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"}, true);
  label(1, "&Threshold:", FThresholdInput);
  FThresholdInput->OnValidate = [](TAdvComboBox& sender, bool& isValid) {
    const auto value = ParseNumberText(sender.Text());
    // Both ends are allowed, so 0 passes although the list's suggestions start at 0.1.
    isValid = value && *value >= 0 && *value <= kMaxThreshold;
  };
  FThresholdInput->OnInput = [this](TAdvComboBox& sender) {
    FValues.CustomAntiAliasing.Threshold = *ParseNumberText(sender.Text());
  };
  FDepthInput = AddList(FAntiAliasingGroup, "DepthInput", Row(2, kLeft, kWidth), {"1", "2", "3", "4"}, true);
  label(2, "De&pth:", FDepthInput);
  FDepthInput->OnValidate = [](TAdvComboBox& sender, bool& isValid) {
    const auto value = ParseInt32Text(sender.Text().trimmed().toStdString());
    // The suggestions run from 1 to 4, but any integer from 0 to kMaxDepth may be typed; Serialize
    // clamps to the same range.
    isValid = value && *value >= 0 && *value <= kMaxDepth;
  };
  FDepthInput->OnInput = [this](TAdvComboBox& sender) {
    FValues.CustomAntiAliasing.Depth = *ParseInt32Text(sender.Text().trimmed().toStdString());
  };
  FSubdivisionsInput =
      AddList(FAntiAliasingGroup, "SubdivisionsInput", Row(3, kLeft, kWidth), {"4 (2 x 2)", "9 (3 x 3)"}, false);
  label(3, "S&ubdivisions:", FSubdivisionsInput);
  FSubdivisionsInput->OnClick = [this](TAdvComboBox& sender) {
    // With nothing selected the index is -1 and the earlier choice stays, instead of falling back
    // to the first entry as the other lists do.
    if (sender.currentIndex() >= 0)
      FValues.CustomAntiAliasing.Subdivisions = static_cast<TAntiAliasingSubdivisions>(sender.currentIndex());
  };
}

void TRenderForm::CreateOptionsGroup() {
  FOptionsGroup = new QGroupBox("Options", this);
  FOptionsGroup->setObjectName("OptionsGroup");
  // The pointer to member names the flag a check writes. As toggled also fires for setChecked,
  // FValues follows the box whether the user or the code changes it.
  const auto check = [this](const char* name, int row, const char* caption, bool TRenderDialogValues::*value) {
    auto* box = new TAdvCheckBox(caption, FOptionsGroup);
    Place(box, name, {6, kFirstRow + row * 22, kSideGroupWidth - 9, 17});
    connect(box, &QCheckBox::toggled, this, [this, value](bool checked) { FValues.*value = checked; });
    return box;
  };
  FForceLinearCheck = check("ForceLinearCheck", 0, "For&ce Linear drawing method", &TRenderDialogValues::ForceLinear);
  FGenerateLogCheck = check("GenerateLogCheck", 1, "&Generate log file", &TRenderDialogValues::GenerateLog);
  FOpenFinishedCheck = check("OpenFinishedCheck", 2, "Open wh&en finished", &TRenderDialogValues::OpenFinished);
}

// Places the groups from top to bottom, then the buttons, and fits the dialog around them. To be
// called whenever a group or one of the panels appears or disappears; y and the tops derived from
// it are already scaled pixels, unlike the constants, which go through ScaleDpi.
void TRenderForm::UpdateLayout() {
  const bool parameterFile = FValues.Mode == TRenderMode::rmParameterFile;
  FFilesGroup->setVisible(parameterFile);
  FDestinationGroup->setVisible(!parameterFile);
  FOpenFinishedCheck->setVisible(!parameterFile);
  if (parameterFile) {
    // If the box was ticked, this emits toggled, whose handler calls UpdateLayout again. That
    // inner call finds the box already off, so it goes no deeper.
    FTilesCheck->setChecked(false);
    FTilesCheck->setEnabled(false);
  }
  QGroupBox* top = parameterFile ? FFilesGroup : FDestinationGroup;
  top->move(ScaleDpi(*this, kGroupLeft), ScaleDpi(*this, 8));
  // QRect::bottom() is top + height - 1, hence the + 1 to get the first free line below the group.
  int y = top->geometry().bottom() + 1 + ScaleDpi(*this, kGroupSpacing);
  FAnimationGroup->setVisible(FValues.ShowAnimation);
  // When the group is hidden y stays where it is, so the groups below move up into its place.
  if (FValues.ShowAnimation) {
    FAnimationGroup->move(ScaleDpi(*this, kGroupLeft), y);
    y = FAnimationGroup->geometry().bottom() + 1 + ScaleDpi(*this, kGroupSpacing);
  }

  // The size group grows by the rows of the portion or the tiles that show.
  FPortionPanel->setVisible(FPortionCheck->isChecked());
  FTilesPanel->setVisible(FTilesCheck->isChecked());
  // Just below the row of the two checks: 20 + 5 * 28 - 4 = 156. From here on row is a 96-DPI
  // offset inside the size group.
  int row = kFirstRow + 5 * kRenderDialogRowHeight - 4;
  const QRect extraRows(0, row, kSizeGroupWidth - 4, 2 * kRenderDialogRowHeight);
  FPortionPanel->setGeometry(ScaleDpi(*this, extraRows));
  FTilesPanel->setGeometry(ScaleDpi(*this, extraRows));
  // The estimate moves down by two rows, from 156 to 212, to make room for the extra panel.
  if (FPortionCheck->isChecked() || FTilesCheck->isChecked()) row += 2 * kRenderDialogRowHeight;
  FEstimatePanel->setGeometry(ScaleDpi(*this, QRect(0, row, kSizeGroupWidth - 4, 60)));
  // The size group must hold its own rows and also be as tall as the two groups beside it. Without
  // an extra panel that is the larger of 222 and 132 + 86 + kGroupSpacing; with one the first
  // figure becomes 278.
  const int sizeHeight = std::max(row + 66, kAntiAliasingHeight + kGroupSpacing + kMinOptionsHeight);
  FSizeGroup->setGeometry(ScaleDpi(*this, kGroupLeft), y, ScaleDpi(*this, kSizeGroupWidth), ScaleDpi(*this, sizeHeight));
  FAntiAliasingGroup->setGeometry(ScaleDpi(*this, kSideGroupLeft), y, ScaleDpi(*this, kSideGroupWidth),
                                  ScaleDpi(*this, kAntiAliasingHeight));
  const int optionsTop = FAntiAliasingGroup->geometry().bottom() + 1 + ScaleDpi(*this, kGroupSpacing);
  // The options group fills what is left down to the bottom of the size group, so both columns end
  // on the same line even after rounding by the scaling.
  FOptionsGroup->setGeometry(ScaleDpi(*this, kSideGroupLeft), optionsTop, ScaleDpi(*this, kSideGroupWidth),
                             FSizeGroup->geometry().bottom() + 1 - optionsTop);
  const int buttonsTop = FSizeGroup->geometry().bottom() + 1 + ScaleDpi(*this, kButtonSpacing);
  const int width = ScaleDpi(*this, kClientWidth);
  const int buttonWidth = ScaleDpi(*this, kRenderDialogButtonWidth), buttonHeight = ScaleDpi(*this, kRenderDialogButtonSize);
  // The buttons are placed from the right edge inwards: Cancel first, then the render button 6 to
  // its left.
  FCancelButton->setGeometry(width - ScaleDpi(*this, kGroupLeft) - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
  FOkButton->setGeometry(FCancelButton->x() - ScaleDpi(*this, 6) - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
  // The user cannot resize the dialog; its height changes only here. kBottomMargin counts from the
  // top of the buttons, so it has to include their height.
  setFixedSize(width, buttonsTop + ScaleDpi(*this, kBottomMargin));
}

// ---- settings ----

void TRenderForm::Serialize(TStructuredSerializer& serializer) {
  // Each call passes the current value and a default, and its result is assigned back, so one
  // sequence can serve both loading and saving. Results that become enums or list indices are
  // clamped, so a damaged setting cannot select an entry that does not exist.
  FValues.Settings.Serialize(serializer);
  TRenderDialogValues& v = FValues;
  v.Format = static_cast<TExportFormat>(
      Clamp(serializer.SerializeInteger("FileFormat", Ordinal(v.Format), Ordinal(TExportFormat::efPNG)), 0,
            kExportFormatCount - 1));
  v.Width = std::max(serializer.SerializeInteger("ImageWidth", v.Width, kDefaultWidth), 1);
  v.Height = std::max(serializer.SerializeInteger("ImageHeight", v.Height, kDefaultHeight), 1);
  // Together with the lines above this keeps both sides between 1 and kMaxPixels, and it has to
  // happen before the portion uses them as defaults.
  v.Width = std::min(v.Width, kMaxPixels);
  v.Height = std::min(v.Height, kMaxPixels);
  FSizeUnit = Clamp(serializer.SerializeInteger("ImageUnits", FSizeUnit, 0), 0, 2);
  v.Resolution = serializer.SerializeFloat("Resolution", v.Resolution, kDefaultResolution);
  // Written as a negated test so that NaN, which fails both comparisons, is replaced by the
  // default as well.
  if (!(v.Resolution >= 1 && v.Resolution <= kMaxResolution)) v.Resolution = kDefaultResolution;
  FResolutionUnit = Clamp(serializer.SerializeInteger("ResolutionUnits", FResolutionUnit, 0), 0, 1);
  v.FrameRange = static_cast<TFrameRangeChoice>(
      Clamp(serializer.SerializeInteger("FrameRange", static_cast<int>(v.FrameRange), 1), 0, 2));
  v.BeginFrame = std::max(serializer.SerializeInteger("BeginFrame", v.BeginFrame, 1), 1);
  // The lower limit is the first frame, which must therefore be handled before: a stored range of
  // 30 to 10 becomes 30 to 30.
  v.EndFrame = std::max(serializer.SerializeInteger("EndFrame", v.EndFrame, kDefaultEndFrame), v.BeginFrame);
  v.MotionBlur = static_cast<TMotionBlurChoice>(
      Clamp(serializer.SerializeInteger("MotionBlur", static_cast<int>(v.MotionBlur), 2), 0, 4));
  v.CustomMotionBlur = serializer.SerializeFloat("MotionBlurAmount", v.CustomMotionBlur, kDefaultMotionBlur);
  v.AntiAliasing = static_cast<TAntiAliasingChoice>(
      Clamp(serializer.SerializeInteger("AntiAliasing", static_cast<int>(v.AntiAliasing), 2), 0, 4));
  TAntiAliasingPreset& custom = v.CustomAntiAliasing;
  custom.Threshold = serializer.SerializeFloat("Threshold", custom.Threshold, kDefaultThreshold);
  custom.Depth = Clamp(serializer.SerializeInteger("Depth", custom.Depth, 1), 0, kMaxDepth);
  custom.Subdivisions = static_cast<TAntiAliasingSubdivisions>(
      Clamp(serializer.SerializeInteger("Subdivisions", static_cast<int>(custom.Subdivisions), 1), 0, 1));
  v.ForceLinear = serializer.SerializeBool("ForceLinear", v.ForceLinear, false);
  v.GenerateLog = serializer.SerializeBool("GenerateLog", v.GenerateLog, true);
  v.OpenFinished = serializer.SerializeBool("OpenFinished", v.OpenFinished, false);
  v.FractalType = static_cast<TFractalTypeChoice>(
      Clamp(serializer.SerializeInteger("TypeOption", static_cast<int>(v.FractalType), 0), 0, 2));
  FFileSelect = Clamp(serializer.SerializeInteger("SelectOption", FFileSelect, 0), 0, 2);
  v.PortionEnabled = serializer.SerializeBool("PortionEnabled", v.PortionEnabled, false);
  v.Portion.Left = serializer.SerializeInteger("PortionLeft", v.Portion.Left, 0);
  v.Portion.Top = serializer.SerializeInteger("PortionTop", v.Portion.Top, 0);
  // Without a stored portion, the right and bottom edges default to the image's size, so that the
  // portion covers the whole image, for example 0, 0, 640, 480.
  v.Portion.Right = serializer.SerializeInteger("PortionRight", v.Portion.Right, v.Width);
  v.Portion.Bottom = serializer.SerializeInteger("PortionBottom", v.Portion.Bottom, v.Height);
  v.TilesEnabled = serializer.SerializeBool("TilesEnabled", v.TilesEnabled, false);
  // At least 1, so the counts never describe an image without tiles.
  v.HorTiles = Clamp(serializer.SerializeInteger("HorTiles", v.HorTiles, 2), 1, kMaxTiles);
  v.VerTiles = Clamp(serializer.SerializeInteger("VerTiles", v.VerTiles, 2), 1, kMaxTiles);
  v.OriginalAspect = serializer.SerializeBool("OriginalAspect", v.OriginalAspect, true);
}

// ---- keys ----

void TRenderForm::keyPressEvent(QKeyEvent* event) {
  // Compared for equality, so Ctrl together with Shift or Alt does not count. The dialog sees a
  // key only when the focused control has not accepted it.
  if (event->modifiers() == Qt::ControlModifier) {
    const bool parameterFile = FValues.Mode == TRenderMode::rmParameterFile;
    TAdvButton* button = nullptr;
    switch (event->key()) {
      case Qt::Key_B:
        button = parameterFile ? FBrowseDestinationFolderButton : FBrowseDestinationFileButton;
        break;
      case Qt::Key_O:
        button = parameterFile ? FFileOptionsButton : FOptionsButton;
        break;
      case Qt::Key_P:
        // With a single parameter set there is no file to browse for; button stays null and the
        // key goes on to QDialog.
        if (parameterFile) button = FBrowseParameterFileButton;
        break;
      default:
        break;
    }
    if (button != nullptr) {
      // Clicking the button runs the same handler as the mouse does. If it is disabled nothing
      // happens, but the key still counts as handled and does not reach QDialog.
      if (button->isEnabled()) button->click();
      return;
    }
  }
  // Leaves the remaining keys to Qt, among them Enter for the default button and Escape for
  // cancelling.
  QDialog::keyPressEvent(event);
}

}  // namespace zt
