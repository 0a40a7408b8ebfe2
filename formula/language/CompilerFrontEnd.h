#pragma once
// The compiler front end: one parsed and checked entry of a formula, coloring, transformation or class file.
// It owns everything parsing fills (statements, variables, functions, parameter declarations, the classes used,
// the settings of each settings section) and runs tokenizer, parser, settings parser and checker over the
// entry. The back end, the compiler objects and the class compiler then read it through ICompilerFrontEnd.
//
// A front end is reference counted and parsed once; several compilers of the same unchanged entry share it. Parse
// runs on the caller's thread; once it has finished the front end is only read, so any number of threads may
// read it at once.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "foundation/Interface.h"

namespace zt {

class TClassDeclaration;
class TEntryFile;
class TEntryStream;
class TFormulaSettingList;

class ICompilerFrontEnd : public ICompilerContext, public virtual IInterface {
 public:
  // The file of the parsed entry (empty for an entry that came from no file).
  virtual const std::string& FileName() const = 0;
  // The entry text as parsed, and its option text (for a class: the ancestor, "file:class" or "class").
  virtual const std::string& RawCode() const = 0;
  virtual const std::string& RawOption() const = 0;
  // The settings of the settings section Identifier (any case); nil when the entry has no such section.
  virtual TFormulaSettingList* GetSectionSettings(const std::string& identifier) = 0;
  // The class resolver while Parse runs, else nil.
  virtual TClassResolver* ActiveClassResolver() = 0;
  // Parses and checks Code, an entry of EntryFile (nil for an entry of no file: its classes come from imports
  // only). An ECompileError that stops it carries the file's name; warnings go to Listener (may be nil).
  virtual void Parse(TEntryFile* entryFile, TEntryStream& code, IParserListener* listener) = 0;

 protected:
  ~ICompilerFrontEnd() = default;
};

using TCompilerFrontEndPtr = TInterfacePtr<ICompilerFrontEnd>;

// A new, empty front end for entries of Configuration (not owned; it outlives the front end). ThisClass is the
// class being compiled, nil for a formula.
TCompilerFrontEndPtr CreateCompilerFrontEnd(TCompilerConfiguration& configuration, TClassDeclaration* thisClass);

// The names defined for conditional compilation before an entry's own $DEFINEs: "ZENTROVARIUM", then VER20,
// VER30 ... up to the program's major version.
std::vector<std::string> PredefinedDefines(std::int32_t productVersion);

}  // namespace zt
