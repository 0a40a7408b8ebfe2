#pragma once
// TCompiler: the one way the program compiles an entry of a formula, coloring or transformation file. It binds
// itself to one entry, runs the front end and the back end, owns the entry's parameter values, location constants
// and float configuration, and batches the many small changes of an interactive program (a parameter edited, the
// precision switched, another entry chosen) into at most one compile, relink or recalculation, announced through
// its events. The formula, coloring and transformation objects derive from it and assemble their routines from
// the back end's sections in AfterLink.
//
// A compiler is used by one thread at a time and raises its events on that thread. Compilers of the same
// unchanged entry share one parsed front end, found through a locked list of the compilers that parsed their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompilerBackEnd.h"
#include "compiler/FormulaConstants.h"
#include "compiler/LinkContext.h"
#include "formula/parameters/AnimationPersistentContainer.h"
#include "formula/language/CompilerFrontEnd.h"
#include "formula/language/Expressions.h"
#include "formula/entries/FileStamp.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/ParserListener.h"
#include "formula/parameters/Params.h"

namespace zt {

class TEmbeddedEntryWriter;
class TEntryFile;
class TParReader;

// Installs what the compiler needs of the program's start-up: the back end's linker of built-in classes, the class
// compiler that links class entries, and the Image class with its importers. Start-up calls it once; every compiler
// makes sure of it too, so further calls do nothing.
void InitializeCompiler();

// Pending updates; a later state includes the earlier ones.
enum TCompilerUpdateState : std::uint8_t { cuIdle, cuChanging, cuRecalculating, cuLinking, cuCompiling };

using TCompilerEvent = std::function<void(TObject* sender)>;
using TRecalculateEvent = std::function<void(TObject* sender, const std::string& description)>;

class TCompiler : public TAnimationPersistentContainer, public ISettingExpressionContext, public IParserListener {
 public:
  // Configuration: the language of this kind of entry (not owned; shared by all compilers of the kind).
  TCompiler(TAnimationContainer* container, TCompilerConfiguration& configuration);
  ~TCompiler() override;

  // Binds the compiler to an entry and compiles it at once (nothing when the same unchanged entry compiled
  // without errors). EEntryError "Could not open ..." when the file has no such entry; nothing changes then.
  // ParReader, when given, adjusts the class file names the entry reads from parameter text.
  void Assign(const std::string& newFileName, const std::string& newEntry, TParReader* parReader = nullptr);
  // Assign, with the error manager attached to this compiler (the entry shown in the editor).
  void AttachAndAssign(const std::string& newFileName, const std::string& newEntry);
  void BeginUpdate();
  // Ends a batch; the outermost end performs what was requested. A description replaces the pending one.
  void EndUpdate(const std::string& description = {});
  // The same file and entry, ignoring case.
  bool IsEqual(const TCompiler& other) const;
  // Requests the empty compile, which leaves the compiler without an entry.
  void LoadDefault();
  // Recompile the same entry from disk, keeping the parameter values; Reload also re-reads changed classes and
  // reports to the error manager.
  void Reload();
  void ReloadSilently();
  // Every parameter of the list (nil: this compiler's) to its default, in one relink "Reset Parameters".
  void ResetParameters(TParamList* paramsToReset = nullptr);
  // The entry and every entry it depends on.
  void SaveDependentEntries(TEmbeddedEntryWriter& writer);

  void RequestChange();
  void RequestRecalculate(const std::string& description);
  void RequestRelink(const std::string& description);
  void RequestCompile(const std::string& description);

  TFormulaConstants& Constants() { return *FConstants; }
  bool ContainsErrors() const { return FContainsErrors; }
  // The entry file, the files of the classes it uses and the files its parameters depend on, sorted.
  const std::vector<std::string>& DependentFiles();
  TFloatConfiguration& FloatConfig() { return *FFloatConfig; }
  const std::string& Entry() const { return FEntry; }
  const std::string& ErrorFileName() const { return FErrorFileName; }
  TCodePosition ErrorPosition() const { return FErrorPosition; }
  const std::string& FileName() const { return FFileName; }
  bool None() const { return FNone; }
  TParamList& Params() { return *FParams; }
  std::string RawCode() const;
  std::string RawOption() const;
  TCompilerBackEnd& BackEnd() { return *FBackEnd; }
  ICompilerFrontEnd* FrontEnd() const { return FFrontEnd.get(); }

  TCompilerEvent OnChange;
  TCompilerEvent OnEndCompile;
  TRecalculateEvent OnRecalculate;
  TCompilerEvent OnStartCompile;

  // ISettingExpressionContext. ExecuteSetting is also the third hook: a setting executed at link time.
  TParamList* GetSettingParams() override { return FParams.get(); }
  void ExecuteSetting(const std::string& setting, TConstant& value) override;

  // IParserListener (not counted: the compiler is owned).
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string& fileName) override;
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override;

 protected:
  // After every link, also an empty one: derived objects assemble their routines here.
  virtual void AfterLink() {}
  // After the entry was parsed, a shared front end taken over or an empty one installed.
  virtual void AfterParse() {}
  // The compile keeps the parameter values of the entry compiled before (a reload).
  bool KeepingParams() const { return FKeepParams; }
  // A kind that gives an empty compiler content of its own (a native formula) makes it count as bound; its next
  // link then links the empty front end with the parameters the kind put into the list.
  void SetNone(bool value) { FNone = value; }
  // Runs Change, which replaces what running code reads (the parameter list, the data size), as part of a relink:
  // the owner hears of the compile before Change, so that it stops the code first, and of its end once the relink
  // that ends the batch is done.
  void ReplaceForRelink(const std::function<void()>& change);

 private:
  void PerformUpdate();
  void Compile();
  // Parses the bound entry into a new front end; on failure the compiler is left with an empty link.
  void ParseEntry();
  void Relink();
  // A link that failed: the error is recorded and reported, and the compiler is left with empty routines.
  void ReportLinkError(ECompileError& error);
  void RecordError(ECompileError& error);
  void LinkEmpty();
  TCompilerFrontEndPtr FindSharedFrontEnd();
  std::unique_ptr<TParamList> NewParamList();
  void RaiseState(TCompilerUpdateState state);

  // Declared first, so destroyed last: the parameters and the back end refer into the parsed entry.
  TCompilerFrontEndPtr FFrontEnd;
  std::unique_ptr<TFloatConfiguration> FFloatConfig;
  std::unique_ptr<TFormulaConstants> FConstants;
  std::unique_ptr<TLinkContext> FLinkContext;
  std::unique_ptr<TCompilerBackEnd> FBackEnd;
  std::int32_t FCompiling = 0;
  TCompilerConfiguration& FConfiguration;
  bool FContainsErrors = false;
  TFileStamp FCurFileAge;
  std::unique_ptr<std::vector<std::string>> FDependentFiles;
  std::string FEntry;
  std::string FErrorFileName;
  TCodePosition FErrorPosition{};
  std::string FFileName;
  bool FKeepParams = false;
  // The errors are those of a link, not of the parse.
  bool FLinkFailed = false;
  bool FLoadingDefault = false;
  std::unique_ptr<TParamList> FParams;
  TParReader* FParseParReader = nullptr;
  // The file Assign has just opened and checked, held while it compiles: the parse reads its entry from there.
  TEntryFile* FAssignedFile = nullptr;
  std::string FUpdateDescription;
  TCompilerUpdateState FUpdateState = cuIdle;
  std::int32_t FUpdating = 0;
  // ReplaceForRelink announced the compile early: the next compile or relink ends that announcement too.
  bool FAnnouncedEarly = false;
  bool FNone = false;
};

}  // namespace zt
