/*
 * Keeps a menu's preset items and an editing dialog in step with an entry file of parameter text.
 * The menu side compares the file's stamp with the caller's remembered one, reads a caption per
 * entry and lets a visitor word each item for its file type. The dialog side works on an entry
 * reader held by the form. Each edit changes that reader and the list widget together, so that
 * line i of the list stays entry i of the reader. Entries can only be appended, so placing one
 * elsewhere is done by deleting and appending again. The two sides meet only through the saved
 * file, whose changed stamp makes the next menu update rebuild.
 */
#include "tools/adapters/Presets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/widgets/EditListBox.h"
#include "controls/settings/FormPlacement.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerItem.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/ScopeExit.h"
#include "layers/AbstractFormula.h"
#include "layers/CollectionParReader.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"

namespace zt {

namespace {

// Relabels one preset menu item, whose text is the preset's name, for the kind.
class TMenuVisitor : public TFileTypeVisitor {
 public:
  // The name is copied here because Label overwrites the item's text, which is where the name
  // comes from.
  explicit TMenuVisitor(QAction& item) : FItem(item), FName(item.text()) {}

  void VisitLayerPreset(const TFileType*) override {
    Label("Add %1", "Inserts the layer preset '%1' into the layers list.");
  }
  void VisitTransformPreset(const TFileType*) override {
    Label("Add %1", "Inserts the transformation preset '%1' into the list of transformations.");
  }
  void VisitFormulaPreset(const TFileType*) override {
    Label("Select %1", "Selects the fractal formula preset '%1'.");
  }
  void VisitInsidePreset(const TFileType*) override {
    Label("Select %1", "Selects the inside coloring algorithm preset '%1'.");
  }
  void VisitOutsidePreset(const TFileType*) override {
    Label("Select %1", "Selects the outside coloring algorithm preset '%1'.");
  }

 private:
  void Label(const char* caption, const char* hint) {
    FItem.setText(QString(caption).arg(FName));
    FItem.setStatusTip(QString(hint).arg(FName));
    FItem.setToolTip(FItem.statusTip());
  }

  QAction& FItem;
  QString FName;
};

// The separator in front of the preset items: the second separator from the end (index 1 with fewer).
int PresetSeparator(const QList<QAction*>& items) {
  // Example: for command, separator, P1, P2, separator, Edit, the scan from index 5 meets
  // separators at 4 and then 1, and returns 1. Separators further up the menu are not reached.
  int seen = 0;
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[i]->isSeparator() && ++seen == 2) return i;
  return 1;
}

// Removes the preset items between separator A and the two last items.
void DeletePresetItems(QMenu& menu, int separator) {
  // The list is a snapshot, so its indices stay valid while actions leave the menu. Starting at
  // size - 3 spares the closing separator and the last item.
  const QList<QAction*> items = menu.actions();
  for (int i = static_cast<int>(items.size()) - 3; i > separator; --i) {
    menu.removeAction(items[i]);
    // removeAction only takes the action out of the menu; the object still has to be deleted.
    delete items[i];
  }
}

// Stores the body uncompressed as the file's new last entry. The stream is rewound after writing
// so that SaveEntry starts at the first byte. Callers pass an identifier that is not in use in the
// file.
void AppendEntry(TEntryCollection& file, const std::string& body, const std::string& identifier) {
  TMemoryStream stream;
  stream.Write(body.data(), static_cast<std::int64_t>(body.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  file.SaveEntry(stream, identifier, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry);
}

// Body (stored bytes) with the value of the first section's first "caption" setting replaced by Name (UTF-8), and
// everything else as it stands; a first section without a caption gets one after its label.
std::string WithCaption(const std::string& body, const std::string& name) {
  // Double quotes are dropped from the name because the stored value is itself delimited by them.
  // The rest is converted to the ANSI code page to match the bytes around it.
  std::string quoted = name;
  std::erase(quoted, '"');
  quoted = "\"" + Utf8ToAnsi(quoted) + "\"";
  bool inFirst = false;
  std::size_t lineStart = 0;
  std::size_t afterLabel = std::string::npos;
  while (lineStart < body.size()) {
    std::size_t lineEnd = body.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = body.size();
    std::string_view line(body.data() + lineStart, lineEnd - lineStart);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    // A label is a single word ending in a colon, such as "name:", with no blank or "=" inside.
    // Testing first before line.back() keeps blank lines, which are empty after trimming, away
    // from back().
    const bool label = first != std::string_view::npos && line.back() == ':' &&
                       line.find_first_of(" \t=", first) == std::string_view::npos;
    if (label) {
      // A second label ends the first section, so a caption further down is not touched and the
      // insertion below applies.
      if (inFirst) break;
      inFirst = true;
      afterLabel = lineEnd < body.size() ? lineEnd + 1 : body.size();
    } else if (inFirst && first != std::string_view::npos && line[first] != ';') {
      // A match counts only at the line's start or after a blank, so "subcaption=" is passed over
      // and the search goes on in the same line.
      for (std::size_t at = line.find("caption="); at != std::string_view::npos; at = line.find("caption=", at + 1)) {
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t') continue;
        // 8 is the length of "caption=". In the line '  caption="Old" x=1' the match is at 2, the
        // value starts at 10 and ends at 15, just past the closing quote, so ' x=1' is kept.
        const std::size_t valueStart = lineStart + at + 8;
        std::size_t valueEnd = valueStart;
        if (valueEnd < body.size() && body[valueEnd] == '"') {
          // The closing quote is searched in the whole body, so a quoted value may run over
          // several lines. Without one, the value ends with the trimmed line.
          valueEnd = body.find('"', valueEnd + 1);
          valueEnd = valueEnd == std::string::npos ? lineStart + line.size() : valueEnd + 1;
        } else {
          while (valueEnd < lineStart + line.size() && body[valueEnd] != ' ' && body[valueEnd] != '\t') ++valueEnd;
        }
        return body.substr(0, valueStart) + quoted + body.substr(valueEnd);
      }
    }
    lineStart = lineEnd + 1;
  }
  // Text without any label has no section to name and comes back unchanged.
  if (afterLabel == std::string::npos) return body;
  return body.substr(0, afterLabel) + "  caption=" + quoted + "\r\n" + body.substr(afterLabel);
}

}  // namespace

std::string PresetFileName(TFileTypeId fileType) {
  const TFileType& type = FileTypeList().FileTypes(fileType);
  const std::string folder =
      UIConfigManager() != nullptr ? UIConfigManager()->Folder().Folders(TFolderType::foSystem) : std::string();
  return JoinPath(folder, type.Caption() + " Presets" + type.Extension().Text());
}

// Reads the preset file by name, so Index refers to the entries as saved and not to edits pending
// in an open dialog. It is the number that the menu items carry as data.
std::unique_ptr<TInteractiveParReaderBase> OpenPresetReader(TFileTypeId fileType, std::int32_t index) {
  return CreateInteractiveParReader(TParEntrySource::CreateFromFile(PresetFileName(fileType), index));
}

std::optional<std::string> PresetCaption(TEntryCollection& file, std::int32_t index) {
  const std::unique_ptr<TEntryStream> stream = TParEntrySource::Create(file, index).OpenEntry();
  TParReader reader(*stream);
  // The entry must start with its section's label.
  if (!reader.ReadSetting().empty() || reader.ReadLabel().empty()) return std::nullopt;
  // An empty setting name ends the loop, and that is also what ReadSetting gives in front of a
  // label, as the check above relies on. A caption in a later section is therefore not found.
  for (std::string name = reader.ReadSetting(); !name.empty(); name = reader.ReadSetting())
    if (name == "caption") return reader.ReadString();
  return std::nullopt;
}

bool UpdatePresetMenu(QMenu& menu, TFileTypeId fileType, const std::function<void(int index)>& onClick,
                      TFileStamp& fileAge) {
  const QList<QAction*> items = menu.actions();
  const int separator = PresetSeparator(items);
  // A menu with fewer than two actions can get here with the fallback index 1, which must not be
  // used to index the list.
  if (separator >= items.size()) return false;
  const std::string fileName = PresetFileName(fileType);
  const TFileStamp age = GetFileStamp(fileName);
  // A negative modification time is taken as no file: the old items go and the separator is
  // hidden, so that no empty group shows.
  if (age.ModificationTime < 0) {
    DeletePresetItems(menu, separator);
    items[separator]->setVisible(false);
    return false;
  }
  if (age == fileAge) return false;
  fileAge = age;
  DeletePresetItems(menu, separator);
  TEntryFile& file = FileManager().LoadEntryFile(fileName, TEntryFileMode::efOpenExisting);
  {
    // Gives the loaded file back on every way out of the block, exceptions included.
    TScopeExit release([&] { file.Release(); });
    file.Reload(elLoadContents);
    items[separator]->setVisible(file.Count() > 0);
    const TFileType& type = FileTypeList().FileTypes(fileType);
    // Each item goes directly behind the separator, so running backwards gives file order: of
    // entries 0, 1, 2, entry 2 goes in first, 1 before it and 0 before that.
    for (std::int32_t i = file.Count() - 1; i >= 0; --i) {
      const std::optional<std::string> caption = PresetCaption(file, i);
      if (!caption) continue;
      QAction* before = menu.actions()[separator + 1];
      auto* item = new QAction(QString::fromStdString(*caption), &menu);
      // The index counts skipped entries too: if entry 1 has no caption, the items carry 0 and 2.
      // The handler copies onClick and i, since it runs long after this call has returned.
      item->setData(i);
      QObject::connect(item, &QAction::triggered, &menu, [onClick, i] { onClick(i); });
      menu.insertAction(before, item);
      TMenuVisitor visitor(*item);
      type.Visit(visitor);
    }
  }
  return true;
}

// ---- TPresetsForm ----

TPresetsForm::TPresetsForm(TFileTypeId fileType, QWidget* parent) : TAdvResizableDialog(parent), FFileType(fileType) {
  setObjectName("PresetsForm");
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  FList = new TEditListBox(this);
  FList->setObjectName("List");
  row->addWidget(FList, 1);
  auto* buttons = new QVBoxLayout;
  const auto button = [&](const char* caption, QBoxLayout& layout) {
    auto* b = new QPushButton(caption, this);
    // Push buttons in a dialog are auto-default otherwise, and a focused one would take the Enter
    // key from OK.
    b->setAutoDefault(false);
    layout.addWidget(b);
    return b;
  };
  FAddButton = button("&Add Current", *buttons);
  FDeleteButton = button("&Delete", *buttons);
  FRenameButton = button("&Rename", *buttons);
  FMoveUpButton = button("Move &Up", *buttons);
  FMoveDownButton = button("Move D&own", *buttons);
  buttons->addStretch(1);
  row->addLayout(buttons);
  column->addLayout(row, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  QPushButton* ok = button("OK", *bottom);
  ok->setDefault(true);
  QPushButton* cancel = button("Cancel", *bottom);
  column->addLayout(bottom);

  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(FAddButton, &QPushButton::clicked, this, [this] { AddCurrent(); });
  QObject::connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  QObject::connect(FRenameButton, &QPushButton::clicked, this, [this] { FList->BeginEdit(); });
  QObject::connect(FMoveUpButton, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  QObject::connect(FMoveDownButton, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  FList->OnClick = [this](TEditListBox&) { UpdateButtons(); };
  FList->OnEdited = [this](TEditListBox&, QString& s) { RenameSelected(s); };
  FList->OnAdvancedDrag = [this](TEditListBox& list, const TDragSource& source, int item, TEditListPart&,
                                 bool dropped, bool& accept) {
    // Only a line dragged within this list onto a different line is accepted. The source is the
    // selected line, so the drag relies on the dragged line being the selected one.
    accept = source.Control == &list && item >= 0 && item < list.Count() && item != list.ItemIndex();
    if (accept && dropped) MoveEntry(list.ItemIndex(), item);
  };

  FFileName = PresetFileName(fileType);
  FEntryReader = TEntryReader::CreateFromFile(FFileName, elLoadContents);
  setWindowTitle(QString::fromStdString("Edit " + FileTypeList().FileTypes(fileType).Caption() + " Presets"));
  // FillList reads FEntryReader and, through UpdateButtons, sets the state of the buttons, so it
  // can run only after all of them exist.
  FillList();
  LoadForm(*this);
}

// Defined here because the header only forward-declares TEntryReader, and the unique_ptr needs the
// complete type to delete it.
TPresetsForm::~TPresetsForm() = default;

void TPresetsForm::FillList() {
  FList->clear();
  for (std::int32_t i = 0; i < FEntryReader->Count(); ++i) {
    // An entry without a name shows its identifier: the lines stay one per entry.
    const std::optional<std::string> caption = PresetCaption(*FEntryReader, i);
    FList->addItem(QString::fromStdString(caption ? *caption : FEntryReader->GetEntryData(i).Identifier()));
  }
  if (FList->Count() > 0) FList->SetItemIndex(0);
  UpdateButtons();
}

void TPresetsForm::UpdateButtons() {
  const int index = FList->ItemIndex();
  const bool selected = index >= 0 && index < FList->Count();
  FMoveUpButton->setEnabled(selected && index > 0);
  FMoveDownButton->setEnabled(selected && index < FList->Count() - 1);
  FDeleteButton->setEnabled(selected);
  FRenameButton->setEnabled(selected);
  // Of a formula, coloring or transformation kind only an active layer has something to store.
  TFractalForm* form = FractalManager().FractalForm();
  TInteractiveFractal* fractal = form != nullptr ? &form->Fractal() : nullptr;
  FAddButton->setEnabled(fractal != nullptr &&
                         (FFileType == TFileTypeId::fiLayerPreset ? fractal->ActiveItem() != nullptr
                                                                   : fractal->ActiveLayer() != nullptr));
}

void TPresetsForm::AddCurrent() {
  // The enabled state stands in for the null checks: UpdateButtons enables the button only with a
  // fractal form and an active item or layer, which the code below dereferences.
  if (!FAddButton->isEnabled()) return;
  TInteractiveFractal& fractal = FractalManager().FractalForm()->Fractal();
  // Stays null unless the visitor finds a formula of this kind in the active layer. Without an
  // active layer a layer preset can still be stored, from the active item.
  TAbstractFormula* formula = nullptr;
  if (TLayer* layer = fractal.ActiveLayer()) {
    TRetrieveFormulaVisitor visitor(*layer, formula);
    FileTypeList().FileTypes(FFileType).Visit(visitor);
  }
  TParWriter writer;
  std::string name;
  if (formula != nullptr) {
    formula->SaveToParEx(writer, {TFormulaSaveOption::fsSaveCaption, TFormulaSaveOption::fsSaveRelativePaths});
    name = formula->Caption();
  } else if (FFileType == TFileTypeId::fiLayerPreset) {
    fractal.ActiveItem()->SaveToParEx(writer, {TLayerSaveOption::lsSaveRelativePaths});
    name = fractal.ActiveItem()->Caption();
  } else {
    // A layer without an active transformation has nothing to store.
    return;
  }
  writer.WriteEnd();
  AppendEntry(*FEntryReader, Utf8ToAnsi(writer.GetRawText()),
              FEntryReader->UniqueIdentifier(MakeEntryIdentifier(name)));
  // The entry was appended, so its line goes last as well. Editing starts at once on the new line,
  // and finishing it leads to RenameSelected.
  FList->addItem(QString::fromStdString(name));
  FList->SetItemIndex(FList->Count() - 1);
  UpdateButtons();
  FList->BeginEdit();
}

void TPresetsForm::DeleteSelected() {
  const int index = FList->ItemIndex();
  if (index < 0 || index >= FList->Count()) return;
  FEntryReader->DeleteEntry(index);
  delete FList->takeItem(index);
  if (FList->Count() > 0) FList->SetItemIndex(std::max(index - 1, 0));
  UpdateButtons();
}

// Example: X into A B C D at index 1 is appended first, giving A B C D X, and 5 - 1 - 1 = 3 moves
// follow. Each takes the entry at index 1 to the end: A C D X B, A D X B C, A X B C D. Index may
// be at most the count before the call, where no move is needed.
void TPresetsForm::InsertEntry(int index, const std::string& text, const std::string& identifier) {
  AppendEntry(*FEntryReader, text, identifier);
  for (int moves = FEntryReader->Count() - 1 - index; moves > 0; --moves) {
    TEntryData& entry = FEntryReader->GetEntryData(index);
    // Body and identifier are copied before the deletion, because entry refers into the reader.
    // Deleting first also frees the identifier for the entry's return.
    const std::string body = entry.Contents();
    const std::string id = entry.Identifier();
    FEntryReader->DeleteEntry(index);
    AppendEntry(*FEntryReader, body, id);
  }
}

void TPresetsForm::MoveEntry(int from, int to) {
  // Rejects out-of-range positions, so callers such as MoveSelected can pass a selection and
  // target unchecked.
  if (from < 0 || from >= FList->Count() || to < 0 || to >= FList->Count() || from == to) return;
  TEntryData& entry = FEntryReader->GetEntryData(from);
  const std::string body = entry.Contents();
  const std::string id = entry.Identifier();
  FEntryReader->DeleteEntry(from);
  // To is the final position, counted after the removal, and so works in both directions: A B C D
  // from 0 to 2 becomes B C D and then B C A D. The list line below follows the same two steps,
  // which keeps lines and entries matched.
  InsertEntry(to, body, id);
  QListWidgetItem* line = FList->takeItem(from);
  FList->insertItem(to, line);
  FList->SetItemIndex(to);
  UpdateButtons();
}

void TPresetsForm::MoveSelected(int delta) { MoveEntry(FList->ItemIndex(), FList->ItemIndex() + delta); }

void TPresetsForm::RenameSelected(const QString& s) {
  const int index = FList->ItemIndex();
  // An empty name leaves the entry as it was.
  if (index < 0 || index >= FList->Count() || s.isEmpty()) return;
  const std::string name = s.toStdString();
  // The entry's text as it stands, with only its name replaced.
  const std::string body = WithCaption(FEntryReader->GetEntryData(index).Contents(), name);
  // Deleted before the new identifier is made, so that the entry's own old identifier does not
  // count as taken when the name yields the same one.
  FEntryReader->DeleteEntry(index);
  InsertEntry(index, body, FEntryReader->UniqueIdentifier(MakeEntryIdentifier(name)));
  FList->item(index)->setText(s);
}

void TPresetsForm::Save() {
  TStream& source = FEntryReader->Stream();
  std::string bytes(static_cast<std::size_t>(source.Size()), '\0');
  // Reading must start at the first byte, wherever earlier entry operations left the stream's
  // position.
  source.Seek(0, TSeekOrigin::soBeginning);
  source.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TSafeFileStream file(FFileName, TFileMode::fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The new content takes the old file's place only here; an exception before this point leaves
  // the preset file as it was.
  file.Commit();
}

// Qt's accept and reject both end here, so this one override covers OK, Cancel and Escape.
// Cancelling skips the save, and the edits go away with the form's reader.
void TPresetsForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      Save();
    } catch (const std::exception& error) {
      // The old file stays; the dialog too, so that nothing edited is lost.
      AdvMessageDlg(error.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      // Returning without the base call is what keeps the dialog open.
      return;
    }
  }
  // The form's placement is stored after Cancel too, as the counterpart of LoadForm in the
  // constructor.
  SaveForm(*this);
  TAdvResizableDialog::done(result);
}

void EditPresets(TFileTypeId fileType) {
  TPresetsForm form(fileType, nullptr);
  form.exec();
}

}  // namespace zt
