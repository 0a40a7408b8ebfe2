#include "compiler/Compiler.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "compiler/ClassBackEnd.h"
#include "compiler/runtime/ImageClass.h"
#include "compiler/SystemLinkContext.h"
#include "formula/language/ClassCache.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/EntryStream.h"
#include "formula/entries/EntryWriter.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "formula/parameters/ParReader.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

// The compilers whose front end they parsed themselves, for sharing it.
struct TCompilerList {
  std::mutex Lock;
  std::vector<TCompiler*> Items;

  void Add(TCompiler* compiler) {
    std::lock_guard<std::mutex> lock(Lock);
    if (std::find(Items.begin(), Items.end(), compiler) == Items.end()) Items.push_back(compiler);
  }
  void Remove(TCompiler* compiler) {
    std::lock_guard<std::mutex> lock(Lock);
    Items.erase(std::remove(Items.begin(), Items.end(), compiler), Items.end());
  }
};

TCompilerList& CompilerList() {
  static TCompilerList list;
  return list;
}

std::string DescribeFormulaEntry(const std::string& fileName, const std::string& entry) {
  return DescribeEntry(fileName, entry, TEntryKind::ekEntry, false);
}

}  // namespace

void InitializeCompiler() {
  InstallSystemClassLinker();
  InstallClassCompiler();
  InitializeImageClass();
}

TCompiler::TCompiler(TAnimationContainer* container, TCompilerConfiguration& configuration)
    : TAnimationPersistentContainer(container),
      FFrontEnd(CreateCompilerFrontEnd(configuration, nullptr)),
      FFloatConfig(std::make_unique<TFloatConfiguration>()),
      FConstants(std::make_unique<TFormulaConstants>()),
      FConfiguration(configuration),
      FParams(NewParamList()) {
  InitializeCompiler();
  FFloatConfig->SetOnChange([this](TObject*) { RequestRelink({}); });
  FConstants->SetOnChange([this](TObject*) { RequestRelink({}); });
  FLinkContext = std::make_unique<TLinkContext>(*FFloatConfig, *FConstants, configuration.ColoringFormulaType());
  FBackEnd = std::make_unique<TCompilerBackEnd>(*FLinkContext, this);
}

TCompiler::~TCompiler() {
  CompilerList().Remove(this);
  ErrorManager().Detach(this);
  FDependentFiles.reset();
  FParams.reset();
  FBackEnd.reset();
  FLinkContext.reset();
}

std::unique_ptr<TParamList> TCompiler::NewParamList() {
  auto params = std::make_unique<TParamList>(this);
  params->SetOnChange([this](TParamList*, const std::string& description) {
    if (FCompiling == 0) RequestRelink(description);
  });
  return params;
}

// ---- requests and batches ----

void TCompiler::RaiseState(TCompilerUpdateState state) {
  if (FUpdateState < state) FUpdateState = state;
  if (FUpdating == 0) PerformUpdate();
}

void TCompiler::RequestChange() { RaiseState(cuChanging); }

void TCompiler::RequestRecalculate(const std::string& description) {
  if (FUpdateState < cuRecalculating) FUpdateDescription = description;
  RaiseState(cuRecalculating);
}

void TCompiler::RequestRelink(const std::string& description) {
  if (FUpdateState < cuLinking) FUpdateDescription = description;
  RaiseState(cuLinking);
}

void TCompiler::RequestCompile(const std::string& description) {
  FLoadingDefault = false;
  FUpdateDescription = description;
  RaiseState(cuCompiling);
}

void TCompiler::LoadDefault() {
  if (FNone) return;
  FLoadingDefault = true;
  RaiseState(cuCompiling);
}

void TCompiler::BeginUpdate() { ++FUpdating; }

void TCompiler::EndUpdate(const std::string& description) {
  --FUpdating;
  if (!description.empty()) FUpdateDescription = description;
  if (FUpdating <= 0) {
    FUpdating = 0;
    PerformUpdate();
  }
}

void TCompiler::PerformUpdate() {
  // Reset before acting, so that a request from an event handler starts a cycle of its own.
  const TCompilerUpdateState state = FUpdateState;
  const std::string description = FUpdateDescription;
  FUpdateState = cuIdle;
  FUpdateDescription.clear();
  switch (state) {
    case cuIdle: break;
    case cuChanging:
      if (OnChange) OnChange(this);
      break;
    case cuRecalculating:
      if (OnRecalculate) OnRecalculate(this, description);
      break;
    case cuLinking:
    case cuCompiling:
      if (OnStartCompile) OnStartCompile(this);
      if (state == cuLinking) {
        Relink();
      } else {
        Compile();
      }
      if (FUpdating > 0) {
        // A hook opened a batch: its end relinks.
        RequestRelink(description);
      } else if (OnRecalculate) {
        OnRecalculate(this, description);
      }
      if (OnEndCompile) OnEndCompile(this);
      if (std::exchange(FAnnouncedEarly, false) && OnEndCompile) OnEndCompile(this);
      break;
  }
}

void TCompiler::ReplaceForRelink(const std::function<void()>& change) {
  TUpdateBracket bracket(*this);
  // Requested first, so that the batch's end relinks (and ends the announcement) even when Change throws.
  RequestRelink({});
  if (!FAnnouncedEarly && OnStartCompile) {
    FAnnouncedEarly = true;
    OnStartCompile(this);
  }
  change();
}

// ---- binding and compiling ----

void TCompiler::Assign(const std::string& newFileName, const std::string& newEntry, TParReader* parReader) {
  const TFileStamp age = GetFileStamp(newFileName);
  if (newFileName == FFileName && newEntry == FEntry && !FContainsErrors && FCurFileAge == age &&
      age.ModificationTime != -1 && !FFrontEnd->ClassList().HasFileChanged()) {
    return;
  }
  TEntryFile& file = FileManager().OpenEntryFile(newFileName, TEntryFileMode::efOpenExisting, age);
  TScopeExit release([&] { file.Release(); });
  if (file.FindEntry(newEntry, TEntryKind::ekEntry) < 0) {
    throw EEntryError("Could not open " + DescribeFormulaEntry(newFileName, newEntry));
  }
  // Other compilers read the binding of those in the shared list: leave it before the binding changes.
  CompilerList().Remove(this);
  FFileName = newFileName;
  FEntry = newEntry;
  FCurFileAge = age;
  FParseParReader = parReader;
  FAssignedFile = &file;
  TScopeExit forgetParReader([this] {
    FParseParReader = nullptr;
    FAssignedFile = nullptr;
  });
  RequestCompile("Select Formula");
  // Compiles at once even inside a batch; outside one there is nothing left to do.
  PerformUpdate();
}

void TCompiler::AttachAndAssign(const std::string& newFileName, const std::string& newEntry) {
  ErrorManager().Attach(this, DescribeFormulaEntry(newFileName, newEntry));
  Assign(newFileName, newEntry, nullptr);
}

void TCompiler::Compile() {
  CompilerList().Remove(this);
  FContainsErrors = false;
  FLinkFailed = false;
  FErrorPosition = {};
  FDependentFiles.reset();
  // Parameter values set while compiling make no keys and no undo steps.
  IAnimationController* controller = Controller();
  controller->SuspendRecording();
  controller->SuspendKeyChanges();
  // The old values refer to the declarations of the old front end: both are kept until the end.
  TCompilerFrontEndPtr oldFrontEnd = FFrontEnd;
  std::unique_ptr<TParamList> oldParams = std::move(FParams);
  FParams = NewParamList();
  ++FCompiling;
  TScopeExit finish([&] {
    --FCompiling;
    FKeepParams = false;
    oldParams.reset();
    oldFrontEnd.reset();
    controller->ResumeKeyChanges();
    controller->ResumeRecording();
  });
  if (FLoadingDefault) {
    FNone = true;
    FFileName.clear();
    FEntry.clear();
    LinkEmpty();
    FLoadingDefault = false;
    return;
  }
  FNone = false;
  FFrontEnd.reset();
  // The compiler the error manager is attached to always parses anew, so that its messages are reported.
  if (ErrorManager().AttachedSender() != this) FFrontEnd = FindSharedFrontEnd();
  ErrorManager().ReportStart(this);
  try {
    if (FFrontEnd) {
      AfterParse();
    } else {
      ParseEntry();
      CompilerList().Add(this);
    }
    TScopeExit relink([this] {
      if (FUpdating == 0) Relink();
    });
    FParams->AddParams(FFrontEnd->GetParams());
    if (FKeepParams) FParams->AssignValues(*oldParams, {poAssignKeys}, this);
    ErrorManager().ReportSuccess(this);
  } catch (ECompileError& error) {
    RecordError(error);
  }
}

void TCompiler::ParseEntry() {
  // Whatever stops the parse leaves the compiler with an empty link, and the next Assign of the entry parses
  // again (a file that changed under the read is read anew).
  TScopeExit linkEmpty([this] {
    FCurFileAge = TFileStamp{};
    LinkEmpty();
  });
  FFrontEnd = CreateCompilerFrontEnd(FConfiguration, nullptr);
  TEntryFile* entryFile = FAssignedFile;
  std::unique_ptr<TEntryStream> stream =
      entryFile ? FileManager().OpenEntryStream(*entryFile, FFileName, FEntry, TEntryKind::ekEntry)
                : FileManager().OpenEntryStream(FFileName, FEntry, entryFile, TEntryKind::ekEntry);
  {
    TScopeExit release([&] {
      stream.reset();
      entryFile->Release();
    });
    FFrontEnd->Parse(entryFile, *stream, this);
  }
  AfterParse();
  linkEmpty.Release();
}

void TCompiler::Relink() {
  // An entry that did not parse has nothing to link; one whose last link failed is linked again.
  if (FContainsErrors && !FLinkFailed) return;
  ++FCompiling;
  TScopeExit finish([this] { --FCompiling; });
  // A link can fail where the compile's linked: a literal beyond the new precision's range, a parameter value that
  // does not convert. Like a compile error, that leaves the errors and empty routines, until a later link succeeds.
  try {
    if (FNone) {
      FBackEnd->Link(nullptr, nullptr, nullptr, {});
    } else {
      FBackEnd->Link(FFrontEnd.get(), FParams.get(), nullptr, {});
    }
    if (FLinkFailed) {
      FLinkFailed = false;
      FContainsErrors = false;
      FErrorFileName.clear();
      FErrorPosition = {};
    }
  } catch (ECompileError& error) {
    ReportLinkError(error);
  } catch (const EConvertError& error) {
    ECompileError converted(TCompileError::ceInvalidParameter, {}, error.what());
    ReportLinkError(converted);
  }
  AfterLink();
}

void TCompiler::ReportLinkError(ECompileError& error) {
  RecordError(error);
  FLinkFailed = true;
  FBackEnd->Link(nullptr, nullptr, nullptr, {});
}

void TCompiler::RecordError(ECompileError& error) {
  error.SupplyFileName(FFileName);
  FContainsErrors = true;
  FErrorFileName = error.FileName();
  FErrorPosition = error.Position();
  ErrorManager().ReportError(this, error.Code(), error.Position(), std::string(error.what()) + ".", error.FileName());
}

void TCompiler::LinkEmpty() {
  FFrontEnd = CreateCompilerFrontEnd(FConfiguration, nullptr);
  AfterParse();
  FBackEnd->Link(nullptr, nullptr, nullptr, {});
  AfterLink();
}

TCompilerFrontEndPtr TCompiler::FindSharedFrontEnd() {
  TCompilerList& list = CompilerList();
  std::lock_guard<std::mutex> lock(list.Lock);
  for (TCompiler* other : list.Items) {
    if (other->FFileName == FFileName && other->FEntry == FEntry && other->FCurFileAge == FCurFileAge &&
        !other->FFrontEnd->ClassList().HasFileChanged()) {
      return other->FFrontEnd;
    }
  }
  return nullptr;
}

void TCompiler::Reload() {
  ClassCompilerCache().BeginReload(FFrontEnd->ClassList(), FParams.get());
  TScopeExit endReload([] { ClassCompilerCache().EndReload(); });
  ErrorManager().Attach(this, DescribeFormulaEntry(FFileName, FEntry));
  ReloadSilently();
}

void TCompiler::ReloadSilently() {
  if (FNone) return;
  // The stamp of a missing file never counts as unchanged, so Assign compiles again.
  CompilerList().Remove(this);
  FCurFileAge = TFileStamp{};
  FKeepParams = true;
  Assign(FFileName, FEntry, nullptr);
}

void TCompiler::ResetParameters(TParamList* paramsToReset) {
  TParamList& params = paramsToReset ? *paramsToReset : *FParams;
  TUpdateBracket bracket(*this, "Reset Parameters");
  for (int i = 0; i < params.Count(); ++i) params.GetParam(i).LoadDefault();
}

// ---- what the compiled entry depends on ----

const std::vector<std::string>& TCompiler::DependentFiles() {
  if (!FDependentFiles) {
    std::vector<std::string> files;
    if (!FFileName.empty()) files.push_back(FFileName);
    TClassDeclarationList& classes = FFrontEnd->ClassList();
    // Built-in classes have no file.
    for (int i = 0; i < classes.Count(); ++i) {
      if (!classes.GetClass(i).IsSystemClass()) files.push_back(classes.GetClass(i).FileName());
    }
    FParams->SaveDependentFileNames(files);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    FDependentFiles = std::make_unique<std::vector<std::string>>(std::move(files));
  }
  return *FDependentFiles;
}

void TCompiler::SaveDependentEntries(TEmbeddedEntryWriter& writer) {
  writer.WriteEntry(FFileName, FEntry, FFrontEnd->RawCode(), FFrontEnd->RawOption(), TEntryKind::ekEntry);
  TClassDeclarationList& classes = FFrontEnd->ClassList();
  for (int i = 0; i < classes.Count(); ++i) classes.GetClass(i).WriteEmbeddedEntry(writer);
  FParams->SaveDependentEntries(writer);
}

bool TCompiler::IsEqual(const TCompiler& other) const {
  return SameTextAscii(FFileName, other.FFileName) && SameTextAscii(FEntry, other.FEntry);
}

std::string TCompiler::RawCode() const { return FFrontEnd ? FFrontEnd->RawCode() : std::string(); }
std::string TCompiler::RawOption() const { return FFrontEnd ? FFrontEnd->RawOption() : std::string(); }

// ---- what the front and back end ask ----

void TCompiler::ExecuteSetting(const std::string&, TConstant&) {}

void TCompiler::AdjustEntryFile(std::string& fileName) {
  if (FParseParReader) FParseParReader->AdjustEntryFile(fileName);
}

void TCompiler::ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) {
  ErrorManager().ReportWarning(this, code, position, fileName.empty() ? FFileName : fileName);
}

}  // namespace zt
