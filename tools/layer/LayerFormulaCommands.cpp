// The Layer Properties window's commands on the formula objects of the visible tab: choosing another entry (browser,
// drop from a browser window, recent list, preset), copy and paste of the tab's settings, edit, error trace, help
// and reset, with the "More..." menu and the browse buttons' drop-down menus.

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <memory>
#include <vector>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "document/InteractiveFractal.h"
#include "document/PreviewThread.h"
#include "engine/Layer.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"
#include "layers/CollectionParReader.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/DocumentForm.h"
#include "shell/EditorServices.h"
#include "shell/help/FormulaHelp.h"
#include "tools/ToolFormSupport.h"
#include "tools/adapters/Presets.h"
#include "tools/layer/LayerToolForm.h"

namespace zt {

namespace {

// What each formula tab works on: the kind of its entries, its presets and its clipboard text, the noun of its
// hints and what its browse menu says.
struct TTabKind {
  TFileTypeId FileType;
  TFileTypeId PresetType;
  TClipboardFormat Format;
  const char* Noun;
  // This and the texts below are empty for the Mapping tab, which gets no browse menu.
  const char* BrowseHint;
  const char* RecentHint;
  const char* DefineCaption;
  const char* DefineHint;
};

// The rows follow the order of the pages, starting at kMappingPage, which gives row 0; the next
// page gives row 1. The index is not checked, so a page before kMappingPage must be ruled out
// before the call.
const TTabKind& TabKind(int page) {
  static const TTabKind kinds[] = {
      {TFileTypeId::fiTransform, TFileTypeId::fiTransformPreset, TClipboardFormat::cfTransform,
       "selected transformation", "", "", "", ""},
      {TFileTypeId::fiFormula, TFileTypeId::fiFormulaPreset, TClipboardFormat::cfFormula, "fractal formula",
       "Opens the browser to select a different fractal formula.", "Provides quick access to recently used formulas.",
       "&Edit Presets...", "Opens a dialog box to edit the list of fractal formula presets."},
      {TFileTypeId::fiInside, TFileTypeId::fiInsidePreset, TClipboardFormat::cfColoring, "coloring algorithm",
       "Opens the browser to select a different coloring algorithm.",
       "Provides quick access to recently used inside coloring algorithms.", "&Edit Presets",
       "Opens a dialog box to edit the list of inside coloring algorithm presets."},
      {TFileTypeId::fiOutside, TFileTypeId::fiOutsidePreset, TClipboardFormat::cfColoring, "coloring algorithm",
       "Opens the browser to select a different coloring algorithm.",
       "Provides quick access to recently used outside coloring algorithms.", "&Edit Presets...",
       "Opens a dialog box to edit the list of outside coloring algorithm presets."},
  };
  return kinds[page - TLayerToolForm::kMappingPage];
}

const std::string& EntryCaption(int page) { return FileTypeList().FileTypes(TabKind(page).FileType).EntryCaption(); }

// The layer's object of a preset kind; for transformation presets a new transformation of the layer's mapping,
// owned by the visitor until it is inserted.
class TSelectPresetVisitor : public TRetrieveFormulaVisitor {
 public:
  // The visitor reports its result through the formula reference, which stays as the caller set it
  // if no visit finds an object.
  TSelectPresetVisitor(TLayer& layer, TAbstractFormula*& formula) : TRetrieveFormulaVisitor(layer, formula) {}

  void VisitTransformPreset(const TFileType*) override {
    // The result is a plain pointer into FNewTransform, so it is valid only while the visitor or
    // whoever took the transformation keeps it alive.
    FNewTransform = Layer().Mapping().NewTransform();
    SetResult(FNewTransform.get());
  }
  // Null for every kind but transformation presets, which tells the caller whether there is
  // something to insert.
  std::unique_ptr<TTransform> TakeNewTransform() { return std::move(FNewTransform); }

 private:
  std::unique_ptr<TTransform> FNewTransform;
};

}  // namespace

// ---- menus ----

void TLayerToolForm::CreateCommandMenus() {
  // One "More..." menu serves all the formula tabs. Its commands ask for the active page when they
  // run, so nothing in it is tied to a tab.
  FTabMenu = new QMenu(this);
  FTabMenu->setObjectName("TabMenu");
  const auto item = [this](TTabMenuItem role, const char* caption, const char* hint, const char* shortcut,
                           void (TLayerToolForm::*command)()) {
    QAction* action = AddMenuItem(*FTabMenu, caption, hint, shortcut);
    if (command != nullptr) QObject::connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    FTabMenuItems[role] = action;
  };
  item(tmReload, "&Reload", "Reloads the selected transformation.", "Ctrl+Alt+R", &TLayerToolForm::ReloadClick);
  item(tmEdit, "&Edit", "Opens the selected transformation in the formula editor.", "Ctrl+Alt+E",
       &TLayerToolForm::EditClick);
  // The dividers are stored like items so that TabMenuPopup can hide them along with their
  // neighbours.
  FTabMenuItems[tmTopDivider] = FTabMenu->addSeparator();
  item(tmHelp, "&Help", "", "Ctrl+Alt+F1", &TLayerToolForm::HelpClick);
  FTabMenuItems[tmHelpDivider] = FTabMenu->addSeparator();
  item(tmCopy, "&Copy", "", "Ctrl+Alt+C", &TLayerToolForm::CopyClick);
  item(tmPaste, "&Paste", "", "Ctrl+Alt+V", &TLayerToolForm::PasteClick);
  FTabMenu->addSeparator();
  item(tmReset, "Re&set Parameters", "", "Ctrl+Alt+Z", &TLayerToolForm::ResetClick);
  QObject::connect(FTabMenu, &QMenu::aboutToShow, this, [this] { TabMenuPopup(); });

  for (int page = kMappingPage; page < kPageCount; ++page) {
    TFormulaTab& tab = FTabs[page];
    tab.MenuButton->SetMenu(FTabMenu);
    tab.ReloadButton->OnClick = [this] { ReloadClick(); };
    tab.EditButton->OnClick = [this] { EditClick(); };
    tab.ErrorButton->OnClick = [this] { ErrorClick(); };
    tab.HelpButton->OnClick = [this] { HelpClick(); };
    // Stays enabled for good: UpdateCommandButtons does not touch it, and ErrorClick itself checks
    // whether there are errors.
    tab.ErrorButton->setEnabled(true);
    if (page == kMappingPage) continue;
    const TTabKind& kind = TabKind(page);
    tab.BrowseButton->OnClick = [this] { BrowseClick(); };
    tab.ButtonMenu = new QMenu(this);
    // Gives the names FormButtonMenu, InButtonMenu and OutButtonMenu.
    tab.ButtonMenu->setObjectName(QString(page == kFormulaPage ? "Form" : page == kInsidePage ? "In" : "Out") +
                                  "ButtonMenu");
    tab.BrowseItem = AddMenuItem(*tab.ButtonMenu, "&Browse...", kind.BrowseHint, "Ctrl+Alt+Return");
    QObject::connect(tab.BrowseItem, &QAction::triggered, this, [this] { BrowseClick(); });
    tab.RecentMenu = tab.ButtonMenu->addMenu("&Recent");
    tab.RecentMenu->menuAction()->setStatusTip(kind.RecentHint);
    tab.ButtonMenu->addSeparator();
    tab.ButtonMenu->addSeparator();
    QAction* define = AddMenuItem(*tab.ButtonMenu, kind.DefineCaption, kind.DefineHint, "");
    QObject::connect(define, &QAction::triggered, this, [presetType = kind.PresetType] { EditPresets(presetType); });
    // The page is captured by value, since the loop variable is gone when the menu opens.
    QObject::connect(tab.ButtonMenu, &QMenu::aboutToShow, this, [this, page] { ButtonMenuPopup(TPage(page)); });
    tab.BrowseButton->SetMenu(tab.ButtonMenu);
    // Browser windows drop entries on the button and on the title.
    for (QWidget* target : {static_cast<QWidget*>(tab.BrowseButton), static_cast<QWidget*>(tab.TitleLabel)}) {
      target->setAcceptDrops(true);
      // The events of both widgets go to the form's own filter; IsBrowseDropTarget tells them
      // apart from other watched objects.
      target->installEventFilter(this);
    }
  }
}

// Runs each time the menu is about to open, because the one menu has to fit whichever tab is
// showing.
void TLayerToolForm::TabMenuPopup() {
  const int page = ActivePage();
  if (page < kMappingPage) return;
  TAbstractFormula* formula = FirstFormula();
  const bool mapping = page == kMappingPage;
  // A formula object can exist without an entry. Reload and Edit need an entry, while Copy and
  // Reset need only the object.
  const bool entry = formula != nullptr && !formula->None();
  const TFormulaTab& tab = FTabs[page];
  // On the Mapping tab Reload and Edit stand in for their buttons while the list panel is too low for them.
  const bool reloadShown = mapping && tab.ReloadButton->isHidden();
  // isHidden() is true only if the button itself was hidden, not when merely a parent is out of
  // sight.
  const bool editShown = mapping && tab.EditButton->isHidden();
  TabMenuItem(tmReload).setEnabled(entry);
  TabMenuItem(tmReload).setVisible(reloadShown);
  TabMenuItem(tmEdit).setEnabled(entry && Registered<IEditorWindows>() != nullptr);
  TabMenuItem(tmEdit).setVisible(editShown);
  TabMenuItem(tmTopDivider).setVisible(reloadShown || editShown);
  TabMenuItem(tmHelp).setEnabled(formula != nullptr && formula->HelpAvailable());
  TabMenuItem(tmHelp).setVisible(mapping);
  TabMenuItem(tmHelpDivider).setVisible(mapping);
  TabMenuItem(tmCopy).setEnabled(formula != nullptr);
  TabMenuItem(tmReset).setEnabled(formula != nullptr);
  // Fills the hints below: on the Mapping tab the help hint reads "Shows help on the selected
  // transformation."
  const QString noun = TabKind(page).Noun;
  TabMenuItem(tmCopy).setStatusTip(mapping ? "Copies the selected transformation to the Clipboard."
                                           : "Copies the settings on this tab to the Clipboard.");
  TabMenuItem(tmPaste).setStatusTip(mapping ? "Pastes the transformation on the Clipboard into the list of transformations."
                                            : "Pastes the settings on the Clipboard into this tab.");
  TabMenuItem(tmHelp).setStatusTip(QString("Shows help on the %1.").arg(noun));
  TabMenuItem(tmReset).setStatusTip(QString("Resets the parameters of the %1 to the default values.").arg(noun));
}

void TLayerToolForm::ButtonMenuPopup(TPage page) {
  TFormulaTab& tab = FTabs[page];
  const TTabKind& kind = TabKind(page);
  // The recent list is rebuilt at every opening. Without a history service it stays empty and is
  // disabled below.
  tab.RecentMenu->clear();
  if (IFileHistory* history = Registered<IFileHistory>())
    history->FillFormulaMenu(kind.FileType, *tab.RecentMenu, {}, [this](const std::string& fileName,
                                                                        const std::string& entry) {
      SelectFormula(fileName, entry);
    });
  tab.RecentMenu->menuAction()->setEnabled(!tab.RecentMenu->isEmpty());
  tab.BrowseItem->setEnabled(ActiveLayerValid());
  QMenu& menu = *tab.ButtonMenu;
  UpdatePresetMenu(
      menu, kind.PresetType,
      [this, &menu, presetType = kind.PresetType](int index) {
        // The callback gets only an index, but ApplyPreset also needs the action's text, so the
        // action is searched for. isValid() comes first because an action without data would
        // convert to 0 and pass for preset 0.
        for (const QAction* action : menu.actions())
          if (action->data().isValid() && action->data().toInt() == index) ApplyPreset(presetType, *action);
      },
      tab.PresetAge);
}

void TLayerToolForm::UpdateCommandButtons(int page) {
  const TFormulaTab& tab = FTabs[page];
  // The buttons follow FUniformFormula, whereas the menu follows FirstFormula. It is read only
  // while the active layer is valid.
  TAbstractFormula* formula = ActiveLayerValid() ? FUniformFormula : nullptr;
  const bool entry = formula != nullptr && !formula->None();
  // The Mapping tab has no browse command, so its button is never enabled.
  tab.BrowseButton->setEnabled(ActiveLayerValid() && page != kMappingPage);
  tab.MenuButton->setEnabled(ActiveLayerValid());
  tab.ReloadButton->setEnabled(entry);
  tab.EditButton->setEnabled(entry && Registered<IEditorWindows>() != nullptr);
  tab.HelpButton->setEnabled(formula != nullptr && formula->HelpAvailable());
}

TClipboardFormat TLayerToolForm::TabClipboardFormat(int page) { return TabKind(page).Format; }

// Starts at kFormulaPage because the Mapping tab's widgets get no drop filter in
// CreateCommandMenus.
bool TLayerToolForm::IsBrowseDropTarget(const QObject* object) const {
  for (int page = kFormulaPage; page < kPageCount; ++page)
    if (object == FTabs[page].BrowseButton || object == FTabs[page].TitleLabel) return true;
  return false;
}

// ---- commands ----

TAbstractFormula* TLayerToolForm::FirstFormula() const {
  // Looks at the active layer alone and needs no ResetIteration before it. Callers have to test
  // for null, which also stands for no valid layer.
  return ActiveLayerValid() ? LayerFormula(ActivePage()) : nullptr;
}

// Gives the entry to every formula of the iteration. ResetIteration puts it on the first one,
// CurrentFormula reads the present one, and NextFormula moves on until it returns false.
void TLayerToolForm::SelectFormula(const std::string& fileName, const std::string& entry) {
  const int page = ActivePage();
  ResetIteration();
  TAbstractFormula* first = CurrentFormula();
  // Tested before the bracket opens, so without a formula no undo step is begun.
  if (first == nullptr) return;
  {
    TUpdateBracket bracket(*Fractal(), "Select " + EntryCaption(page));
    // The test comes last because the iteration already stands on its first formula; a leading
    // NextFormula would skip it.
    do
      if (TAbstractFormula* formula = CurrentFormula()) formula->AttachAndAssign(fileName, entry);
    while (NextFormula());
  }
  // Done after the bracket has closed. The caption is read after the assignment, so the history
  // gets that of the new entry.
  if (IFileHistory* history = Registered<IFileHistory>())
    history->NotifyFormulaOpen(TabKind(page).FileType, fileName, entry, first->Caption(), std::string());
}

void TLayerToolForm::BrowseClick() {
  const int page = ActivePage();
  ResetIteration();
  TAbstractFormula* formula = CurrentFormula();
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (formula == nullptr || dialogs == nullptr) return;
  // The current file and entry are the browser's starting point and are overwritten by the choice.
  // Nothing changes if the dialog is cancelled.
  std::string fileName = formula->FileName();
  std::string entry = formula->Entry();
  // The browser previews the entries in the active layer.
  auto preview = std::make_shared<TPreviewContext>(*CurrentLayer(), nullptr);
  if (dialogs->BrowseForRestrictedEntry(TabKind(page).FileType, fileName, entry, {}, false, std::move(preview)))
    SelectFormula(fileName, entry);
}

bool TLayerToolForm::BrowseDragOver(const QMimeData* data) const {
  const int page = ActivePage();
  const auto* browse = dynamic_cast<const IBrowseDragData*>(data);
  // The page is tested before TabKind is called below, which has no row for earlier pages.
  if (page < kMappingPage || !ActiveLayerValid() || browse == nullptr) return false;
  if (!browse->DragEntries() || browse->Items().empty() || browse->DragType() == nullptr) return false;
  // An entry of the tab's kind or of its generic kind (a coloring on the Inside and Outside tabs).
  const TFileType& tabType = FileTypeList().FileTypes(TabKind(page).FileType);
  // Types are compared by address, against the objects that the file type list hands out.
  return browse->DragType() == &tabType || browse->DragType() == tabType.GenericType();
}

void TLayerToolForm::BrowseDragDrop(const QMimeData* data) {
  // A successful check also means that the cast below gives an object with at least one item, so
  // neither is tested again. Only the first item is used.
  if (!BrowseDragOver(data)) return;
  const auto* browse = dynamic_cast<const IBrowseDragData*>(data);
  SelectFormula(browse->Container(), browse->Items().front());
}

void TLayerToolForm::CopyClick() {
  const int page = ActivePage();
  TLayer* layer = ActiveLayerValid() ? ActiveLayer() : nullptr;
  if (page < kMappingPage || layer == nullptr) return;
  TParWriter writer;
  // The writer takes over the fractal's animation state, as the reader does when pasting.
  writer.SetAnimating(Fractal()->AnimationController().Animating());
  if (page == kMappingPage) {
    // On the Mapping tab all selected transformations of the active layer are copied together; the
    // other tabs copy a single formula.
    layer->Mapping().SaveToPar(writer, {TMappingSaveOption::msSaveSelectedTransformsOnly,
                                        TMappingSaveOption::msSaveRelativePaths, TMappingSaveOption::msSaveUIState});
  } else {
    ResetIteration();
    TAbstractFormula* formula = CurrentFormula();
    if (formula == nullptr) return;
    formula->SaveToParEx(writer, {TFormulaSaveOption::fsSaveRelativePaths, TFormulaSaveOption::fsSaveFormulaUIState});
  }
  writer.WriteEnd();
  // The Inside and Outside tabs share one format, so text copied on either is marked the same way.
  ClipboardManager().SetContents(writer.GetAsText("Clipboard", TEntrySaveCompression::ecUncompressed),
                                 TabKind(page).Format);
}

void TLayerToolForm::PasteClick() {
  const int page = ActivePage();
  if (page < kMappingPage || !ActiveLayerValid()) return;
  TInteractiveFractal& fractal = *Fractal();
  const std::string text = ClipboardManager().Contents();
  // Declared outside the loop so that the last reader is still there for its warnings.
  std::unique_ptr<TInteractiveParReaderBase> reader;
  TUpdateBracket bracket(fractal, "Paste " + EntryCaption(page));
  ResetIteration();
  do {
    // Each layer gets a new reader on the same text, because reading moves through it and the next
    // layer has to start from the beginning.
    reader = CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(text));
    reader->SetAnimating(fractal.AnimationController().Animating());
    if (page == kMappingPage)
      CurrentLayer()->Mapping().LoadFromPar(*reader);
    else
      LayerFormula(page)->LoadFromPar(*reader);
  } while (NextLayer());
  // The warnings of the last layer's reading, once.
  reader->ShowWarnings();
}

void TLayerToolForm::ReloadClick() {
  const int page = ActivePage();
  if (FirstFormula() == nullptr) return;
  // The formulas are gathered first, so that saving can be finished for all of them before any is
  // reloaded.
  std::vector<TAbstractFormula*> formulas;
  ResetIteration();
  do {
    TAbstractFormula* formula = CurrentFormula();
    // A formula without an entry has nothing to reload.
    if (formula != nullptr && !formula->None()) formulas.push_back(formula);
  } while (NextFormula());
  // Unsaved edits of the files the entries read are saved first; a save that fails (raises or is cancelled) stops
  // before anything is reloaded.
  if (IEditorWindows* editor = Registered<IEditorWindows>()) {
    for (TAbstractFormula* formula : formulas) {
      for (const std::string& file : formula->DependentFiles()) {
        TDocumentForm* window = editor->FindEditorWindow(file);
        // A file used by several formulas is saved once: after the first save its window no longer
        // counts as modified.
        if (window != nullptr && window->DocumentModified() && !window->SaveDocument(0)) return;
      }
    }
  }
  // Opened only after the saves, so a cancelled save leaves no empty undo step.
  TUpdateBracket bracket(*Fractal(), "Reload " + EntryCaption(page));
  for (TAbstractFormula* formula : formulas) formula->Reload();
}

void TLayerToolForm::EditClick() {
  TAbstractFormula* formula = FirstFormula();
  IEditorWindows* editor = Registered<IEditorWindows>();
  if (formula == nullptr || formula->None() || editor == nullptr) return;
  // The search for the entry needs an open window, so it is skipped if the editor returns none.
  if (TDocumentForm* window = editor->OpenInEditor(formula->FileName())) editor->Seek(*window, formula->Entry());
}

void TLayerToolForm::ErrorClick() {
  TAbstractFormula* formula = FirstFormula();
  IEditorWindows* editor = Registered<IEditorWindows>();
  if (formula == nullptr || !formula->ContainsErrors() || editor == nullptr) return;
  // The file with the error is asked for separately, and the position belongs to that file, not
  // necessarily to the formula's own.
  if (TDocumentForm* window = editor->OpenInEditor(formula->ErrorFileName()))
    editor->SetCodePosition(*window, formula->ErrorPosition());
}

void TLayerToolForm::HelpClick() {
  // Without a formula the command does nothing.
  if (TAbstractFormula* formula = FirstFormula())
    ShowFormulaHelp(formula->FileName(), formula->HelpFile(), formula->HelpTopic());
}

void TLayerToolForm::ResetClick() {
  ResetIteration();
  // Leaves before the bracket opens when there is nothing to reset.
  if (CurrentFormula() == nullptr) return;
  // No description of its own: the formulas name the step.
  TUpdateBracket bracket(*Fractal());
  do
    if (TAbstractFormula* formula = CurrentFormula()) formula->ResetParameters();
  while (NextFormula());
}

void TLayerToolForm::ApplyPreset(TFileTypeId presetType, const QAction& item) {
  if (!ActiveLayerValid()) return;
  // The same number that ButtonMenuPopup matched against; it picks the preset to read.
  const int index = item.data().toInt();
  // The undo step is named after the menu item without its mark: "&Default" becomes "Default".
  TUpdateBracket bracket(*Fractal(), WithoutAccelerator(item.text()));
  ResetIteration();
  do {
    TLayer& layer = *CurrentLayer();
    TAbstractFormula* target = nullptr;
    // Made anew for each layer, so that a new transformation comes from that layer's own mapping.
    TSelectPresetVisitor visitor(layer, target);
    FileTypeList().FileTypes(presetType).Visit(visitor);
    // In a do loop, continue jumps to the condition, so NextLayer still moves on and the other
    // layers get their turn.
    if (target == nullptr) continue;
    // Opened again for each layer, since the reading before it has used the last one up.
    const std::unique_ptr<TInteractiveParReaderBase> reader = OpenPresetReader(presetType, index);
    target->LoadFromPar(*reader);
    reader->ShowWarnings();
    // A transformation preset adds to the layer's list and replaces nothing. It is inserted only
    // after loading: if reading raises, the visitor destroys the new transformation and this
    // layer's list stays as it was.
    if (std::unique_ptr<TTransform> transform = visitor.TakeNewTransform())
      layer.Mapping().AddTransform(std::move(transform));
  } while (NextLayer());
}

}  // namespace zt
