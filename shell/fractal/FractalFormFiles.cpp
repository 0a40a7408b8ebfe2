// TFractalForm: saving the document as a fractal file or a parameter entry, exporting its image, and the
// clipboard commands (copying parameters, formulas and the image, pasting parameters).

#include <QFileInfo>
#include <array>
#include <string_view>

#include "controls/settings/UIConfigManager.h"
#include "document/ExportSettings.h"
#include "document/FractalExporter.h"
#include "document/InteractiveFractal.h"
#include "engine/display/UpdateManager.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "shell/desktop/ClipboardBitmap.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalFileDialogs.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/export/ExportOptionsDialog.h"

namespace zt {
namespace {

constexpr char kFractalFileFilter[] = "Fractal file (*.zfr)";
constexpr char kCopyOfPrefix[] = "Copy of ";
// Parameter text longer than this is compressed when the settings ask for compression.
constexpr std::int64_t kUncompressedParameterLimit = 2048;
// The export formats the dialog offers, in the order of its filters.
constexpr std::array<const char*, 6> kExportFilters = {
    "Bitmap image (*.bmp)", "PSD image (*.psd)",   "PNG image (*.png)", "JPEG image (*.jpg *.jpeg)",
    "Targa image (*.tga)",  "TIFF image (*.tif *.tiff)",
};
// This number serves as both a filter index and a TExportFormat value. The export casts the chosen
// filter index straight to the enum, so kExportFilters has to keep the enum's order.
constexpr int kDefaultExportFilter = static_cast<int>(TExportFormat::efPNG);

// QFileInfo makes a relative name absolute against the current directory, so the result is a full
// folder path without the file's own name.
std::string FractalFormFilesFolderOf(const std::string& fileName) {
  return QFileInfo(QString::fromStdString(fileName)).absolutePath().toStdString();
}

// Without a configuration manager the answer is false, and parameters are then written as plain
// text.
bool CompressParameters() { return UIConfigManager() != nullptr && UIConfigManager()->Fractal().CompressParameters(); }

TEntrySaveCompression Compression(bool compress) {
  return compress ? TEntrySaveCompression::ecCompressed : TEntrySaveCompression::ecUncompressed;
}

// The document's parameter text, written out.
void WriteParameters(TInteractiveFractal& fractal, TParWriter& writer, TFractalSaveOptions options) {
  // The writer learns whether the document is animating before the document writes itself through
  // it, so the flag is in place for the whole text.
  writer.SetAnimating(fractal.AnimationController().Animating());
  fractal.SaveToParEx(writer, options);
}

// The writer's text as an entry's body (stored bytes).
void WriteEntryBody(const TParWriter& writer, TMemoryStream& stream) {
  // The size is taken from the converted bytes, because a UTF-8 character of several bytes can
  // become a single ANSI byte. Writing leaves the stream at its end, so it is rewound for the
  // reader that takes the entry from it.
  const std::string body = Utf8ToAnsi(writer.GetRawText());
  stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
  stream.SetPosition(0);
}

// A reference of the file manager, given back on every path.
class TEntryFileReference {
 public:
  explicit TEntryFileReference(const std::string& fileName)
      : FFile(FileManager().OpenEntryFile(fileName, TEntryFileMode::efCanCreate)) {}
  ~TEntryFileReference() { FFile.Release(); }
  // Copying is ruled out because each copy's destructor would release the same reference again.
  TEntryFileReference(const TEntryFileReference&) = delete;
  TEntryFileReference& operator=(const TEntryFileReference&) = delete;
  TEntryFile& File() const { return FFile; }

 private:
  TEntryFile& FFile;
};

}  // namespace

// ---- fractal files ----

bool TFractalForm::SaveDocument(TSaveToFileOptions options) {
  const bool asCopy = (options & static_cast<int>(TSaveToFileOption::sfSaveAsCopy)) != 0;
  const bool prompt = (options & static_cast<int>(TSaveToFileOption::sfPromptForName)) != 0;
  bool result = true;
  // A copy asks for a name even when the document has one. A plain save of a named document skips
  // this block and goes straight to the write at the end.
  if (FFileName.empty() || prompt || asCopy) {
    TSaveDialogRequest request;
    request.Title = kSaveFractalTitle;
    request.Filters = {kFractalFileFilter};
    request.DefaultSuffixes = {QString::fromStdString(std::string(kFractalFileExtension.substr(1)))};
    TFolderConfiguration* folders = UIConfigManager() != nullptr ? &UIConfigManager()->Folder() : nullptr;
    if (folders != nullptr) request.Folder = folders->Folders(TFolderType::foFractal);
    // Only the caption has its invalid characters replaced, the prefix being a fixed text. A
    // caption "Spiral" is offered as "Copy of Spiral" for a copy and as "Spiral" otherwise.
    request.FileName = (asCopy ? kCopyOfPrefix : "") + ReplaceInvalidFileNameChars(FFractal->Caption());
    const std::optional<TSaveDialogAnswer> answer = RunSaveDialog(this, request);
    // Cancelling the dialog makes the result false, which skips the renaming here and the write
    // below, so the document keeps its old name.
    result = answer.has_value();
    if (result) {
      const std::string name = WithExtension(answer->FileName, {kFractalFileExtension});
      // A copy is written at once and leaves the window's file name, parameter entry and history
      // as they were; the document still belongs to its earlier file.
      if (asCopy) {
        FFractal->SaveCopyToFile(name);
      } else {
        if (folders != nullptr && folders->RememberFractalFolder())
          folders->SetFolders(TFolderType::foFractal, FractalFormFilesFolderOf(name));
        // The name is stored before the write, which takes it from FFileName. The parameter entry
        // is cleared with it because a document comes from a file or from an entry, not both;
        // SaveParametersItemClick does the reverse.
        FFileName = name;
        SetParameterEntry(std::string(), std::string());
        if (IFileHistory* history = Registered<IFileHistory>())
          history->NotifySave(*this, name, std::string(), std::string());
      }
    }
  }
  if (result && !asCopy) FFractal->SaveToFile(FFileName);
  return result;
}

// ---- parameter entries ----

void TFractalForm::SaveParametersItemClick() {
  // These locals fill the dialog with the current values and take its answers by reference. Until
  // the dialog is confirmed the document and the window stay untouched.
  std::string fileName = FParameterFileName;
  std::string entry = FParameterEntry;
  std::string title = FFractal->Caption();
  bool saveFormulas = false;
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr || !dialogs->BrowseSaveParameters(fileName, entry, title, saveFormulas)) return;
  SetParameterEntry(fileName, entry);
  FFileName.clear();
  TParWriter writer;
  // The caption changes before the document is written, so the writer gets it under its new title.
  FFractal->SetCaption(title);
  WriteParameters(*FFractal, writer,
                  {TFractalSaveOption::fsSavingToFile, TFractalSaveOption::fsSaveRelativePaths});
  const TEntryFileReference file(fileName);
  // With compression enabled, a text of length 3000 is compressed and one of exactly 2048 is not,
  // unless formulas go along, in which case the length does not matter. With the setting off
  // nothing is compressed.
  const TEntrySaveCompression compression =
      Compression(CompressParameters() && (writer.Length() > kUncompressedParameterLimit || saveFormulas));
  TMemoryStream body;
  WriteEntryBody(writer, body);
  // The older entries of the title (and of the identifier, which would stay first and shadow the new one) go in
  // the same safe save.
  file.File().SaveEntryReplacing(body, entry, "", compression, TEntryKind::ekEntry, title);
  // The formulas go into the same entry file, after the parameter entry and while the file
  // reference is still held.
  if (saveFormulas) FFractal->SaveFormulas(file.File(), compression);
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifySave(*this, fileName, entry, title);
}

// ---- export ----

void TFractalForm::ExportImageItemClick() {
  TGeneralUIConfiguration* general = UIConfigManager() != nullptr ? &UIConfigManager()->General() : nullptr;
  TFolderConfiguration* folders = UIConfigManager() != nullptr ? &UIConfigManager()->Folder() : nullptr;
  TSaveDialogRequest request;
  request.Title = kExportImageTitle;
  for (const char* filter : kExportFilters) request.Filters << filter;
  // The suffix list runs parallel to the filters, one for each in the same order. mid(1) drops the
  // first character of the extension.
  for (std::size_t format = 0; format < kExportFilters.size(); ++format)
    request.DefaultSuffixes.push_back(QString(ExportFormatExtensions[format][0]).mid(1));
  // The setting may name a format the dialog does not offer (movies): PNG then.
  const int stored = general != nullptr ? general->ExportFormat() : kDefaultExportFilter;
  // Stored values 0 to 5 select their own filter, while 6 or more falls back to the PNG one.
  request.FilterIndex = stored < static_cast<int>(kExportFilters.size()) ? stored : kDefaultExportFilter;
  if (folders != nullptr) request.Folder = folders->Folders(TFolderType::foExport);
  request.FileName = ReplaceInvalidFileNameChars(FFractal->Caption());
  const std::optional<TSaveDialogAnswer> answer = RunSaveDialog(this, request);
  if (!answer) return;
  const int format = answer->FilterIndex;
  // Format and folder are remembered as soon as the file dialog is confirmed. Cancelling the
  // options dialog later stops the export but keeps both settings.
  if (general != nullptr) general->SetExportFormat(static_cast<std::uint8_t>(format));
  if (folders != nullptr && folders->RememberExportFolder())
    folders->SetFolders(TFolderType::foExport, FractalFormFilesFolderOf(answer->FileName));
  const auto& extensions = ExportFormatExtensions[static_cast<std::size_t>(format)];
  const std::string name = WithExtension(answer->FileName, {extensions[0], extensions[1]});
  // A format without options exports with the dialog's stored settings, unseen.
  TExportForm options(this);
  const TExportOptions formatOptions = ExportFormatOptions[static_cast<std::size_t>(format)];
  if (!formatOptions.Empty()) {
    options.SetOptions(formatOptions);
    // Leaving here comes before the exporter exists, so a cancelled options dialog exports
    // nothing.
    if (options.ShowModal() != QDialog::Accepted) return;
  }
  TFractalExporter exporter(*FFractal, name, static_cast<TExportFormat>(format));
  exporter.Execute(options.Settings());
}

// ---- clipboard ----

void TFractalForm::CopyParameters() {
  TParWriter writer;
  // The text is written without fsSavingToFile, which only the save into an entry file passes.
  WriteParameters(*FFractal, writer, {TFractalSaveOption::fsSaveRelativePaths});
  const TEntrySaveCompression compression =
      Compression(CompressParameters() && writer.Length() > kUncompressedParameterLimit);
  ClipboardManager().SetContents(writer.GetAsText(MakeEntryIdentifier(FFractal->Caption()), compression),
                                 TClipboardFormat::cfFractal);
}

void TFractalForm::CopyFormulasItemClick() {
  TParWriter writer;
  WriteParameters(*FFractal, writer, {TFractalSaveOption::fsSaveRelativePaths});
  // The length limit is not applied here, just as SaveParametersItemClick ignores it when formulas
  // are saved along.
  const TEntrySaveCompression compression = Compression(CompressParameters());
  // The collection is built in memory like an entry file: first the parameter entry, then the
  // formulas it is saved with. The clipboard gets the whole of it as one text.
  TEntryWriter collection;
  TMemoryStream body;
  WriteEntryBody(writer, body);
  collection.SaveEntry(body, MakeEntryIdentifier(FFractal->Caption()), "", compression, TEntryKind::ekEntry);
  FFractal->SaveFormulas(collection, compression);
  ClipboardManager().SetContents(collection.GetAsText(), TClipboardFormat::cfFractal);
}

void TFractalForm::CopyImageToClipboard() {
  // An image still being calculated is not copied, and the clipboard keeps what it held.
  if (!FFractal->Finished()) return;
  TUpdateManager& display = FFractal->UpdateManager();
  const std::string bitmap =
      MakePackedBitmap(display.Width(), display.Height(), static_cast<double>(FFractal->Resolution().Float()),
                       [&display](std::int32_t row, std::uint8_t* line) {
                         display.GetImageLine(row, line, TMergeBackgroundMode::mbWhite);
                       });
  SetClipboardBitmap(bitmap);
}

void TFractalForm::PasteItemClick() {
  // A clipboard without text fails here, before the window forgets its document's origin.
  const std::string text = ClipboardManager().Contents();
  // The history hears of the closing while the window still has its old file name and parameter
  // entry; they are cleared right after.
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyClose(*this);
  FFileName.clear();
  SetParameterEntry(std::string(), std::string());
  TInteractiveFractal& fractal = *FFractal;
  fractal.SetRecordChanges(false);
  {
    // Recording is switched on again when the block is left, also when loading throws; otherwise
    // later edits would go unrecorded.
    TScopeExit recording([&] { fractal.SetRecordChanges(true); });
    fractal.BeginUpdate();
    LoadParameterSource(
        *this, [&] { return TParEntrySource::CreateFromClipboard(text); }, kPasteUndo, kPastingParametersProgress,
        fractal.AnimationController().Animating());
  }
  // The caption is read after loading, so the history gets the title the document has once the
  // paste is done.
  if (IFileHistory* history = Registered<IFileHistory>()) {
    history->NotifyOpenNew();
    history->SetTitle(fractal.Caption());
    history->SetForm(*this);
  }
}

}  // namespace zt
