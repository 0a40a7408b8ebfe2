#pragma once
// IParserListener: what parsing a formula or a referenced class tells its caller. A parameter reader forwards
// file names to its own AdjustEntryFile, and the caller collects the warnings found in referenced classes.

#include <string>

#include "formula/language/CompilerTypes.h"
#include "formula/CompilerMessages.h"
#include "foundation/Interface.h"

namespace zt {

class IParserListener : public virtual IInterface {
 public:
  // May replace the name of a file that parsing is about to open.
  virtual void AdjustEntryFile(std::string& fileName) = 0;
  // A compile warning found while parsing a referenced class.
  virtual void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) = 0;

 protected:
  ~IParserListener() = default;
};

}  // namespace zt
