// The Environment page of the Preferences dialog: the compiler's messages, what happens at start-up, the tool
// windows' input delay, the file history, the owner's name and the user-interface font.

#include <array>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// Items stand in the order of the TStartupAction values: Fill turns the stored action into an
// index and Store casts the index back. Reordering or inserting a name changes what a chosen item
// saves.
const QStringList kStartupActionNames = {"Do nothing", "Select formula", "Select parameter set", "Open browser",
                                         "Load default parameter set"};

// Pairs the text of a list item with the delay it stands for, so one table serves the captions,
// the lookup in Fill and the value written by Store.
struct TInputDelay {
  const char* Caption;
  std::int32_t Milliseconds;
};
// The position in this table is the item's index in the box, and Store reads the delay back by
// that index. The first entry also serves as the fallback for a stored delay that is not listed.
constexpr std::array<TInputDelay, 7> kInputDelays = {{{"0.5 seconds", 500},
                                                      {"1 second", 1000},
                                                      {"2 seconds", 2000},
                                                      {"3 seconds", 3000},
                                                      {"4 seconds", 4000},
                                                      {"5 seconds", 5000},
                                                      {"Off", -1}}};

// Both the input's check and Store use this bound; the two must agree, because Store takes the
// parsed number without testing it again.
constexpr std::int32_t kMaxHistorySize = 9;
// The message limit's range includes both ends, so 10 and 1000000 pass while 9 is turned down.
constexpr std::int32_t kMinMessageCount = 10;
constexpr std::int32_t kMaxMessageCount = 1000000;

// At 96 DPI, inside the page and its groups.
constexpr QRect kCompilerGroupRect(8, 4, 493, 84);
constexpr QRect kStartupGroupRect(8, 92, 493, 72);
constexpr QRect kMiscellaneousGroupRect(8, 168, 493, 72);
constexpr QRect kPersonalizationGroupRect(8, 244, 493, 94);
constexpr int kOptionsEnvironmentPageRowHeight = 17;
constexpr int kOptionsEnvironmentPageFieldHeight = 21;

// Keeps the table's order, which lets a box index be used directly as an index into kInputDelays.
QStringList InputDelayCaptions() {
  QStringList captions;
  for (const TInputDelay& delay : kInputDelays) captions << delay.Caption;
  return captions;
}

// The item whose milliseconds equal Milliseconds, the first when none does.
int InputDelayIndex(std::int32_t milliseconds) {
  // Entry 0 is left out of the search because it is the result anyway when nothing matches. A
  // stored 3000 is found at index 3; a stored 750 matches nothing and gives 0, so the box shows
  // "0.5 seconds" and a later Store writes 500.
  for (int i = static_cast<int>(kInputDelays.size()) - 1; i > 0; --i)
    if (kInputDelays[static_cast<std::size_t>(i)].Milliseconds == milliseconds) return i;
  return 0;
}

}  // namespace

// Only builds the controls and registers the two number inputs with their checks. The values come
// later through Fill, so nothing here reads the configuration.
TOptionsEnvironmentPage::TOptionsEnvironmentPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* compiler = NewGroup("CompilerGroup", "Compiler", kCompilerGroupRect);
  FWarningsCheck = NewCheckBox(compiler, "WarningsCheck", "&Generate warnings", QRect(10, 18, 240, kOptionsEnvironmentPageRowHeight));
  FHideMessagesCheck =
      NewCheckBox(compiler, "HideMessagesCheck", "&Hide messages upon success", QRect(10, 38, 240, kOptionsEnvironmentPageRowHeight));
  FMessagePositionCheck = NewCheckBox(compiler, "MessagePositionCheck", "C&ursor position in run-time messages",
                                      QRect(10, 58, 264, kOptionsEnvironmentPageRowHeight));
  // Only x and width of the label's rectangle count, hence the zeros. NewLabelledEdit takes the
  // rest from the edit: here the label gets y 16 + 3 = 19 and height 21 - 3 = 18.
  FMessageLimitInput = NewLabelledEdit(compiler, "MessageLimitInput", "&Run-time message limit:",
                                       QRect(280, 0, 130, 0), QRect(412, 16, 70, kOptionsEnvironmentPageFieldHeight));
  // This is the same test that Store repeats when it reads the number. A limit of "5" fails here,
  // so OK stops at this input before Store is reached.
  FInputs.Add(*FMessageLimitInput, [](const QString& text) {
    return IntegerInRange(text, kMinMessageCount, kMaxMessageCount).has_value();
  });

  TAdvGroupBox* startup = NewGroup("StartupGroup", "On startup", kStartupGroupRect);
  // The box is created before its label because the label needs it as the control its Alt key
  // leads to.
  FActionInput = NewChoice(startup, "StartupActionInput", kStartupActionNames, QRect(100, 18, 220, kOptionsEnvironmentPageFieldHeight));
  NewLabel(startup, "StartupActionLabel", "&Action:", FActionInput, QRect(10, 21, 86, 18));
  FAssociationsCheck =
      NewCheckBox(startup, "AssociationsCheck", "Chec&k file associations", QRect(100, 46, 300, kOptionsEnvironmentPageRowHeight));

  TAdvGroupBox* miscellaneous = NewGroup("MiscellaneousGroup", "Miscellaneous", kMiscellaneousGroupRect);
  FInputDelayInput =
      NewChoice(miscellaneous, "InputDelayInput", InputDelayCaptions(), QRect(170, 18, 120, kOptionsEnvironmentPageFieldHeight));
  NewLabel(miscellaneous, "InputDelayLabel", "&Input box delay:", FInputDelayInput, QRect(10, 21, 156, 18));
  FHistorySizeInput = NewLabelledEdit(miscellaneous, "HistorySizeInput", "File &menu history size:",
                                      QRect(10, 0, 156, 0), QRect(170, 44, 50, kOptionsEnvironmentPageFieldHeight));
  // Zero is a valid size here, unlike the message limit, which starts at 10.
  FInputs.Add(*FHistorySizeInput,
              [](const QString& text) { return IntegerInRange(text, 0, kMaxHistorySize).has_value(); });

  TAdvGroupBox* personal = NewGroup("PersonalizationGroup", "Personalization", kPersonalizationGroupRect);
  FOwnerInput =
      NewLabelledEdit(personal, "OwnerInput", "Your &name:", QRect(10, 0, 126, 0), QRect(140, 16, 250, kOptionsEnvironmentPageFieldHeight));
  NewLabel(personal, "OwnerNote", "This is used to generate copyright information automatically.", nullptr,
           QRect(140, 40, 346, 16));
  // No callback is passed: the sample itself holds the chosen font until Store reads it.
  FFontSample = NewFontSample(personal, "UISample", "User interface &font:", QRect(10, 0, 126, 0),
                              QRect(140, 62, 140, 22));
  // Leaves room for the Select button that NewFontSample puts beside the sample: it starts at 279
  // + 7 = 286 and is 75 wide, so it ends before 361, and this note begins at 370.
  NewLabel(personal, "UIFontNote", "(restart required)", nullptr, QRect(370, 65, 116, 18));
}

// Copies the configuration into the controls. The form calls it once from its constructor, after
// the controls exist.
void TOptionsEnvironmentPage::Fill(const TUIConfigManager& config) {
  TGeneralUIConfiguration& general = config.General();
  // The owner's name is not registered with FInputs, so it has no check and no last valid text to
  // record.
  FOwnerInput->AssignText(QString::fromStdString(general.Owner()));
  // The first-run action has no item: the box shows none.
  const int action = static_cast<int>(general.StartupAction());
  // With five names, the values 0 to 4 select an item; a value of 5 selects none.
  FActionInput->setCurrentIndex(action < kStartupActionNames.size() ? action : -1);
  // The box has two states: every setting but caNever ticks it, and Store writes a ticked box as
  // caCheckAndAsk.
  FAssociationsCheck->setChecked(general.CheckAssocAtStartup() != TCheckAssociations::caNever);
  FInputDelayInput->setCurrentIndex(InputDelayIndex(general.ToolInputDelay()));
  // Going through FInputs also records the number as the last valid text, which is what Revert
  // puts back after a bad entry.
  FInputs.Assign(*FHistorySizeInput, QString::number(general.FileHistorySize()));
  FFontSample->SetFont(general.Font());
  FWarningsCheck->setChecked(general.GenerateWarnings());
  FHideMessagesCheck->setChecked(general.HideMsgUponSuccess());
  FMessagePositionCheck->setChecked(general.RunTimeMessagePosition());
  FInputs.Assign(*FMessageLimitInput, QString::number(general.RunTimeMessageCount()));
}

// Must run only after CommitAll has accepted the inputs, as TOptionsForm::done arranges; the
// number reads below depend on it.
void TOptionsEnvironmentPage::Store(TUIConfigManager& config) {
  TGeneralUIConfiguration& general = config.General();
  general.SetOwner(FOwnerInput->text().toStdString());
  // Without an item (the first-run action) the stored action stays.
  if (FActionInput->currentIndex() >= 0)
    general.SetStartupAction(static_cast<TStartupAction>(FActionInput->currentIndex()));
  general.SetCheckAssocAtStartup(FAssociationsCheck->isChecked() ? TCheckAssociations::caCheckAndAsk
                                                                 : TCheckAssociations::caNever);
  // Needs a selected item, since an index of -1 would fall outside the table. Fill provides one,
  // because InputDelayIndex returns 0 at the least.
  general.SetToolInputDelay(kInputDelays[static_cast<std::size_t>(FInputDelayInput->currentIndex())].Milliseconds);
  // The optional is dereferenced without a test because the same range was checked for this edit
  // in CommitAll. Changing the range in one place only would break that.
  general.SetFileHistorySize(*IntegerInRange(FHistorySizeInput->text(), 0, kMaxHistorySize));
  // The shared UI font takes it when the configuration is next serialized, so forms show it after a restart.
  general.Font() = FFontSample->Font();
  general.SetGenerateWarnings(FWarningsCheck->isChecked());
  general.SetHideMsgUponSuccess(FHideMessagesCheck->isChecked());
  general.SetRunTimeMessagePosition(FMessagePositionCheck->isChecked());
  // Relies on the check registered in the constructor, just as the history size does.
  general.SetRunTimeMessageCount(*IntegerInRange(FMessageLimitInput->text(), kMinMessageCount, kMaxMessageCount));
}

}  // namespace zt
