/*
 * Builds the tool window that edits the location, transformations, formula and two colorings of
 * the selected layers, one tab for each. Controls are made first, then the adapters that tie them
 * to values. A fractal change runs through UpdateCaption to UpdatePage, which gives the current
 * tab's adapters the values of the active layer and then of the other selected layers. Refreshes
 * and commands walk the selection with one shared cursor, FCurrentLayerIndex and
 * FCurrentFormulaIndex, so ResetIteration must precede a walk. FLoading blocks a nested refresh
 * while a page is being filled.
 */
#include "tools/layer/LayerToolForm.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvSplitter.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/ClientSize.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "formula/entries/EntryNames.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "platform/AsciiCase.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalManager.h"
#include "tools/ToolFormSupport.h"
#include "tools/gradient/ColorPicker.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kLayerToolFormClientWidth = 280;
constexpr int kLayerToolFormClientHeight = 460;
constexpr int kLayerToolFormMargin = 4;
constexpr int kLayerToolFormButtonSize = 24;
constexpr int kTitleHeight = 24;
constexpr int kFirstRowTop = 28;
constexpr int kRowStep = 26;
constexpr int kLayerToolFormRowHeight = 22;
constexpr int kLabelDrop = 3;
constexpr int kLayerToolFormLabelWidth = 132;
// How far the rows of a coloring tab move down to make room for the direct coloring line. The
// panel grows by the same amount, so the distance below the last row stays equal.
constexpr int kDirectShift = 18;
// Holds five rows: 28 + 5 * 26 = 158. The fifth row starts at 28 + 4 * 26 = 132 and ends at 154,
// which leaves 4 below it.
constexpr int kLayerToolFormPanelHeight = kFirstRowTop + 5 * kRowStep;
constexpr int kBevelHeight = 2;
constexpr int kMappingListHeight = 82;
constexpr int kSplitterHeight = 3;
// The title label with and without the error button in front of it: its left edge and how much narrower than the
// tab it is.
constexpr int kTitleLeft = 4;
constexpr int kTitleInset = 36;
// Both insets grow by the 28 that the left edge moves, so the right end stays put: 4 + (width -
// 36) and 32 + (width - 64) both give width - 32.
constexpr int kErrorTitleLeft = 32;
constexpr int kErrorTitleInset = 64;

constexpr const char* kPagePrefixes[] = {"Loc", "Map", "Form", "In", "Out"};

// The help context numbers of the controls by name; a role name without a tab's prefix stands for the control of
// that role on every tab.
struct THelpContextDef {
  const char* Name;
  int Context;
};
// The first matching row wins, so a full name must stand before the role it contains:
// "MapSolidSelector" has to come before "SolidSelector", or it would get 1043 instead of 1023.
constexpr THelpContextDef kHelpContexts[] = {
    {"LocCopyButton", 1000},      {"LocPasteButton", 1001},     {"LocResetButton", 1002},
    {"LocCenterRealInput", 1003}, {"LocCenterImagInput", 1003}, {"LocMagnInput", 1004},
    {"LocAngleInput", 1005},      {"LocStretchInput", 1006},    {"LocSkewInput", 1007},
    {"LocCornersGroup", 1008},    {"LocLTRealInput", 1008},     {"LocLTImagInput", 1008},
    {"LocRTRealInput", 1008},     {"LocRTImagInput", 1008},     {"LocRBRealInput", 1008},
    {"LocRBImagInput", 1008},     {"TitleLabel", 1010},         {"ErrorButton", 1011},
    {"BrowseButton", 1012},       {"ReloadButton", 1013},       {"EditButton", 1014},
    {"HelpButton", 1015},         {"MenuButton", 1016},         {"Interface", 1017},
    {"MapTransformList", 1020},   {"MapAddButton", 1021},       {"MapRemoveButton", 1022},
    {"MapSolidSelector", 1023},   {"FormMethodInput", 1030},    {"FormPerCheckInput", 1031},
    {"FormPrecisionInput", 1032}, {"FormMaxIterInput", 1033},   {"FormAdjustCheck", 1034},
    {"DirectLabel", 1040},        {"DensityInput", 1041},       {"TransferInput", 1042},
    {"SolidSelector", 1043},      {"OffsetInput", 1044},        {"RepeatCheck", 1045},
};

// Looks up a control by its full object name or by the name without its tab prefix.
// "InTransferInput" has no row of its own, is cut to "TransferInput" and gives 1042. Zero means
// that the name has no help context, and SetHelpContexts then leaves the control alone.
int NamedHelpContext(const QString& name) {
  QString role = name;
  for (const char* prefix : kPagePrefixes)
    if (name.startsWith(prefix)) role = name.mid(static_cast<int>(std::strlen(prefix)));
  for (const THelpContextDef& def : kHelpContexts)
    if (name == def.Name || role == def.Name) return def.Context;
  return 0;
}

// The file kind of the entries a formula tab shows.
const TFileType& PageFileType(int page) {
  // A page that is neither Mapping nor Formula counts as a coloring here, so this is meant for
  // kMappingPage and above and not for the Location tab.
  const TFileTypeId kind = page == TLayerToolForm::kMappingPage   ? TFileTypeId::fiTransform
                           : page == TLayerToolForm::kFormulaPage ? TFileTypeId::fiFormula
                                                                  : TFileTypeId::fiColoring;
  return FileTypeList().FileTypes(kind);
}

QStringList Items(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items) list << item;
  return list;
}

TAdvLabel* NewLabel(const char* caption, QWidget* buddy, QWidget* parent) {
  auto* label = new TAdvLabel(parent);
  label->setText(caption);
  label->setBuddy(buddy);
  return label;
}

TAnimationComboBox* NewCombo(TComboBoxStyle style, const QStringList& items, const QString& name, QWidget* parent) {
  auto* combo = new TAnimationComboBox(style, parent);
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

// Accepts the text of an integer input when it is one.
void IntValidate(TAdvComboBox& sender, bool& isValid) {
  bool ok = false;
  // The whole trimmed text must be a decimal integer that fits an int: " 20 " and "-5" pass, while
  // "12.5", an empty text and a number beyond the int range do not.
  sender.currentText().trimmed().toInt(&ok);
  isValid = ok;
}

}  // namespace

TLayerToolForm::TLayerToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setObjectName("LayerToolForm");
  setWindowTitle("Layer Properties");
  FPageControl = new TAdvPageControl(this);
  FPageControl->setObjectName("PageControl");
  // The tabs are added in the order of the page constants, because ActivePage returns the tab
  // index and FTabs and FGroups are indexed with it. A tab inserted or moved here needs the same
  // change in the constants. The adapters and help contexts come after the tabs since they work on
  // controls that must already exist.
  CreateLocationTab();
  CreateMappingTab();
  CreateFormulaTab();
  CreateColoringTab(kInsidePage, "In", "Inside");
  CreateColoringTab(kOutsidePage, "Out", "Outside");
  CreateCommandMenus();
  CreateAdapters();
  SetHelpContexts();
  resize(ScaledClientSize(*this, kLayerToolFormClientWidth, kLayerToolFormClientHeight));
  // A dock bar short of room shrinks its tools no further than their minimum: a formula tab keeps its whole
  // settings panel and the least its parameter list needs (the tab bar's height follows the font).
  setMinimumHeight(FPageControl->tabBar()->sizeHint().height() + FTabs[kFormulaPage].Tab->minimumSizeHint().height() +
                   ScaleDpi(*this, kLayerToolFormMargin));
  // An edit in progress is committed before the tab changes: the focus leaves it first.
  FPageControl->tabBar()->installEventFilter(this);
  // A tab change refills only the page. The window title depends on the layers and not on the tab,
  // so UpdateCaption is not needed here.
  QObject::connect(FPageControl, &QTabWidget::currentChanged, this, [this] { UpdatePage(); });
  FractalManager().Subscribe(TNotifyEvent::Of<&TLayerToolForm::FractalChanged>(this),
                             TFractalEvents{TFractalEvent::feChange}, nullptr);
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TLayerToolForm::ClipboardChanged>(this));
  if (UIConfigManager() != nullptr)
    UIConfigManager()->Subscribe(TNotifyEvent::Of<&TLayerToolForm::ConfigChanged>(this));
  // ReadSettings picks the stored tab with signals blocked, so nothing has been filled yet at this
  // point. UpdateCaption has to follow, as it sets the title and fills the chosen page.
  ReadSettings();
  UpdateCaption();
  UpdateInputDelay();
}

// The subscriptions go first, so that no manager calls into a form that is being taken down.
// StoreSettings can still read the tab index and the list height, because the child widgets live
// until the base class destructor deletes them.
TLayerToolForm::~TLayerToolForm() {
  if (UIConfigManager() != nullptr)
    UIConfigManager()->Unsubscribe(TNotifyEvent::Of<&TLayerToolForm::ConfigChanged>(this));
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TLayerToolForm::ClipboardChanged>(this));
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TLayerToolForm::FractalChanged>(this));
  StoreSettings();
}

// ---- controls ----

void TLayerToolForm::CreateLocationTab() {
  // The inputs keep their height in a short window: the tab scrolls instead.
  auto* scroller = new QScrollArea;
  scroller->setObjectName("LocationTab");
  scroller->setFrameShape(QFrame::NoFrame);
  // The inner widget takes the width of the scroller, which is needed because there is no
  // horizontal scroll bar to reach anything cut off on the right.
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* tab = new QWidget;
  scroller->setWidget(tab);
  FPageControl->addTab(scroller, "Location");
  auto* column = new QVBoxLayout(tab);
  const int margin = ScaleDpi(*this, kLayerToolFormMargin);
  column->setContentsMargins(margin, margin, margin, margin);

  auto* bar = new TAdvPanel(tab);
  bar->setObjectName("LocPanel");
  auto* buttons = new QHBoxLayout(bar);
  buttons->setContentsMargins(0, 0, 0, 0);
  const auto button = [&](const char* name, const char* caption, const char* hint, void (TLayerToolForm::*command)()) {
    auto* b = new TAdvSpeedButton(bar);
    b->setObjectName(name);
    b->SetCaption(caption);
    // Only the part before the bar becomes the tooltip: "Copy Location (Ctrl+Alt+C)|" shows as
    // "Copy Location (Ctrl+Alt+C)".
    b->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
    b->setFixedHeight(ScaleDpi(*this, kLayerToolFormButtonSize));
    b->OnClick = [this, command] { (this->*command)(); };
    buttons->addWidget(b);
    return b;
  };
  FLocCopyButton = button("LocCopyButton", "Copy", "Copy Location (Ctrl+Alt+C)|", &TLayerToolForm::LocCopy);
  FLocPasteButton = button("LocPasteButton", "Paste", "Paste Location (Ctrl+Alt+V)|", &TLayerToolForm::LocPaste);
  FLocResetButton = button("LocResetButton", "Reset", "Reset Location (Ctrl+Alt+Z)|", &TLayerToolForm::LocReset);
  buttons->addStretch(1);
  column->addWidget(bar);

  struct TInputDef {
    const char* Name;
    const char* Caption;
    QStringList Items;
  };
  // The rows must stand in the order of the li constants, since the row number becomes the index
  // into FLocInputs and FLocLabels, and CreateAdapters fetches the controls by those constants.
  const TInputDef defs[kLocInputCount] = {
      {"LocCenterRealInput", "&Center (Re):", {}},
      {"LocCenterImagInput", "Ce&nter (Im):", {}},
      {"LocMagnInput", "&Magnification:", {}},
      {"LocAngleInput", "&Rotation Angle:", Items({"0", "45", "90", "135", "180", "225", "270", "315"})},
      {"LocStretchInput", "&Stretch (X/Y):",
       Items({"0.5", "0.666666666667", "0.75", "0.8", "1", "1.25", "1.33333333333", "1.5", "2"})},
      {"LocSkewInput", "S&kew Angle:", Items({"-45", "-30", "-15", "0", "15", "30", "45"})},
      {"LocLTRealInput", "&Left Top (Re):", {}},
      {"LocLTImagInput", "Left &Top (Im):", {}},
      {"LocRTRealInput", "R&ight Top (Re):", {}},
      {"LocRTImagInput", "Right To&p (Im):", {}},
      {"LocRBRealInput", "Right &Bottom (Re):", {}},
      {"LocRBImagInput", "Right Botto&m (Im):", {}},
  };
  auto* grid = new QGridLayout;
  auto* corners = new TAdvGroupBox("Corners", tab);
  corners->setObjectName("LocCornersGroup");
  auto* cornerGrid = new QGridLayout(corners);
  for (int i = 0; i < kLocInputCount; ++i) {
    // The inputs from liLTRe on belong to the corner group and have a grid of their own, so their
    // row counts from zero again: liLTRe itself lands in row 0 of the group.
    const bool corner = i >= liLTRe;
    QWidget* parent = corner ? static_cast<QWidget*>(corners) : tab;
    QWidget* input = nullptr;
    // A list of items makes the input a combo box. Of the rest, the magnification gets a plain
    // edit, the four real parts a real edit, and whatever is left an imaginary edit, so a new
    // scalar input without items needs a branch of its own.
    if (!defs[i].Items.isEmpty())
      input = NewCombo(TComboBoxStyle::csDropDown, defs[i].Items, defs[i].Name, parent);
    else if (i == liMagn)
      input = new TAnimationEdit(parent);
    else if (i == liCenterRe || i == liLTRe || i == liRTRe || i == liRBRe)
      input = new TAnimationRealEdit(parent);
    else
      input = new TAnimationImagEdit(parent);
    input->setObjectName(defs[i].Name);
    input->setFixedHeight(ScaleDpi(*this, kLayerToolFormRowHeight));
    FLocInputs[i] = input;
    FLocLabels[i] = NewLabel(defs[i].Caption, input, parent);
    QGridLayout& target = corner ? *cornerGrid : *grid;
    const int row = corner ? i - liLTRe : i;
    target.addWidget(FLocLabels[i], row, 0);
    target.addWidget(input, row, 1);
  }
  grid->setColumnStretch(1, 1);
  cornerGrid->setColumnStretch(1, 1);
  column->addLayout(grid);
  column->addWidget(corners);
  column->addStretch(1);
}

void TLayerToolForm::CreateFormulaTabFrame(TPage page, const char* prefix, const char* caption) {
  TFormulaTab& tab = FTabs[page];
  tab.Tab = new QWidget;
  tab.Tab->setObjectName(QString(caption) + "Tab");
  // The Mapping tab's list panel stands above the rest, its height set by the splitter below it.
  QWidget* body = tab.Tab;
  if (page == kMappingPage) {
    auto* aligned = new TAlignLayout(tab.Tab);
    FMapListPanel = new TAdvPanel(tab.Tab);
    FMapListPanel->setObjectName("MapListPanel");
    FMapListPanel->resize(FMapListPanel->width(), ScaleDpi(*this, kMappingListHeight));
    FMapSplitter = new TAdvSplitter(tab.Tab);
    FMapSplitter->setObjectName("MapSplitter");
    FMapSplitter->setFixedHeight(ScaleDpi(*this, kSplitterHeight));
    // The splitter's own minimum is read in design pixels and written back scaled, so this may run
    // only once for the splitter; a second pass would scale the scaled value.
    FMapSplitter->SetMinSize(ScaleDpi(*this, FMapSplitter->MinSize()));
    body = new QWidget(tab.Tab);
    aligned->AddWidget(FMapListPanel, TAlign::alTop);
    aligned->AddWidget(FMapSplitter, TAlign::alTop);
    aligned->AddWidget(body, TAlign::alClient);
  }
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tab.Panel = new TAdvPanel(body);
  tab.Panel->setObjectName(QString(prefix) + "Panel");
  // The Mapping panel starts with just the title row, 28 high at 96 DPI, while the other three
  // tabs start at the full 158.
  tab.Panel->setFixedHeight(ScaleDpi(*this, page == kMappingPage ? kFirstRowTop : kLayerToolFormPanelHeight));
  // The resize events of the panel reach eventFilter this way, which then calls LayoutPanelRows.
  // Without the filter the rows would keep their old width when the window is resized.
  tab.Panel->installEventFilter(this);
  column->addWidget(tab.Panel);
  auto* bevel = new TAdvBevel(body);
  bevel->setFixedHeight(ScaleDpi(*this, kBevelHeight));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  column->addWidget(bevel);
  tab.Interface = new TFormulaInterface(body);
  tab.Interface->setObjectName(QString(prefix) + "Interface");
  column->addWidget(tab.Interface, 1);

  tab.TitleLabel = new TAdvLabel(tab.Panel);
  tab.TitleLabel->setObjectName(QString(prefix) + "TitleLabel");
  const auto button = [&](const char* role, const char* caption, const char* hint) {
    auto* b = new TAdvSpeedButton(tab.Panel);
    b->setObjectName(QString(prefix) + role);
    b->SetCaption(caption);
    b->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
    b->setEnabled(false);
    return b;
  };
  tab.ErrorButton = button("ErrorButton", "!", "Trace Error (Ctrl+Alt+T)|");
  tab.BrowseButton = button("BrowseButton", "...", "Browse... (Ctrl+Alt+Enter)|");
  tab.ReloadButton = button("ReloadButton", "R", "Reload (Ctrl+Alt+R)|");
  tab.EditButton = button("EditButton", "E", "Edit (Ctrl+Alt+E)|");
  tab.HelpButton = button("HelpButton", "?", "Help (Ctrl+Alt+F1)|");
  tab.MenuButton = button("MenuButton", ">>", "More...|");
  tab.ErrorButton->hide();
  FPageControl->addTab(tab.Tab, caption);
}

void TLayerToolForm::CreateMappingTab() {
  CreateFormulaTabFrame(kMappingPage, "Map", "Mapping");
  CreateMappingList();
}

void TLayerToolForm::CreateFormulaTab() {
  CreateFormulaTabFrame(kFormulaPage, "Form", "Formula");
  QWidget* panel = FTabs[kFormulaPage].Panel;
  FFormMethodInput = NewCombo(TComboBoxStyle::csDropDownList,
                              Items({"Guessing", "Multi-pass Linear", "One-pass Linear"}), "FormMethodInput", panel);
  FFormPerCheckInput = NewCombo(TComboBoxStyle::csDropDownList, Items({"Off", "Conservative", "Normal", "Rough"}),
                                "FormPerCheckInput", panel);
  FFormPrecisionInput = NewCombo(TComboBoxStyle::csDropDown, Items({"0", "10", "20", "30"}), "FormPrecisionInput",
                                 panel);
  // This box and the iteration limit take typed text besides their items, so they need the integer
  // check. The two list-only boxes above can hold nothing but their items and have no validator.
  FFormPrecisionInput->OnValidate = IntValidate;
  FFormMaxIterInput = NewCombo(
      TComboBoxStyle::csDropDown,
      Items({"100", "250", "500", "1000", "2500", "5000", "10000", "25000", "50000", "100000"}), "FormMaxIterInput",
      panel);
  FFormMaxIterInput->OnValidate = IntValidate;
  FFormAdjustCheck = new TAnimationCheckBox("A&djust Automatically", panel);
  FFormAdjustCheck->setObjectName("FormAdjustCheck");
  // The order method, periodicity, precision, iterations is relied on twice: CreateAdapters picks
  // the labels by index, and LayoutPanelRows pairs label i with input i in the same order.
  FFormLabels = {NewLabel("Drawing &Method:", FFormMethodInput, panel),
                 NewLabel("Periodicity &Checking:", FFormPerCheckInput, panel),
                 NewLabel("Additional &Precision:", FFormPrecisionInput, panel),
                 NewLabel("Ma&ximum Iterations:", FFormMaxIterInput, panel)};
  // Kept under a name of its own because UpdateFormulaPage changes this caption when the row
  // switches between periodicity checking and perturbation.
  FFormPerCheckLabel = FFormLabels[1];
  FFormPerCheckLabel->setObjectName("FormPerCheckLabel");
}

void TLayerToolForm::CreateColoringTab(TPage page, const char* prefix, const char* caption) {
  CreateFormulaTabFrame(page, prefix, caption);
  QWidget* panel = FTabs[page].Panel;
  // Slot 0 holds the Inside controls and slot 1 the Outside controls. CreateAdapters,
  // LayoutColoringTab and UpdateColoringPage use the same mapping from page to slot.
  TColoringTab& c = FColorings[page == kInsidePage ? 0 : 1];
  const QString p(prefix);
  c.DirectLabel = new TAdvLabel(panel);
  c.DirectLabel->setObjectName(p + "DirectLabel");
  c.DirectLabel->setText("Direct coloring algorithm");
  c.DirectLabel->hide();
  c.DensityInput = NewCombo(TComboBoxStyle::csDropDown, Items({"0.1", "0.25", "0.5", "1", "2", "4", "8", "16"}),
                            p + "DensityInput", panel);
  c.TransferInput = NewCombo(
      TComboBoxStyle::csDropDownList,
      Items({"None", "Linear", "Sqr", "Sqrt", "Cube", "CubeRoot", "Log", "Exp", "Sin", "ArcTan"}), p + "TransferInput",
      panel);
  c.SolidSelector = new TAnimationColorSelector(panel);
  c.SolidSelector->setObjectName(p + "SolidSelector");
  c.SolidSelector->OnSelect = [this](TAnimationColorSelector& selector) {
    if (ActiveLayerValid()) SelectAnimatedColor(selector, Fractal());
  };
  c.OffsetInput = NewCombo(TComboBoxStyle::csDropDown, Items({"0", "100", "200", "300"}), p + "OffsetInput", panel);
  c.OffsetInput->OnValidate = IntValidate;
  c.RepeatCheck = new TAnimationCheckBox("&Repeat Gradient", panel);
  c.RepeatCheck->setObjectName(p + "RepeatCheck");
  // These four labels match the first four rows of the tab. The repeat box is the fifth row and
  // carries its own caption, which is why the loops over labels stop at four.
  c.Labels = {NewLabel("&Color Density:", c.DensityInput, panel), NewLabel("&Transfer Function:", c.TransferInput, panel),
              NewLabel("&Solid Color:", c.SolidSelector, panel), NewLabel("&Gradient Offset:", c.OffsetInput, panel)};
  const char* roles[] = {"DensityLabel", "TransferLabel", "SolidLabel", "OffsetLabel"};
  for (int i = 0; i < 4; ++i) c.Labels[i]->setObjectName(p + roles[i]);
}

void TLayerToolForm::CreateAdapters() {
  const auto complex = [this](int re, int im) {
    // The casts are dereferenced directly, so a control placed at one of these indexes must
    // implement the interface asked for: the complex one for the real and imaginary inputs, the
    // scalar one for magnification, angle, stretch and skew.
    return CreateComplexAdapter(*dynamic_cast<IAnimationComplexControl*>(FLocInputs[re]),
                                *dynamic_cast<IAnimationComplexControl*>(FLocInputs[im]), FLocLabels[re],
                                FLocLabels[im]);
  };
  const auto scalar = [this](int i) {
    return CreateFloatAdapter(*dynamic_cast<IAnimationScalarControl*>(FLocInputs[i]), FLocLabels[i]);
  };
  // The order of the calls decides the grouping: adapters belong to the group begun last before
  // them. UpdatePage brackets only the group of the current page, so an adapter created on the
  // wrong side of a BeginAdapterGroup call would be refreshed outside its bracket.
  FGroups[kLocationPage] = BeginAdapterGroup();
  FCenterAdapter = complex(liCenterRe, liCenterIm);
  FMagnificationAdapter = scalar(liMagn);
  FAngleAdapter = scalar(liAngle);
  FStretchAdapter = scalar(liStretch);
  FSkewAdapter = scalar(liSkew);
  FLeftTopAdapter = complex(liLTRe, liLTIm);
  FRightTopAdapter = complex(liRTRe, liRTIm);
  FRightBottomAdapter = complex(liRBRe, liRBIm);
  FGroups[kMappingPage] = BeginAdapterGroup();
  FMapSolidAdapter = CreateColorAdapter(*FMap.SolidSelector, FMap.SolidLabel);
  FGroups[kFormulaPage] = BeginAdapterGroup();
  FFormMethodAdapter = CreateOrdinalAdapter(*FFormMethodInput, FFormLabels[0]);
  FFormPrecisionAdapter = CreateOrdinalAdapter(*FFormPrecisionInput, FFormLabels[2]);
  FFormPerCheckAdapter = CreateOrdinalAdapter(*FFormPerCheckInput, FFormLabels[1]);
  FFormMaxIterAdapter = CreateOrdinalAdapter(*FFormMaxIterInput, FFormLabels[3]);
  // A check box has no separate label, hence the null; the same goes for the repeat box of the
  // colorings.
  FFormAdjustAdapter = CreateOrdinalAdapter(*FFormAdjustCheck, nullptr);
  for (TPage page : {kInsidePage, kOutsidePage}) {
    TColoringTab& c = FColorings[page == kInsidePage ? 0 : 1];
    FGroups[page] = BeginAdapterGroup();
    c.DensityAdapter = CreateFloatAdapter(*c.DensityInput, c.Labels[0]);
    c.TransferAdapter = CreateOrdinalAdapter(*c.TransferInput, c.Labels[1]);
    c.SolidAdapter = CreateColorAdapter(*c.SolidSelector, c.Labels[2]);
    c.OffsetAdapter = CreateOrdinalAdapter(*c.OffsetInput, c.Labels[3]);
    c.RepeatAdapter = CreateOrdinalAdapter(*c.RepeatCheck, nullptr);
  }
  // Closes the last group, so that adapters made later by other code do not join the Outside page.
  SetCurrentAdapterGroup(nullptr);
}

// Every control answers F1 and the help button with its popup text; a label with the text of its input.
void TLayerToolForm::SetHelpContexts() {
  // The lookup goes by object name, so renaming a control or leaving it unnamed silently costs it
  // its help text. The labels are handled after the loop, when the inputs they borrow from already
  // have their contexts.
  for (QWidget* control : findChildren<QWidget*>())
    if (const int context = NamedHelpContext(control->objectName()); context != 0) SetHelpContext(*control, context);
  SetLabelHelpContexts(*this);
}

// ---- layout ----

void TLayerToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  // The page control's own border disappears under the window's edges.
  const QRect client = contentsRect();
  // A client area 280 wide starting at 0 gives a page control from -1 with a width of 283, so it
  // reaches one pixel past the left edge and two past the right and the bottom.
  FPageControl->setGeometry(client.left() - 1, client.top(), client.width() + 3, client.height() + 2);
}

// Places the rows of the four formula tabs by hand, not only those of the tab that changed. It
// runs when a settings panel is resized and again from UpdateFormulaTitle, since showing or hiding
// the error button moves the title.
void TLayerToolForm::LayoutPanelRows() {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  for (int page = kMappingPage; page < kPageCount; ++page) {
    TFormulaTab& tab = FTabs[page];
    const int width = tab.Panel->width();
    // isHidden reports whether the button itself was hidden. isVisible would also be false for a
    // tab in the background, and its title would then be laid out as if there were no error.
    const bool error = !tab.ErrorButton->isHidden();
    tab.ErrorButton->setGeometry(s(kTitleLeft), s(2), s(kLayerToolFormButtonSize), s(kLayerToolFormButtonSize) - s(2));
    tab.TitleLabel->setGeometry(error ? s(kErrorTitleLeft) : s(kTitleLeft), s(2),
                                std::max(width - (error ? s(kErrorTitleInset) : s(kTitleInset)), 0), s(kTitleHeight));
    // The command buttons in the top right corner, over the title's right end.
    int right = width - s(kLayerToolFormMargin);
    // The buttons are placed from right to left. In a panel 280 wide at 96 DPI, the menu button
    // starts at 276 - 24 = 252, followed by 228, 204, 180 and 156. A button with another parent is
    // skipped before the position moves, so it leaves no gap.
    for (TAdvSpeedButton* b : {tab.MenuButton, tab.HelpButton, tab.EditButton, tab.ReloadButton, tab.BrowseButton}) {
      // The Mapping tab's Reload, Edit and More... stand beside its list.
      if (b->parentWidget() != tab.Panel) continue;
      right -= s(kLayerToolFormButtonSize);
      b->setGeometry(right, s(2), s(kLayerToolFormButtonSize), s(kLayerToolFormButtonSize) - s(2));
    }
  }
  LayoutMappingPanel();
  const int width = FTabs[kFormulaPage].Panel->width();
  const int inputLeft = s(kLayerToolFormLabelWidth);
  // A panel 280 wide gives inputs of 280 - 132 - 4 = 144. The lower bound of zero keeps a very
  // narrow panel from producing a negative width.
  const int inputWidth = std::max(width - inputLeft - s(kLayerToolFormMargin), 0);
  QWidget* formInputs[] = {FFormMethodInput, FFormPerCheckInput, FFormPrecisionInput, FFormMaxIterInput};
  for (int i = 0; i < 4; ++i) {
    // The sum is scaled in one go instead of adding scaled steps, so rounding does not build up
    // from row to row. Unscaled, the rows start at 28, 54, 80 and 106, and the check box follows
    // at 132.
    const int top = s(kFirstRowTop + i * kRowStep);
    formInputs[i]->setGeometry(inputLeft, top, inputWidth, s(kLayerToolFormRowHeight));
    FFormLabels[i]->setGeometry(s(kLayerToolFormMargin), top + s(kLabelDrop), inputLeft - s(2 * kLayerToolFormMargin), s(kLayerToolFormRowHeight) - s(2));
  }
  FFormAdjustCheck->setGeometry(inputLeft, s(kFirstRowTop + 4 * kRowStep), inputWidth, s(kLayerToolFormRowHeight));
  // A plain relayout keeps the direct coloring line as it is, so its present state is passed back
  // in. Only UpdateColoringPage decides that state anew.
  for (int page : {kInsidePage, kOutsidePage})
    LayoutColoringTab(page, !ColoringTab(static_cast<TPage>(page)).DirectLabel->isHidden());
}

// Lays out a coloring tab with or without the line for direct colorings. The base height is taken
// from the Formula tab's panel, so that without the line the tabs have equally tall panels; with
// it the panel is 158 + 18 = 176 high.
void TLayerToolForm::LayoutColoringTab(int page, bool direct) {
  const auto s = [this](int value) { return ScaleDpi(*this, value); };
  TFormulaTab& tab = FTabs[page];
  TColoringTab& c = FColorings[page == kInsidePage ? 0 : 1];
  // The visibility must be set before the height. A height change can send a resize event that
  // comes back here through LayoutPanelRows, and that call reads the state of this label.
  c.DirectLabel->setVisible(direct);
  const int shift = direct ? kDirectShift : 0;
  const int formHeight = FTabs[kFormulaPage].Panel->height();
  const int height = formHeight + (direct ? s(kDirectShift) : 0);
  // The comparison ends the recursion: the nested call finds the height already right and only
  // repeats the positions.
  if (tab.Panel->height() != height) tab.Panel->setFixedHeight(height);
  const int width = tab.Panel->width();
  const int inputLeft = s(kLayerToolFormLabelWidth);
  const int inputWidth = std::max(width - inputLeft - s(kLayerToolFormMargin), 0);
  // At 96 DPI the line is 22 - 4 = 18 high and spans 28 to 46, exactly the strip freed by moving
  // the first row from 28 to 46.
  c.DirectLabel->setGeometry(s(kLayerToolFormMargin), s(kFirstRowTop), std::max(width - s(2 * kLayerToolFormMargin), 0), s(kLayerToolFormRowHeight) - s(4));
  QWidget* inputs[] = {c.DensityInput, c.TransferInput, c.SolidSelector, c.OffsetInput, c.RepeatCheck};
  for (int i = 0; i < 5; ++i) {
    const int top = s(kFirstRowTop + shift + i * kRowStep);
    inputs[i]->setGeometry(inputLeft, top, inputWidth, s(kLayerToolFormRowHeight));
    if (i < 4)
      c.Labels[i]->setGeometry(s(kLayerToolFormMargin), top + s(kLabelDrop), inputLeft - s(2 * kLayerToolFormMargin), s(kLayerToolFormRowHeight) - s(2));
  }
}

bool TLayerToolForm::eventFilter(QObject* watched, QEvent* event) {
  // The tool window base filters the application's events from its construction on.
  if (FPageControl == nullptr) return TContextualToolForm::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    // A resize of one settings panel lays out the rows on all tabs. The event is not consumed and
    // still goes on to the base class at the end.
    for (const TFormulaTab& tab : FTabs)
      if (watched == tab.Panel) LayoutPanelRows();
    if (watched == FMapListPanel) MapListPanelResize();
  } else if (watched == FPageControl->tabBar() && event->type() == QEvent::MouseButtonPress) {
    // A typed value is committed before the tab changes.
    setFocus();
  } else if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) && IsBrowseDropTarget(watched)) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (BrowseDragOver(drag->mimeData()))
      drag->acceptProposedAction();
    else
      drag->ignore();
    // The event is consumed even when the data was refused, so the target's own drag handling does
    // not get to overrule the answer.
    return true;
  } else if (event->type() == QEvent::Drop && IsBrowseDropTarget(watched)) {
    auto* drop = static_cast<QDropEvent*>(event);
    // The data is checked again on the drop itself, so BrowseDragDrop runs only for data that
    // BrowseDragOver accepts.
    if (!BrowseDragOver(drop->mimeData())) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    BrowseDragDrop(drop->mimeData());
    return true;
  }
  return TContextualToolForm::eventFilter(watched, event);
}

// ---- iteration ----

void TLayerToolForm::ResetIteration() {
  // Index -1 stands for the active layer and the active transformation, which makes them the first
  // stop of a walk. A walk started without this call would begin wherever the last one ended.
  FCurrentLayerIndex = -1;
  FCurrentFormulaIndex = -1;
}

TLayer* TLayerToolForm::CurrentLayer() const {
  TLayer* active = ActiveLayer();
  if (active == nullptr) return nullptr;
  if (FCurrentLayerIndex < 0) return active;
  return Fractal()->All().GetLayer(FCurrentLayerIndex);
}

// Moves the cursor to the next selected layer, in list order. The active layer is passed over
// since it has already been visited at -1, and so are items that are not layers. With layers 0, 2
// and 3 selected and 2 active, a walk visits 2, 0, 3. At the end the cursor stays on the last
// layer visited.
bool TLayerToolForm::NextLayer() {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return false;
  const TLayerRefList& all = fractal->All();
  for (std::int32_t i = FCurrentLayerIndex + 1; i < all.Count(); ++i) {
    TLayerItem& item = all.GetItem(i);
    if (all.IsLayer(i) && item.Selected() && &item != fractal->ActiveItem()) {
      FCurrentLayerIndex = i;
      // The next layer starts at its own active transformation again; an index left from the
      // previous layer could point past its list.
      FCurrentFormulaIndex = -1;
      return true;
    }
  }
  return false;
}

TAbstractFormula* TLayerToolForm::CurrentFormula() const {
  return ActiveLayerValid() ? LayerFormula(ActivePage()) : nullptr;
}

// Returns the formula that the cursor points at on the given page. The result is null without a
// layer, on the Location tab, and on the Mapping tab when the layer has no active transformation,
// so callers have to check it.
TAbstractFormula* TLayerToolForm::LayerFormula(int page) const {
  TLayer* layer = CurrentLayer();
  if (layer == nullptr) return nullptr;
  switch (page) {
    case kMappingPage:
      return FCurrentFormulaIndex < 0 ? layer->Mapping().ActiveTransform()
                                      : &layer->Mapping().Transforms().GetTransform(FCurrentFormulaIndex);
    case kFormulaPage:
      return &layer->Formula();
    case kInsidePage:
      return &layer->Inside();
    case kOutsidePage:
      return &layer->Outside();
    default:
      return nullptr;
  }
}

bool TLayerToolForm::NextFormula() { return NextFormulaOf(ActivePage()); }

// On the Mapping tab this first goes through the other selected transformations of the current
// layer and only then to the next layer. With 0, 1 and 2 selected and 1 active, the layer yields
// 1, 0, 2. The other pages have one formula for each layer and go straight on to the next.
bool TLayerToolForm::NextFormulaOf(int page) {
  if (page == kMappingPage) {
    if (TLayer* layer = CurrentLayer()) {
      const TMapping& mapping = layer->Mapping();
      for (int i = FCurrentFormulaIndex + 1; i < mapping.Transforms().Count(); ++i) {
        if (mapping.Transforms().GetTransform(i).Selected() && i != mapping.ActiveIndex()) {
          FCurrentFormulaIndex = i;
          return true;
        }
      }
    }
  }
  return NextLayer();
}

int TLayerToolForm::ActivePage() const { return FPageControl->currentIndex(); }

// ---- refreshing ----

void TLayerToolForm::FractalChanged(TObject*) { UpdateCaption(); }

void TLayerToolForm::ClipboardChanged(TObject*) { UpdatePasteItems(); }

void TLayerToolForm::ConfigChanged(TObject*) { UpdateInputDelay(); }

void TLayerToolForm::UpdateInputDelay() {
  if (UIConfigManager() == nullptr) return;
  const int delay = UIConfigManager()->General().ToolInputDelay();
  // Configuration notices do not tell this method what changed, so the controls are touched only
  // when the delay really differs from the one set last.
  if (FInputDelay == delay) return;
  FInputDelay = delay;
  SetInputDelays(*this, delay);
}

void TLayerToolForm::UpdateCaption() {
  // Filling a page can set off a change notice. Acting on it would restart UpdatePage in the
  // middle of its own work and move the shared cursor.
  if (FLoading) return;
  std::string detail;
  if (ActiveLayerValid()) {
    ResetIteration();
    // The count starts at one for the active layer, which NextLayer leaves out. With two more
    // layers selected the title ends in "3 layers"; with none it shows the caption of the active
    // layer.
    int count = 1;
    while (NextLayer()) ++count;
    detail = Fractal()->Caption() + ", " +
             (count < 2 ? ActiveLayer()->Caption() : std::to_string(count) + " layers");
  }
  SetFormCaption(*this, "Layer Properties", detail);
  UpdatePage();
}

// Fills the list only if the selected formulas on the page all come from the same file and entry;
// a single different one empties it again. A, A, B therefore gives an empty list. It is also empty
// without an active layer or when the active layer has no formula there. The walk leaves the
// cursor displaced.
void TLayerToolForm::CollectUniformFormulas(int page, TFormulaRefList& list) {
  list.clear();
  if (!ActiveLayerValid()) return;
  ResetIteration();
  TAbstractFormula* first = LayerFormula(page);
  if (first == nullptr) return;
  list.push_back(first);
  while (NextFormulaOf(page)) {
    TAbstractFormula* next = LayerFormula(page);
    // A layer without an active transformation adds nothing.
    if (next == nullptr) continue;
    if (!SameTextAscii(next->FileName(), first->FileName()) || !SameTextAscii(next->Entry(), first->Entry())) {
      list.clear();
      return;
    }
    list.push_back(next);
  }
}

void TLayerToolForm::UpdatePage() {
  FLoading = true;
  const int page = ActivePage();
  // Clears the flag however the method is left. If it stayed set, UpdateCaption would ignore every
  // later change of the fractal.
  TScopeExit loaded([&] { FLoading = false; });
  FUniformFormula = nullptr;
  if (page == kMappingPage) LoadTransformRows();
  // All formula tabs are checked, not just the one in view. The current panel receives its list,
  // possibly an empty one. A hidden panel is emptied only if its formulas differ from the present
  // ones, and is filled when its tab is opened.
  for (int i = kMappingPage; i < kPageCount; ++i) {
    TFormulaRefList list;
    CollectUniformFormulas(i, list);
    TFormulaInterface& panel = *FTabs[i].Interface;
    if (i == page) {
      panel.Update(&list);
      // The browser previews the entries offered to the panel in the active layer.
      if (ActiveLayerValid())
        panel.SetPreviewContext(std::make_shared<TPreviewContext>(*ActiveLayer(), &PageFileType(i)));
      // The front of the list is the active layer's formula. UpdateFormulaTitle and
      // UpdateColoringPage read this field, so the loop has to run before both.
      if (!list.empty()) FUniformFormula = list.front();
    } else if (list != panel.Formulas()) {
      // A hidden panel never shows formulas that are no longer the layers'.
      panel.Update(nullptr);
    }
  }
  if (page >= kMappingPage) UpdateFormulaTitle(page);
  IAnimationAdapterGroup& group = *FGroups[page];
  // The sources of all selected layers are added within one bracket, which the scope guard closes
  // on every way out.
  group.BeginMultiUpdate();
  {
    TScopeExit endMulti([&] { group.EndMultiUpdate(); });
    // Collecting the formulas has moved the cursor through the selection. Without this reset the
    // page would start from the last layer reached and miss the active one.
    ResetIteration();
    switch (page) {
      case kLocationPage:
        UpdateLocationPage();
        break;
      case kMappingPage:
        UpdateMappingPage();
        break;
      case kFormulaPage:
        UpdateFormulaPage();
        break;
      case kInsidePage:
      case kOutsidePage:
        UpdateColoringPage(page);
        break;
      default:
        break;
    }
  }
  UpdatePasteItems();
}

void TLayerToolForm::UpdateFormulaTitle(int page) {
  TFormulaTab& tab = FTabs[page];
  TAbstractFormula* formula = FUniformFormula;
  const bool error = ActiveLayerValid() && formula != nullptr && formula->ContainsErrors();
  if (ActiveLayerValid() && formula != nullptr) {
    tab.TitleLabel->setText(QString::fromStdString(formula->Caption()));
    tab.TitleLabel->setToolTip(QString::fromStdString("'" + formula->Entry() + "' in '" +
                                                      EncodeSpecialFolderPath(formula->FileName()) + "'"));
  } else {
    tab.TitleLabel->setText(ActiveLayerValid() ? "(Multiple selected)" : "");
    tab.TitleLabel->setToolTip({});
  }
  tab.ErrorButton->setVisible(error);
  UpdateCommandButtons(page);
  // The layout comes after the error button has been shown or hidden, because the left edge and
  // the width of the title depend on it.
  LayoutPanelRows();
}

void TLayerToolForm::UpdateLocationPage() {
  const bool active = ActiveLayerValid();
  FLocCopyButton->setEnabled(active);
  FLocResetButton->setEnabled(active);
  if (!active) return;
  // The loop tests at its end because the cursor already stands on the active layer. Each pass
  // adds one more layer's values to the same adapters, so one input stands for the whole
  // selection.
  do {
    TMapping& mapping = CurrentLayer()->Mapping();
    FCenterAdapter->AddSource(TInterfacePtr<IComplexValue>(&mapping.Center()), 0);
    FMagnificationAdapter->AddSource(TInterfacePtr<IFloatValue>(&mapping.Magnification()), 0);
    FAngleAdapter->AddSource(TInterfacePtr<IFloatValue>(&mapping.Angle()), 0);
    FStretchAdapter->AddSource(TInterfacePtr<IFloatValue>(&mapping.Stretch()), 0);
    FSkewAdapter->AddSource(TInterfacePtr<IFloatValue>(&mapping.Skew()), 0);
    FLeftTopAdapter->AddSource(TInterfacePtr<IComplexValue>(&mapping.LeftTop()), 0);
    FRightTopAdapter->AddSource(TInterfacePtr<IComplexValue>(&mapping.RightTop()), 0);
    FRightBottomAdapter->AddSource(TInterfacePtr<IComplexValue>(&mapping.RightBottom()), 0);
  } while (NextLayer());
}

void TLayerToolForm::UpdateFormulaPage() {
  TLayer* active = ActiveLayer();
  // The active layer decides for the whole selection what the second row means. The caption, the
  // items and the source added below all follow this one flag and have to agree.
  const bool perturbation = active != nullptr && active->Formula().IsPerturbActive();
  const QStringList items = perturbation ? Items({"Precise", "Fast", "Very Fast"})
                                         : Items({"Off", "Conservative", "Normal", "Rough"});
  FFormPerCheckLabel->setText(perturbation ? "Pert&urbation:" : "Periodicity &Checking:");
  QStringList shown;
  for (int i = 0; i < FFormPerCheckInput->count(); ++i) shown << FFormPerCheckInput->itemText(i);
  // The items are replaced only when they differ, for example when four periodicity levels give
  // way to three perturbation levels. The blocker keeps clearing and refilling from looking like a
  // choice by the user, and the new items are in place before the sources are added.
  if (shown != items) {
    const QSignalBlocker blocker(FFormPerCheckInput);
    FFormPerCheckInput->clear();
    FFormPerCheckInput->addItems(items);
  }
  if (active == nullptr) return;
  do {
    TLayer& layer = *CurrentLayer();
    TFormula& formula = layer.Formula();
    FFormMethodAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&layer.Method()), 0, 0);
    FFormPerCheckAdapter->AddSource(
        TInterfacePtr<IOrdinalValue>(perturbation ? &formula.PerturbPrecision() : &formula.PerCheck()), 0, 0);
    FFormPrecisionAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&layer.ExtraDecimals()), 0, 0);
    FFormMaxIterAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&formula.MaxIter()), 0, 0);
    FFormAdjustAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&formula.AdjustMaxIter()), 0, 0);
  } while (NextLayer());
}

void TLayerToolForm::UpdateColoringPage(int page) {
  // The cast of a null pointer gives null, so a mixed selection or no layer at all is laid out
  // without the direct coloring line. This happens before the early return so that the line also
  // disappears when the last layer is gone.
  const auto* coloring = dynamic_cast<const TAbstractColoring*>(FUniformFormula);
  LayoutColoringTab(page, coloring != nullptr && coloring->Mode() == TColoringMode::cmDirect);
  if (!ActiveLayerValid()) return;
  TColoringTab& c = FColorings[page == kInsidePage ? 0 : 1];
  do {
    TLayer& layer = *CurrentLayer();
    TAbstractColoring& source =
        page == kInsidePage ? static_cast<TAbstractColoring&>(layer.Inside()) : layer.Outside();
    c.DensityAdapter->AddSource(TInterfacePtr<IFloatValue>(&source.Density()), 0);
    c.TransferAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&source.Transfer()), 0, 0);
    c.SolidAdapter->AddSource(TInterfacePtr<IColorValue>(&source.SolidColor()), 0);
    c.OffsetAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&source.Offset()), 0, 0);
    c.RepeatAdapter->AddSource(TInterfacePtr<IOrdinalValue>(&source.RepeatGradient()), 0, 0);
  } while (NextLayer());
}

void TLayerToolForm::UpdatePasteItems() {
  const int page = ActivePage();
  // Pasting is offered only when the clipboard holds the kind of data the current tab takes. The
  // Location tab has its own button, the other tabs share a menu item, and the item of the
  // transformation list is set whichever tab is open.
  const TClipboardFormat format = ClipboardManager().Format();
  if (page == kLocationPage)
    FLocPasteButton->setEnabled(ActiveLayerValid() && format == TClipboardFormat::cfLocation);
  else
    TabMenuItem(tmPaste).setEnabled(ActiveLayerValid() && format == TabClipboardFormat(page));
  FMap.PasteItem->setEnabled(ActiveLayerValid() && format == TClipboardFormat::cfTransform);
}

// ---- the Location tab's commands ----

void TLayerToolForm::LocCopy() {
  // Copying takes the active layer alone, even when several are selected, whereas pasting and
  // resetting work on the whole selection.
  TLayer* layer = ActiveLayer();
  if (layer == nullptr) return;
  TParWriter writer;
  writer.SetAnimating(Fractal()->AnimationController().Animating());
  layer->Mapping().SaveToPar(writer, {TMappingSaveOption::msSaveLocationOnly});
  writer.WriteEnd();
  // The format given here is what UpdatePasteItems compares against before it enables the Paste
  // button of the Location tab.
  ClipboardManager().SetContents(
      writer.GetAsText(MakeEntryIdentifier(layer->Caption()) + "Location", TEntrySaveCompression::ecUncompressed),
      TClipboardFormat::cfLocation);
}

void TLayerToolForm::LocPaste() {
  if (!ActiveLayerValid()) return;
  TInteractiveFractal& fractal = *Fractal();
  const std::string text = ClipboardManager().Contents();
  // The bracket spans the whole loop, so the changes to all selected layers are reported together
  // under one description.
  TUpdateBracket bracket(fractal, "Paste Location");
  ResetIteration();
  do {
    // Loading uses up a reader, so each layer gets a new one over the same text, which was fetched
    // from the clipboard once before the loop.
    const std::unique_ptr<TParReader> reader = TParReader::CreateFromClipboard(text);
    reader->SetAnimating(fractal.AnimationController().Animating());
    CurrentLayer()->Mapping().LoadFromPar(*reader);
  } while (NextLayer());
}

void TLayerToolForm::LocReset() {
  if (!ActiveLayerValid()) return;
  // No description of its own: the step is named by what the layers report.
  TUpdateBracket bracket(*Fractal());
  ResetIteration();
  do CurrentLayer()->ResetLocation();
  while (NextLayer());
}

// ---- keys ----

bool TLayerToolForm::FormShortCut(int key, Qt::KeyboardModifiers modifiers) {
  // Enter on the numeric keypad arrives with this extra modifier. Without removing it, the exact
  // comparison below would turn the key down. That comparison also rejects combinations with
  // Shift.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers != (Qt::ControlModifier | Qt::AltModifier)) return false;
  const bool location = ActivePage() == kLocationPage;
  // The shortcut goes through the button and respects its enabled state, so a key cannot run a
  // command that the mouse could not. The key still counts as handled when the button is disabled.
  const auto click = [](TAdvSpeedButton* button) {
    if (button->isEnabled()) button->Click();
  };
  switch (key) {
    case Qt::Key_C:
      if (location)
        click(FLocCopyButton);
      else
        CopyClick();
      return true;
    case Qt::Key_V:
      if (location)
        click(FLocPasteButton);
      else
        PasteClick();
      return true;
    case Qt::Key_Z:
      if (location)
        click(FLocResetButton);
      else
        ResetClick();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      BrowseClick();
      return true;
    case Qt::Key_E:
      EditClick();
      return true;
    case Qt::Key_F1:
      HelpClick();
      return true;
    case Qt::Key_R:
      ReloadClick();
      return true;
    default:
      break;
  }
  // The remaining keys belong to the transformation list, so on the other tabs they are reported
  // as not handled.
  if (ActivePage() != kMappingPage) return false;
  switch (key) {
    case Qt::Key_A:
      FMap.AddItem->trigger();
      return true;
    case Qt::Key_D:
      click(FMap.RemoveButton);
      return true;
    case Qt::Key_T:
      FMap.EnabledItem->trigger();
      return true;
    default:
      return false;
  }
}

bool TLayerToolForm::event(QEvent* event) {
  // A key that FormShortCut takes ends here; whatever it declines goes on to the base class.
  if (FKeys.TakeShortcut(event, [this](int key, Qt::KeyboardModifiers modifiers) {
        return FormShortCut(key, modifiers);
      }))
    return true;
  return TContextualToolForm::event(event);
}

// ---- settings ----

void TLayerToolForm::ReadSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  TStructuredSerializer& settings = reader->GetSerializer();
  const int page = settings.SerializeInteger("ActivePage", kFormulaPage);
  // A stored index outside the present tabs is ignored and the current tab stays. With five tabs,
  // 0 to 4 are accepted.
  if (page >= 0 && page < FPageControl->count()) {
    const QSignalBlocker blocker(FPageControl);
    FPageControl->setCurrentIndex(page);
  }
  // The height is kept in actual pixels, as StoreSettings writes the panel's height unchanged.
  // Only the default is a design size and therefore needs scaling.
  const int height = settings.SerializeInteger("MappingListHeight", ScaleDpi(*this, kMappingListHeight));
  FMapListPanel->resize(FMapListPanel->width(), std::max(height, 0));
  // Resizing the list panel does not move its neighbors by itself; the splitter and the area below
  // it are lined up again here.
  RealignChildren(*FTabs[kMappingPage].Tab);
}

void TLayerToolForm::StoreSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  TStructuredSerializer& settings = writer->GetSerializer();
  // The keys must be the same as in ReadSettings, or the values would be written but not found
  // again.
  settings.SerializeInteger("ActivePage", FPageControl->currentIndex());
  settings.SerializeInteger("MappingListHeight", FMapListPanel->height());
}

void RegisterLayerToolForm() { RegisterToolWindowClass<TLayerToolForm>(TToolKind::tkLayer); }

}  // namespace zt
