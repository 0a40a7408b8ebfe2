#include "layers/AbstractFormula.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/runtime/ImageClass.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/ClassReferences.h"
#include "formula/language/Constants.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "formula/language/FormulaSettings.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/Params.h"
#include "foundation/AbortException.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/FolderTree.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

// Before the reader's answer and once after it (see AssignFormula).
constexpr int kMaxSearchesOfOneEntry = 2;

const std::vector<std::string>& FormulaSearchPaths() {
  static const std::vector<std::string> none;
  return ConfigManager() ? ConfigManager()->Folder().FormulaSearchPaths() : none;
}

std::string ImageFolder() {
  return ConfigManager() ? ConfigManager()->Folder().Folders(TFolderType::foImage) : std::string();
}

// A relative picture name is looked for in the image folder's tree (nowhere when there is none); an absolute one
// stays as it is. Empty when not found.
std::string ImagePath(const std::string& fileName) {
  if (!IsRelativeEntryPath(fileName)) return fileName;
  const std::string folder = ImageFolder();
  if (folder.empty()) return {};
  std::string relative = fileName;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return FindFileInTree(folder, relative);
}

bool HasImageParam(TParamList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    auto* param = dynamic_cast<TClassParam*>(&list.GetParam(i));
    if (param && (IsImageClassParam(*param) || HasImageParam(param->Params()))) return true;
  }
  return false;
}

}  // namespace

const TPredefinedSet kPerPixelReadable{prePixel, preRandom, prePi, preE, preMaxIter, preScreenMax, preScreenPixel,
                                       preWhiteSq, preWidth, preHeight, preX, preY, preCenter, preMagn, preAngle,
                                       preStretch, preSkew, preZ, preRandomRange, preCalculationPurpose};

std::unique_ptr<TCompilerConfiguration> CreateBaseConfiguration() {
  auto configuration = std::make_unique<TCompilerConfiguration>();
  auto global = std::make_unique<TFormulaSection>("GLOBAL", stGlobalCode);
  global->RegisterPredefinedReadable({prePi, preE, preMaxIter, preScreenMax, preWidth, preHeight, preCenter, preMagn,
                                      preAngle, preStretch, preSkew, preRandomRange, preCalculationPurpose});
  configuration->RegisterSection(std::move(global));
  configuration->RegisterPredefinedConstants({preMaxIter, preScreenMax, preWidth, preHeight, preCenter, preMagn,
                                              preAngle, preStretch, preSkew, preCalculationPurpose});
  return configuration;
}

std::unique_ptr<TFormulaSection> CreateDefaultSection() {
  auto settings = std::make_unique<TFormulaSection>("DEFAULT", stParamSettings);
  settings->RegisterExpressionSetting("PRECISION", tyInt);
  return settings;
}

TAbstractFormula::TAbstractFormula(TAnimationContainer* container, TCompilerConfiguration& configuration,
                                   TFileTypeId fileType)
    : TCompiler(container, configuration), FFileType(fileType), FGlobalAssembler(CreateAssembler()) {}

TAbstractFormula::~TAbstractFormula() = default;

std::unique_ptr<TExecutableCodeAssembler> TAbstractFormula::CreateAssembler() {
  // Relinked with every parameter change: a rewritable block is written again without changing its protection.
  return ExecutableCodeAssemblerClass().CreateRewritable(FloatConfig());
}

TRoutineAssembler* TAbstractFormula::CompiledCode(const char* section) {
  TRoutineAssembler* routine = BackEnd().GetCompiledSection(section);
  return routine && routine->RoutineSize() > 0 ? routine : nullptr;
}

// ---- compiling ----

void TAbstractFormula::AfterParse() {
  TFormulaSettingReader reader(FrontEnd()->GetSectionSettings("DEFAULT"));
  ReadDefaultSettings(reader);
  reader.VerifyProcessed();
}

void TAbstractFormula::ReadDefaultSettings(TFormulaSettingReader& reader) {
  FExtraDecimals = 0;
  if (None()) {
    SetOriginalCaption(kNoFormulaCaption);
  } else {
    SetOriginalCaption(reader.ReadString("TITLE", Entry()));
  }
  FHelpFile = reader.ReadString("HELPFILE", {});
  FHelpTopic = reader.ReadString("HELPTOPIC", {});
  FRenderAllowed = reader.ReadBool("RENDER", true);
  // Ratings are the ratings service's; the setting is only accepted here.
  reader.ReadIdentifier("RATING", {});
}

void TAbstractFormula::ExecuteSetting(const std::string& setting, TConstant& value) {
  if (setting == "PRECISION" && value.Specifier() == tyInt) {
    FExtraDecimals = std::max(static_cast<TIntConstant&>(value).Value(), 0);
  }
}

void TAbstractFormula::AfterLink() {
  AssembleRoutine(*FGlobalAssembler, BackEnd().GetCompiledSection("GLOBAL"), false);
  // Instance data over the limit has no layout: the object has no data and reports the error instead.
  TStorageAllocator& allocator = BackEnd().InstanceAllocator();
  const bool exceeded = allocator.IsStorageExceeded();
  FDataSize = exceeded ? 0 : allocator.TotalSize();
  FHasImageParams = HasImageParam(Params());
  SetRunTimeError(exceeded ? TRunTimeError::reStorageExceeded : TRunTimeError::reNone);
}

void TAbstractFormula::AssembleRoutine(TExecutableCodeAssembler& assembler, TRoutineAssembler* routine,
                                       bool asFunction) {
  assembler.Reset();
  if (!routine) return;
  const auto slot = static_cast<std::int32_t>(GetDataSlot());
  if (asFunction) {
    assembler.AddFunctionProlog(nullptr, routine->NonVolatileRegs(), routine->StackSize());
    assembler.AddLoadDataCode(slot);
    assembler.AddRoutine(routine);
    // The native caller goes on with the formula's instance data.
    assembler.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
    assembler.AddFunctionEpilog(nullptr);
  } else {
    assembler.AddStartCode(routine->NonVolatileRegs(), routine->StackSize());
    assembler.AddLoadDataCode(slot);
    assembler.AddRoutine(routine);
    assembler.AddEndCode();
    assembler.AddReturn();
  }
  assembler.FinishRoutine();
}

void TAbstractFormula::ExecuteGlobalCode(PCommonFractalVars fv) { FGlobalAssembler->Call(fv); }

void TAbstractFormula::PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants) {
  TUpdateBracket bracket(*this);
  FloatConfig().Assign(floatConfig);
  Constants().Assign(constants);
}

// ---- captions ----

void TAbstractFormula::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  RequestChange();
}

void TAbstractFormula::SetOriginalCaption(const std::string& title) {
  if (title == FOriginalCaption && title == FCaption) return;
  FOriginalCaption = title;
  FCaption = title;
  RequestChange();
}

// ---- binding to entries ----

void TAbstractFormula::AssignFormula(TParReader* reader, std::string fileName, std::string entry,
                                     TClassParam* classParam, TFormulaAssignContext context) {
  if (reader) reader->AdjustEntryFile(fileName);
  const bool isClass = classParam != nullptr;
  const TFileTypeId fileType = isClass ? TFileTypeId::fiClass : FFileType;
  const std::string ancestor = isClass ? classParam->ClassInfo().Inheritance() : std::string();
  // A reader may answer with the very names it was asked about once it installed the entry there (an embedded
  // entry of a file named by its full path), so each pair is searched at most twice; a reader that keeps
  // offering what was already tried would otherwise make this ask for ever.
  std::map<std::pair<std::string, std::string>, int> searches;
  bool rereadChangedFile = false;
  for (;;) {
    ++searches[{fileName, entry}];
    std::string resolved = fileName;
    try {
      AssignFormulaOnce(reader, resolved, entry, classParam, context);
      return;
    } catch (const EEntryChangedError&) {
      // The file changed under the read: reading it again finds the entry if it is still there.
      if (!rereadChangedFile) {
        rereadChangedFile = true;
        continue;
      }
    } catch (const EEntryError&) {
    }
    const std::string description =
        DescribeEntry(fileName, entry, isClass ? TEntryKind::ekClass : TEntryKind::ekEntry, isClass);
    if (!reader || !reader->GetValidEntry(fileName, entry, fileType, ancestor) ||
        searches[{fileName, entry}] >= kMaxSearchesOfOneEntry) {
      throw EAbortException("Could not find " + description);
    }
  }
}

void TAbstractFormula::AssignFormulaOnce(TParReader* reader, std::string& fileName, const std::string& entry,
                                         TClassParam* classParam, TFormulaAssignContext context) {
  FileManager().SearchEntry(FormulaSearchPaths(), fileName, entry,
                            classParam ? TEntryKind::ekClass : TEntryKind::ekEntry);
  if (!classParam) {
    Assign(fileName, entry, reader);
    if (ContainsErrors() && reader) reader->InvalidFormula(fileName, entry);
    return;
  }
  if (classParam->Value().IsMatch(fileName, entry)) return;
  TClassParserListener listener(reader, this);
  try {
    classParam->SetValue(CreateClassParamReference(fileName, entry, &listener));
  } catch (const EClassIncompatibleError&) {
    if (context == TFormulaAssignContext::facClassParameters) throw;
    if (reader) reader->InvalidFormula(fileName, entry);
  } catch (const ECompileError&) {
    if (reader) reader->InvalidFormula(fileName, entry);
  }
}

void TAbstractFormula::LoadImageParam(TParReader& reader, std::string fileName, TClassParam& param) {
  if (fileName.empty()) {
    param.LoadDefault();
    return;
  }
  reader.AdjustEntryFile(fileName);
  std::set<std::string> tried;
  for (;;) {
    tried.insert(fileName);
    const std::string path = ImagePath(fileName);
    if (!path.empty()) {
      try {
        param.SetValue(CreateImageReference(path));
        return;
      } catch (const std::exception&) {
        // A file that is no readable picture is replaced like a missing one.
      }
    }
    // A picture is no entry of any kind: no entry name, and the file type is left to the reader.
    std::string noEntry;
    if (!reader.GetValidEntry(fileName, noEntry, TFileTypeId::fiFractal, {}) || tried.count(fileName) != 0) {
      throw EAbortException("Could not find " + fileName);
    }
  }
}

}  // namespace zt
