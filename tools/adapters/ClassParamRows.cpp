/*
 * Builds the parameter panel's rows for class and image parameters and carries out their commands.
 * Update takes the parameters a row stands for, one per shown formula, and refreshes captions and
 * picture; SetPosition then lays the controls out from what Update left. One popup menu per row
 * type serves all rows of that type, so PrepareMenu has to bind it to a row before it opens.
 * Commands that change parameters work inside an update bracket on the fractal manager. A picked
 * plug-in goes through a queued loader, which finds the parameter in each formula again by its id.
 */
#include "tools/adapters/ClassParamRows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "compiler/runtime/ImageClass.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/SmallControls.h"
#include "formula/language/ClassReferences.h"
#include "formula/entries/EntryNames.h"
#include "formula/ErrorManager.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "formula/parameters/Params.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/UpdateBracket.h"
#include "layers/AbstractFormula.h"
#include "layers/CollectionParReader.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/ExceptionReport.h"
#include "shell/help/FormulaHelp.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MainForm.h"
#include "document/InteractiveFractal.h"
#include "document/PreviewThread.h"

namespace zt {

const char* const kMultipleSelected = "(Multiple selected)";
const char* const kCannotSetPlugInParameter = "Cannot set plug-in parameter";

namespace {

// Design pixels, passed through Scaled before use. kFoldWidth is both the shift of the label to
// the right and the loss of its width when the fold arrow is shown.
constexpr int kButtonMargin = 4;
constexpr int kFoldWidth = 14;
constexpr int kMinPreviewWidth = 120;
constexpr int kMinPreviewHeight = 32;

// Handed to the clipboard's parameter writer and readers, so that copy and paste agree on the
// animation state. Having no fractal form counts as not animating.
bool DocumentAnimating() {
  TFractalForm* form = FractalManager().FractalForm();
  return form != nullptr && form->Fractal().AnimationController().Animating();
}

// The shared menus keep the row they were last prepared for, checked through a control of that row.
template <class TRow>
class TRowMenuHandler : public QObject {
 public:
  explicit TRowMenuHandler(QObject* parent) : QObject(parent), FMenu(std::make_unique<QMenu>()) {}

  QMenu& Menu() const { return *FMenu; }
  // The control has to be one that the row owns: its deletion is the sign that the row pointer no
  // longer holds.
  void SetRow(TRow& row, QWidget& control) {
    FRow = &row;
    FControl = &control;
  }
  // The row the menu acts on; nullptr once it is gone.
  TRow* Row() const { return FControl ? FRow : nullptr; }

 protected:
  // The command is a member pointer that runs on the row bound at the moment of the click, so
  // items are added once and serve every row. A negative image number means no icon, and so does a
  // missing main form at this time, because items are not revisited later.
  QAction* AddItem(const QString& caption, const QString& hint, int image, void (TRow::*command)()) {
    QAction* action = FMenu->addAction(caption, [this, command] {
      // The row may have been freed while the menu was open; the click then does nothing.
      if (TRow* row = Row()) (row->*command)();
    });
    action->setStatusTip(hint);
    if (TMainForm* main = TMainForm::Instance(); main != nullptr && image >= 0)
      action->setIcon(main->MenuImages().Icon(image));
    return action;
  }

  std::unique_ptr<QMenu> FMenu;

 private:
  TRow* FRow = nullptr;
  // Qt clears this pointer when the control is deleted. FRow is a plain pointer and would keep its
  // old value, so read it through Row().
  QPointer<QWidget> FControl;
};

class TClassPopupMenuHandler : public TRowMenuHandler<TClassInterface> {
 public:
  explicit TClassPopupMenuHandler(QObject* parent) : TRowMenuHandler(parent) {
    FBrowse = AddItem("&Browse...", "Opens the browser to select a new plug-in for this parameter.", 2,
                      &TClassInterface::Browse);
    // Left empty here; PrepareMenu fills it anew, because the entries depend on the declared class
    // of the row's parameter.
    FRecent = FMenu->addMenu(QStringLiteral("&Recent..."));
    FRecent->menuAction()->setStatusTip(QStringLiteral("Provides access to recently used plug-ins."));
    FMenu->addSeparator();
    AddItem("&Copy", "Copies the plug-in and its parameters to the Clipboard.", 9, &TClassInterface::CopyClass);
    FPaste = AddItem("&Paste", "Pastes the plug-in parameter information on the Clipboard to this parameter.", 10,
                     &TClassInterface::PasteClass);
    FMenu->addSeparator();
    AddItem("Re&set Plug-In", "Selects the default plug-in for this parameter.", -1, &TClassInterface::ResetClass);
    AddItem("Reset P&arameters", "Resets the parameters of the selected plug-in.", 15,
            &TClassInterface::ResetClassParameters);
    FMenu->addSeparator();
    FEdit = AddItem("&Edit", "Opens the selected plug-in class in the formula editor.", 59, &TClassInterface::EditClass);
  }

  // The items PrepareMenu has to reach again, to enable or refill them for the current row. The
  // remaining items need no change between rows.
  QAction* FBrowse;
  QMenu* FRecent;
  QAction* FPaste;
  QAction* FEdit;
};

class TImagePopupMenuHandler : public TRowMenuHandler<TImageInterface> {
 public:
  explicit TImagePopupMenuHandler(QObject* parent) : TRowMenuHandler(parent) {
    FOpen = AddItem("Open Image...", "Opens a dialog to select an image on your computer.", 1, &TImageInterface::Open);
    // Matches what a left click on the button or on the picture does.
    FMenu->setDefaultAction(FOpen);
    AddItem("Clear", "Removes any existing image selection.", -1, &TImageInterface::Clear);
  }

  QAction* FOpen;
};

template <class THandler>
THandler& SharedHandler() {
  // Each handler type gets its own static pointer. The application object owns the handler, and
  // the weak pointer turns null when that deletes it, so a later call makes a new one instead of
  // returning a dangling reference.
  static QPointer<THandler> handler;
  if (handler.isNull()) handler = new THandler(QCoreApplication::instance());
  return *handler;
}

// The picture of a preview bitmap (its pixels are B, G, R, A bytes, as ARGB32 keeps them).
QImage ImageOf(TBackingBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
  // Copied line by line through ScanLine, so the two pictures may differ in line order or padding.
  // A bitmap 100 pixels wide copies 400 bytes a line. The result owns its pixels and does not
  // depend on the bitmap afterwards.
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(image.scanLine(y), bitmap.ScanLine(y), static_cast<std::size_t>(bitmap.Width()) * 4);
  return image;
}

// Gives an empty name for a parameter without an image class, which lets Update compare set and
// unset parameters alike.
std::string ImageFileOf(TParam& param) {
  TSystemImageClass* image = GetImageParamClass(param);
  return image != nullptr ? image->ImageFileName() : std::string();
}

// A press on a button whose drop-down menu is shared makes the menu ready for the button's row first.
class TPressWatcher : public QObject {
 public:
  // The watcher is a child of the button and goes with it, so a callback that captures the
  // button's row is not called once the button is gone.
  TPressWatcher(QWidget& button, std::function<void()> onPress) : QObject(&button), FOnPress(std::move(onPress)) {
    button.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // An event filter runs before the button handles the press, so the menu is ready by the time
    // it drops down. Returning false lets the press continue to the button; true would swallow it.
    if (event->type() == QEvent::MouseButtonPress) FOnPress();
    return false;
  }

 private:
  std::function<void()> FOnPress;
};

void PrepareMenuOnPress(QWidget& button, std::function<void()> prepare) { new TPressWatcher(button, std::move(prepare)); }

}  // namespace

// ---- TClassInterface ----

TClassInterface::TClassInterface(TFormulaInterface& panel)
    : TLabelInterface(panel, TParamRowKind::rkClass),
      FBrowseButton(CreateButton()),
      FHelpButton(CreateButton()),
      FClassLabel(Own(new TAdvLabel(&Parent()))) {
  CreateExpandButton();
  FBrowseButton->setToolTip(QStringLiteral("Browse"));
  FBrowseButton->SetImageIndex(2);
  FBrowseButton->SetMenu(&SharedHandler<TClassPopupMenuHandler>().Menu());
  FBrowseButton->OnClick = [this] { Browse(); };
  FBrowseButton->SetHelpContext(1054);
  // Without this the drop-down would still act on the row that used the shared menu last.
  PrepareMenuOnPress(*FBrowseButton, [this] { PrepareMenu(); });
  FHelpButton->setToolTip(QStringLiteral("Help"));
  FHelpButton->SetImageIndex(34);
  FHelpButton->OnClick = [this] { Help(); };
  FHelpButton->SetHelpContext(1055);
  QFont bold = panel.font();
  bold.setBold(true);
  FClassLabel->setFont(bold);
  // A caption is shown as it stands, so an ampersand in it is not taken for a shortcut mark.
  FClassLabel->SetShowAccelChar(false);
  FClassLabel->SetClipStyle(TClipStyle::csEndEllipsis);
  FClassLabel->show();
}

// Needs a preceding Update with at least one parameter, since front() of an empty list is
// undefined. The cast relies on ParamRowKind, which gives this row kind to tyClass parameters
// only.
TClassParam& TClassInterface::FirstClassParam() const { return static_cast<TClassParam&>(*Params().front()); }

void TClassInterface::Update(const std::vector<TParam*>& params, int indent) {
  TLabelInterface::Update(params, indent);
  TClassParam& param = FirstClassParam();
  // When the classes agree, the first parameter can speak for all of them in the caption and
  // tooltip below.
  if (ClassesDiffer(params)) {
    FClassLabel->SetCaption(QString::fromLatin1(kMultipleSelected));
    FClassLabel->setToolTip(QString());
    // Nothing can be unfolded here: the panel adds no nested rows while the classes differ.
    ExpandButton()->hide();
  } else {
    TAbstractClassDeclaration* declaration = param.Value().ClassDecl();
    FClassLabel->SetCaption(QString::fromStdString(declaration != nullptr ? declaration->Caption() : std::string()));
    FClassLabel->setToolTip(declaration != nullptr
                                ? QString::fromStdString(DescribeEntry(EncodeSpecialFolderPath(declaration->FileName()),
                                                                       declaration->Identifier(), TEntryKind::ekEntry,
                                                                       false))
                                : QString());
    // A class without parameters has nothing to fold. SetPosition reads this visibility to decide
    // on the label's indent, so it must be set before.
    ExpandButton()->setVisible(param.Params().Count() > 0);
  }
  FClassLabel->SetHelpText(param.Info().Hint());
  FHelpButton->setVisible(param.HelpAvailable());
}

void TClassInterface::SetPosition(int top, int tabOrder) {
  TLabelInterface::SetPosition(top, tabOrder);
  const int labelTop = top + Scaled(6);
  // Starts from the unfolded place each time, because an earlier pass may have shifted the label
  // to make room for the arrow.
  Label().move(LabelLeft(), labelTop);
  // isVisibleTo gives the state Update chose even while the panel itself is hidden, where
  // isVisible would be false.
  const bool folding = ExpandButton()->isVisibleTo(&Parent());
  if (folding) {
    ExpandButton()->move(LabelLeft() - Scaled(4), labelTop - Scaled(1));
    Label().setGeometry(LabelLeft() + Scaled(kFoldWidth), labelTop, std::max(LabelWidth() - Scaled(kFoldWidth), 0),
                        Label().height());
  }
  // Laid out from the right edge inwards. With a client width of 300, unscaled sizes and 26-pixel
  // buttons, browse goes to 270 and help to 244, and the class label ends at 240. A hidden help
  // button takes no room, so the label then ends at 266.
  int right = ClientWidth() - Scaled(kButtonMargin);
  FBrowseButton->move(right - FBrowseButton->width(), top);
  right = FBrowseButton->x();
  if (FHelpButton->isVisibleTo(&Parent())) {
    FHelpButton->move(right - FHelpButton->width(), top);
    right = FHelpButton->x();
  }
  // A narrow panel can make the remaining width negative, hence the limit at 0.
  FClassLabel->setGeometry(InputLeft(), labelTop, std::max(right - Scaled(kButtonMargin) - InputLeft(), 0),
                           FClassLabel->sizeHint().height());
}

// Both results are cleared first, so on false they are empty whatever the caller passed in. It
// fails when no class is selected or when the file's extension is not registered for class files.
bool TClassInterface::ClassLibraryEntry(std::string& fileName, std::string& entry) const {
  TAbstractClassDeclaration* declaration = FirstClassParam().Value().ClassDecl();
  fileName.clear();
  entry.clear();
  if (declaration == nullptr) return false;
  const std::string file = declaration->FileName();
  const std::size_t dot = file.find_last_of('.');
  // The extension is tested with its dot: a name ending in "x.abc" is looked up as ".abc". A name
  // without a dot has no extension to test.
  if (dot == std::string::npos || !FileTypeList().FileTypes(TFileTypeId::fiClass).HasExtension(file.substr(dot)))
    return false;
  fileName = file;
  entry = declaration->Identifier();
  return true;
}

void TClassInterface::Browse() {
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr) return;
  std::string fileName, entry;
  // The result is not needed: on failure both names are empty and the browser is opened with
  // those.
  ClassLibraryEntry(fileName, entry);
  TClassParam& param = FirstClassParam();
  // The browser previews a plug-in in this parameter of the panel's layer.
  std::shared_ptr<const IPreviewContext> context;
  if (const auto& panelContext = Panel().PreviewContext())
    context = std::make_shared<TPreviewContext>(*panelContext, Panel().Formulas().front()->GetIdFromParam(param));
  // Only plug-ins that descend from the parameter's declared class are offered.
  if (dialogs->BrowseForRestrictedEntry(TFileTypeId::fiClass, fileName, entry, param.ClassInfo().Inheritance(), false,
                                        std::move(context)))
    TClassParamLoader::Post(Panel(), param, fileName, entry);
}

// Goes by the first formula's class, even when the row shows that several are selected.
void TClassInterface::Help() {
  TClassParam& param = FirstClassParam();
  if (TAbstractClassDeclaration* declaration = param.Value().ClassDecl())
    ShowFormulaHelp(declaration->FileName(), declaration->HelpFile(), declaration->HelpTopic());
}

void TClassInterface::SelectRecent(const std::string& fileName, const std::string& entry) {
  TClassParamLoader::Post(Panel(), FirstClassParam(), fileName, entry);
}

// Only the first formula's class is copied, also when several formulas are shown. The clipboard
// format set here is the one PrepareMenu tests before it enables Paste.
void TClassInterface::CopyClass() {
  TParWriter writer;
  writer.SetAnimating(DocumentAnimating());
  Panel().Formulas().front()->SaveClassToPar(writer, FirstClassParam());
  writer.WriteEnd();
  ClipboardManager().SetContents(writer.GetAsText("Clipboard", TEntrySaveCompression::ecUncompressed),
                                 TClipboardFormat::cfPluginParam);
}

void TClassInterface::PasteClass() {
  // Formulas and parameters run in parallel: the panel adds one parameter per formula in the same
  // order, so index i belongs together in both. The lists are local copies, so the loop does not
  // depend on the row's own list, which Update replaces.
  const TFormulaRefList formulas = Panel().Formulas();
  const std::vector<TParam*> params = Params();
  const std::string caption = CurrentParam()->Info().Caption();
  TUpdateBracket bracket(FractalManager(), "Paste " + caption);
  for (std::size_t i = 0; i < formulas.size() && i < params.size(); ++i) {
    // Each formula gets a reader of its own, made from the clipboard contents, so each reads the
    // text from its start.
    std::unique_ptr<TInteractiveParReaderBase> reader =
        CreateInteractiveParReader(TParEntrySource::CreateFromClipboard(ClipboardManager().Contents()));
    reader->SetAnimating(DocumentAnimating());
    formulas[i]->LoadClassFromPar(*reader, static_cast<TClassParam&>(*params[i]));
    // Warnings come from the last formula's reader only. Pasting into three formulas shows them at
    // i = 2, once instead of three times.
    if (i + 1 == formulas.size()) reader->ShowWarnings();
  }
}

// Puts the parameter itself back to its default, and the selected class with it;
// ResetClassParameters keeps the class and resets just the values inside it.
void TClassInterface::ResetClass() {
  const std::vector<TParam*> params = Params();
  TUpdateBracket bracket(FractalManager(), "Reset Plug-In");
  for (TParam* param : params) param->LoadDefault();
}

// Passes the class's nested parameter list to its own formula, so formula i must be the owner of
// parameter i, as in PasteClass.
void TClassInterface::ResetClassParameters() {
  const TFormulaRefList formulas = Panel().Formulas();
  const std::vector<TParam*> params = Params();
  TUpdateBracket bracket(FractalManager());
  for (std::size_t i = 0; i < formulas.size() && i < params.size(); ++i)
    formulas[i]->ResetParameters(&static_cast<TClassParam&>(*params[i]).Params());
}

void TClassInterface::EditClass() {
  IEditorWindows* editorWindows = Registered<IEditorWindows>();
  std::string fileName, entry;
  if (editorWindows == nullptr || !ClassLibraryEntry(fileName, entry)) return;
  // The editor is moved to the declaration by searching for its text: for an identifier Foo that
  // is "class Foo". Nothing is sought when the file could not be opened.
  if (TDocumentForm* editor = editorWindows->OpenInEditor(fileName)) editorWindows->Seek(*editor, "class " + entry);
}

QMenu& TClassInterface::PrepareMenu() {
  auto& handler = SharedHandler<TClassPopupMenuHandler>();
  handler.SetRow(*this, *FBrowseButton);
  std::string fileName, entry;
  const bool library = ClassLibraryEntry(fileName, entry);
  handler.FBrowse->setEnabled(Registered<IBrowseDialogs>() != nullptr);
  // The menu is shared and still holds the entries of the row that used it before.
  handler.FRecent->clear();
  IFileHistory* history = Registered<IFileHistory>();
  handler.FRecent->setEnabled(history != nullptr);
  if (history != nullptr) {
    history->FillFormulaMenu(TFileTypeId::fiClass, *handler.FRecent, FirstClassParam().ClassInfo().Inheritance(),
                             [row = &handler](const std::string& file, const std::string& name) {
                               // Asks the handler for its row at the time of the pick instead of
                               // capturing this row, which may be gone by then. The handler owns
                               // the menu, so the captured pointer lasts as long as the entries
                               // do.
                               if (TClassInterface* target = row->Row()) target->SelectRecent(file, name);
                             });
  }
  handler.FPaste->setEnabled(ClipboardManager().Format() == TClipboardFormat::cfPluginParam);
  handler.FEdit->setEnabled(library && Registered<IEditorWindows>() != nullptr);
  return handler.Menu();
}

// ---- TImageInterface ----

TImageInterface::TImageInterface(TFormulaInterface& panel)
    : TLabelInterface(panel, TParamRowKind::rkImage),
      FOpenButton(CreateButton()),
      FPanel(Own(new TAdvPanel(&Parent()))) {
  FOpenButton->setToolTip(QStringLiteral("Open Image"));
  FOpenButton->SetImageIndex(1);
  FOpenButton->SetMenu(&SharedHandler<TImagePopupMenuHandler>().Menu());
  FOpenButton->OnClick = [this] { Open(); };
  FOpenButton->SetHelpContext(1053);
  PrepareMenuOnPress(*FOpenButton, [this] { PrepareMenu(); });
  FPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  FPanel->setLineWidth(1);
  FPanel->OnPaint = [this](QPainter* painter) { PaintPreview(*painter); };
  FPanel->OnMouseUp = [this](TMouseButton button, TShiftState, QPoint) {
    // Other buttons are left alone, as a right click brings up the context menu.
    if (button == TMouseButton::mbLeft) Open();
  };
  FPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  // PrepareMenu binds the shared menu to this row before it pops up. Naming FPanel as the context
  // ends the connection with the panel, so the captured row is not used after that.
  QObject::connect(FPanel, &QWidget::customContextMenuRequested, FPanel,
                   [this](QPoint pos) { PrepareMenu().popup(FPanel->mapToGlobal(pos)); });
  FPanel->show();
}

// Holds only after SetPosition, where FitPanel sizes the panel. A picture 80 pixels high with a
// 1-pixel frame gives 82, plus 6 below it: 88 unscaled.
int TImageInterface::GetDynamicHeight() const { return FPanel->height() + Scaled(6); }

void TImageInterface::Update(const std::vector<TParam*>& params, int indent) {
  TLabelInterface::Update(params, indent);
  TParam& first = *CurrentParam();
  const QString name = QString::fromStdString(ImageFileOf(first));
  // File names are compared with the first one, ignoring case. A parameter without an image has an
  // empty name, so a mix of set and unset ones counts as ambiguous too.
  FIsAmbiguous = std::any_of(params.begin(), params.end(), [&](TParam* param) {
    return QString::fromStdString(ImageFileOf(*param)).compare(name, Qt::CaseInsensitive) != 0;
  });
  FOpenButton->setEnabled(first.Enabled());
  FPanel->setEnabled(first.Enabled());
  FPanel->SetHelpText(first.Info().Hint());
  // Dropped before the checks, so no old picture stays behind when there is no image or GetPreview
  // returns none.
  FPreview = QImage();
  TSystemImageClass* image = GetImageParamClass(first);
  if (FIsAmbiguous || image == nullptr || image->Empty()) {
    FPanel->SetCaption(QString::fromLatin1(FIsAmbiguous ? kMultipleSelected : "(None)"));
    FPanel->setToolTip(QString());
  } else {
    if (TPreviewBitmap* preview = image->GetPreview(Parent().logicalDpiY())) FPreview = ImageOf(*preview);
    FPanel->SetCaption(QString());
    FPanel->setToolTip(QString::fromStdString(EncodeSpecialFolderPath(image->ImageFileName())));
  }
  FPanel->update();
}

// Never wider than the room between the input column and the button, but as high as the full
// picture. A 200 x 50 picture with 150 pixels of room and a frame of 2 gives a panel of 152 x 52.
// Without a picture the minimum size leaves space for the caption.
void TImageInterface::FitPanel() {
  const int frame = 2 * FPanel->frameWidth();
  const int room = FOpenButton->x() - Scaled(kButtonMargin) - InputLeft() - frame;
  const int width = FPreview.isNull() ? Scaled(kMinPreviewWidth) : FPreview.width();
  const int height = FPreview.isNull() ? 0 : FPreview.height();
  FPanel->resize(std::max(std::min(width, room), 0) + frame, std::max(height, Scaled(kMinPreviewHeight)) + frame);
}

void TImageInterface::SetPosition(int top, int tabOrder) {
  TLabelInterface::SetPosition(top, tabOrder);
  Label().move(Label().x(), top + Scaled(6));
  // Moved before FitPanel, which measures the free room up to this button's left edge.
  FOpenButton->move(ClientWidth() - Scaled(kButtonMargin) - FOpenButton->width(), top);
  FPanel->move(InputLeft(), top);
  FitPanel();
}

void TImageInterface::PaintPreview(QPainter& painter) {
  if (FPreview.isNull()) return;
  const QRect client = FPanel->contentsRect();
  // At equal width the picture is drawn unscaled, pixel for pixel.
  if (FPreview.width() == client.width()) {
    painter.drawImage(client.left(), client.top() + (client.height() - FPreview.height()) / 2, FPreview);
    return;
  }
  // FitPanel makes the panel at most as wide as the picture, so this shrinks it and keeps its
  // proportions. For the 200 x 50 picture in 150 pixels the height is 50 * 150 / 200 = 37, drawn
  // (50 - 37) / 2 = 6 pixels below the top.
  const int height = FPreview.height() * client.width() / FPreview.width();
  painter.drawImage(QRect(client.left(), client.top() + (client.height() - height) / 2, client.width(), height),
                    FPreview);
}

void TImageInterface::Open() {
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr) return;
  const std::string fileName = dialogs->OpenImage();
  if (fileName.empty()) return;
  const std::vector<TParam*> params = Params();
  TUpdateBracket bracket(FractalManager());
  // A separate reference is created for each parameter, because SetValue is given one to keep per
  // formula.
  for (TParam* param : params) static_cast<TClassParam&>(*param).SetValue(CreateImageReference(fileName));
}

// Goes back to the parameter's default instead of storing an explicit empty image.
void TImageInterface::Clear() {
  const std::vector<TParam*> params = Params();
  TUpdateBracket bracket(FractalManager());
  for (TParam* param : params) param->LoadDefault();
}

QMenu& TImageInterface::PrepareMenu() {
  auto& handler = SharedHandler<TImagePopupMenuHandler>();
  handler.SetRow(*this, *FOpenButton);
  handler.FOpen->setEnabled(Registered<IBrowseDialogs>() != nullptr);
  return handler.Menu();
}

// ---- TClassParamLoader ----

TClassParamLoader::TClassParamLoader(TFormulaInterface& panel, TParam& param, std::string fileName,
                                     std::string entry)
    : FInterface(&panel),
      FFileName(std::move(fileName)),
      FEntry(std::move(entry)),
      FInheritance(static_cast<TClassParam&>(param).ClassInfo().Inheritance()),
      FTitle(FEntry),
      FParamId(panel.Formulas().empty() ? std::string() : panel.Formulas().front()->GetIdFromParam(param)) {}

void TClassParamLoader::Post(TFormulaInterface& panel, TParam& param, const std::string& fileName,
                             const std::string& entry) {
  // The queued function holds the loader by shared pointer, which keeps it alive until the call
  // has run or Qt drops it. Qt drops it when the panel, its context object, is destroyed first.
  auto loader = std::shared_ptr<TClassParamLoader>(new TClassParamLoader(panel, param, fileName, entry));
  QMetaObject::invokeMethod(
      &panel,
      [loader] {
        // An exception must not escape into Qt's event loop, so whatever Execute throws is
        // reported here.
        try {
          loader->Execute();
        } catch (...) {
          HandleCurrentException();
        }
      },
      Qt::QueuedConnection);
}

void TClassParamLoader::Execute() {
  if (!FInterface) return;
  // Read when the call runs, not when it was posted, so it covers the formulas the panel shows by
  // then.
  const TFormulaRefList formulas = FInterface->Formulas();
  bool allTook = true;
  {
    // The inner block ends the bracket before the recent list is notified.
    TUpdateBracket bracket(FractalManager());
    for (TAbstractFormula* formula : formulas) {
      bool took = false;
      try {
        took = Apply(*formula);
      } catch (const ECompileError&) {
        ErrorManager().Attach(nullptr, std::string());
        formula->ReloadSilently();
        // The second attempt is not guarded. Another compile error leaves Execute, closes the
        // bracket on its way and ends in Post's handler; the formulas after this one are then not
        // tried.
        took = Apply(*formula);
      }
      // One refusal keeps the plug-in off the recent list, but the remaining formulas still get
      // it.
      allTook = allTook && took;
    }
  }
  IFileHistory* history = Registered<IFileHistory>();
  if (allTook && history != nullptr)
    history->NotifyFormulaOpen(TFileTypeId::fiClass, FFileName, FEntry, FTitle, FInheritance);
}

bool TClassParamLoader::Apply(TAbstractFormula& formula) {
  auto* param = dynamic_cast<TClassParam*>(formula.GetParamFromId(FParamId));
  // This is no ECompileError, so Execute does not retry: a formula without a class parameter of
  // that id stops the whole run.
  if (param == nullptr) throw std::runtime_error(kCannotSetPlugInParameter);
  std::unique_ptr<TClassParamReference> reference = CreateReportedClassParamReference(FFileName, FEntry);
  if (!reference) return false;
  TAbstractClassDeclaration* declaration = reference->ClassDecl();
  // Copied before SetValue, as the reference is given away there and must not be used afterwards.
  const std::string caption = declaration != nullptr ? declaration->Caption() : FEntry;
  param->SetValue(std::move(reference));
  // Set only once SetValue has succeeded; Execute passes it to the recent list. Until then the
  // title is the entry name.
  FTitle = caption;
  return true;
}

}  // namespace zt
