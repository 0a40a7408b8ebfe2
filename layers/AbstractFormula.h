#pragma once
// TAbstractFormula: the common base of the compiled objects a layer holds (the fractal formula, the inside and
// outside colorings, the transformations). On top of the compiler object it adds what all kinds share: the DEFAULT
// settings (title, help, render permission, extra precision), the GLOBAL routine the engine runs once per strip,
// binding to an entry by file and entry name with the parameter reader's chance to substitute a missing one, and
// the object's section of parameter text with every parameter value, nested plug-in parameters included.
//
// Owned by its layer (transformations by their list). Edited, read, written and compiled on the user-interface
// thread only; calculation threads only call the routines it built, each with its own per-pixel record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/Compiler.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "formula/CompilerMessages.h"
#include "formula/parameters/ParamInfo.h"
#include "foundation/files/FileTypes.h"
#include "foundation/ScopeExit.h"

namespace zt {

class TClassParam;
class TFormulaSettingReader;
class TParam;
class TParamList;
class TParReader;
class TParWriter;

enum class TFormulaSaveOption : std::uint8_t {
  fsSaveCaption,          // always write the caption
  fsSaveRelativePaths,    // write file names without their folder
  fsSaveFormulaUIState,   // also write the expanded state of plug-in and heading parameters
};
using TFormulaSaveOptions = TFlagSet<TFormulaSaveOption>;

enum class TFormulaAssignContext : std::uint8_t {
  facFormulaParameters,  // the entry of a formula section, or a plug-in parameter named inside one
  facClassParameters,    // the plug-in of a "plugin" section
};

// The caption of an object without an entry.
inline constexpr const char* kNoFormulaCaption = "(None)";

// What the per-pixel sections of formulas and colorings may read.
extern const TPredefinedSet kPerPixelReadable;

// The language every kind starts from: the GLOBAL section, linked from the unnamed start section, with the
// symbols fixed for a whole image as constants. Each kind registers its own sections, then CreateDefaultSection's.
std::unique_ptr<TCompilerConfiguration> CreateBaseConfiguration();
// The DEFAULT settings section with the integer expression setting PRECISION.
std::unique_ptr<TFormulaSection> CreateDefaultSection();

// Runs Body with Field set to Value; the old value comes back afterwards, also when Body raises.
template <class T, class TBody>
void WithTemporaryValue(T& field, T value, TBody body) {
  const T saved = field;
  field = value;
  TScopeExit restore([&] { field = saved; });
  body();
}

class TAbstractFormula : public TCompiler {
 public:
  TAbstractFormula(TAnimationContainer* container, TCompilerConfiguration& configuration, TFileTypeId fileType);
  ~TAbstractFormula() override;

  // Binds this object (ClassParam nil) or one of its plug-in parameters to an entry, resolving relative file
  // names in the formula search folders. A missing entry is the reader's to replace; when it declines, or offers
  // one already tried, EAbortException "Could not find ...". An entry that does not compile is still bound and
  // reported through the reader's InvalidFormula.
  void AssignFormula(TParReader* reader, std::string fileName, std::string entry, TClassParam* classParam,
                     TFormulaAssignContext context);
  // Runs the GLOBAL routine with the calling thread's record (nothing when the entry has none).
  void ExecuteGlobalCode(PCommonFractalVars fv);
  // Takes over the layer's float configuration and location constants; a difference relinks once.
  virtual void PrepareCalculation(const TFloatConfiguration& floatConfig, TFormulaConstants& constants);

  // The object's section of parameter text (label by kind).
  void LoadFromPar(TParReader& reader) override;
  void SaveToPar(TParWriter& writer) override { SaveToParEx(writer, {}); }
  void SaveToParEx(TParWriter& writer, TFormulaSaveOptions options);
  // The "plugin" section of one plug-in parameter.
  void LoadClassFromPar(TParReader& reader, TClassParam& param);
  void SaveClassToPar(TParWriter& writer, TClassParam& param);

  // "name", or for a parameter of plug-in parameters "outer/inner/name"; empty when the parameter is not here.
  std::string GetIdFromParam(const TParam& param);
  // The inverse of GetIdFromParam; nil when a step fails. Functions are found too.
  TParam* GetParamFromId(const std::string& id);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // The entry's TITLE, or "(None)" for an empty object.
  const std::string& OriginalCaption() const { return FOriginalCaption; }
  std::int64_t DataSize() const { return FDataSize; }
  std::int32_t ExtraDecimals() const { return FExtraDecimals; }
  TFileTypeId FileType() const { return FFileType; }
  bool HasImageParams() const { return FHasImageParams; }
  const std::string& HelpFile() const { return FHelpFile; }
  const std::string& HelpTopic() const { return FHelpTopic; }
  bool HelpAvailable() const { return !FHelpFile.empty(); }
  bool RenderAllowed() const { return FRenderAllowed; }
  TRunTimeError RunTimeError() const { return FRunTimeError.load(std::memory_order_relaxed); }
  // The engine stores the run-time error of the generated code here; several strips may do so at once.
  void SetRunTimeError(TRunTimeError value) { FRunTimeError.store(value, std::memory_order_relaxed); }
  TExecutableCodeAssembler& GlobalRoutine() const { return *FGlobalAssembler; }

 protected:
  void AfterLink() override;
  void AfterParse() override;
  void ExecuteSetting(const std::string& setting, TConstant& value) override;

  // Copies the kind's own settings, held as text while a section was read, into its animated values.
  virtual void ApplyParSettings(TParReader& reader) = 0;
  // The offset in the per-pixel record of the instance-data pointer this object's code loads.
  virtual std::size_t GetDataSlot() const = 0;
  // The kind's own setting texts to their defaults, before a section is read.
  virtual void InitParSettings() = 0;
  virtual void ReadDefaultSettings(TFormulaSettingReader& reader);
  // One of the kind's own settings; names it does not know are ignored.
  virtual void ReadParSetting(TParReader& reader, const std::string& name) = 0;
  virtual void WriteParSettings(TParWriter& writer) = 0;

  // Builds one compiled section (nil: none) into Assembler: a complete routine, or the function form that the
  // native built-in routines call, which hands the formula's data register back.
  void AssembleRoutine(TExecutableCodeAssembler& assembler, TRoutineAssembler* routine, bool asFunction);
  // A new assembler for this object's float configuration.
  std::unique_ptr<TExecutableCodeAssembler> CreateAssembler();
  // The compiled section of the current link; nil when the entry has none or it holds no code.
  TRoutineAssembler* CompiledCode(const char* section);
  void SetDataSize(std::int64_t value) { FDataSize = value; }
  void SetOriginalCaption(const std::string& title);

 private:
  void AssignFormulaOnce(TParReader* reader, std::string& fileName, const std::string& entry,
                         TClassParam* classParam, TFormulaAssignContext context);
  // A "p_" or "f_" key (false for any other name) for List, or this object's own parameters; a key that names no
  // parameter or whose value does not read is reported to the reader, and reading goes on.
  bool ReadParamSetting(TParReader& reader, const std::string& name, TParamList* list);
  bool ReadParamValue(TParReader& reader, TParamList& list, const std::string& name, TParamCategory category);
  void LoadImageParam(TParReader& reader, std::string fileName, TClassParam& param);

  std::string FCaption;
  std::int64_t FDataSize = 0;
  std::int32_t FExtraDecimals = 0;
  TFileTypeId FFileType;
  std::unique_ptr<TExecutableCodeAssembler> FGlobalAssembler;
  bool FHasImageParams = false;
  std::string FHelpFile;
  std::string FHelpTopic;
  std::string FOriginalCaption;
  bool FRenderAllowed = true;
  std::atomic<TRunTimeError> FRunTimeError{TRunTimeError::reNone};
};

}  // namespace zt
