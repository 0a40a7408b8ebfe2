#include "editor/editor/ClassSyntaxCheck.h"

#include <filesystem>

#include "editor/editor/FormEditor.h"
#include "formula/ClassDeclarations.h"
#include "formula/ClassReferences.h"
#include "formula/ClassResolver.h"
#include "formula/EntryFiles.h"
#include "formula/ErrorManager.h"
#include "formula/FileManager.h"
#include "foundation/MainThreadServices.h"
#include "shell/ExceptionReport.h"

namespace zt {
namespace {

// One reference to an entry file of the file manager, released whatever happens.
class TEntryFileReference {
 public:
  explicit TEntryFileReference(const std::string& fileName)
      : FFile(FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting)) {}
  ~TEntryFileReference() { FFile.Release(); }
  TEntryFileReference(const TEntryFileReference&) = delete;
  TEntryFileReference& operator=(const TEntryFileReference&) = delete;
  TEntryFile& File() const { return FFile; }

 private:
  TEntryFile& FFile;
};

}  // namespace

void CheckClassSyntax(TObject& sender, const std::string& fileName) {
  TErrorManager& manager = ErrorManager();
  // Detached first, so that the attaching clears the earlier messages even under the same description.
  manager.Detach(&sender);
  manager.Attach(&sender, "all classes in '" + std::filesystem::path(fileName).filename().string() + "'");
  manager.ReportStart(&sender);
  const TBusyCursor busy;
  const TEntryFileReference file(fileName);
  TMasterClassDeclarationList classes;
  // Warnings of the checked classes are the sender's; file names stay as they are.
  TClassParserListener listener(nullptr, &sender);
  TClassResolver resolver(classes, &file.File(), &listener);
  try {
    for (int index = 0; index < file.File().Count(); ++index) {
      TEntryData& entry = file.File().GetEntryData(index);
      if (entry.Kind() == TEntryKind::ekClass) resolver.LookupClass(entry.Identifier(), entry.Position(), nullptr);
    }
  } catch (const ECompileError& error) {
    // As compilations report them: the text ends with a full stop.
    manager.ReportError(&sender, error.Code(), error.Position(), std::string(error.what()) + ".",
                        FirstNonEmptyStr(error.FileName(), fileName));
    return;
  }
  manager.ReportSuccess(&sender);
}

void TEditForm::CheckClassSyntaxItemClick() {
  // A new document whose save dialog was cancelled has no file to check: the messages stay as they were.
  if (!SaveReportingErrors()) return;
  try {
    CheckClassSyntax(FCheckSender, FFileName);
  } catch (...) {
    HandleCurrentException();
  }
}

}  // namespace zt
