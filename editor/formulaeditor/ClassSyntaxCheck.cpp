#include "editor/formulaeditor/ClassSyntaxCheck.h"

#include <filesystem>

#include "editor/formulaeditor/FormEditor.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/ClassReferences.h"
#include "formula/language/ClassResolver.h"
#include "formula/entries/EntryFiles.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/ScopeExit.h"
#include "shell/ExceptionReport.h"

namespace zt {
namespace {

// Looks up every class entry of File in file order: true when all were correct, else the first error is reported.
bool CheckClasses(TObject& sender, TEntryFile& file, const std::string& fileName) {
  TMasterClassDeclarationList classes;
  // Warnings of the checked classes are the sender's; file names stay as they are.
  TClassParserListener listener(nullptr, &sender);
  TClassResolver resolver(classes, &file, &listener);
  try {
    for (int index = 0; index < file.Count(); ++index) {
      TEntryData& entry = file.GetEntryData(index);
      if (entry.Kind() == TEntryKind::ekClass) resolver.LookupClass(entry.Identifier(), entry.Position(), nullptr);
    }
  } catch (const ECompileError& error) {
    // As compilations report them: the text ends with a full stop.
    ErrorManager().ReportError(&sender, error.Code(), error.Position(), std::string(error.what()) + ".",
                               FirstNonEmptyStr(error.FileName(), fileName));
    return false;
  }
  return true;
}

}  // namespace

void CheckClassSyntax(TObject& sender, const std::string& fileName) {
  TErrorManager& manager = ErrorManager();
  // Detached first, so that the attaching clears the earlier messages even under the same description.
  manager.Detach(&sender);
  manager.Attach(&sender, "all classes in '" + std::filesystem::path(fileName).filename().string() + "'");
  manager.ReportStart(&sender);
  const TBusyCursor busy;
  TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
  bool correct = false;
  {
    TScopeExit release([&] { file.Release(); });
    correct = CheckClasses(sender, file, fileName);
  }
  if (correct) manager.ReportSuccess(&sender);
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
