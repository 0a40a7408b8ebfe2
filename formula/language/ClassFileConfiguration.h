#pragma once
// The language of class entries: three code sections that set the visibility of what they declare (statements
// before the first label are public) and a "DEFAULT" section of plain settings naming the class's title and
// help. The configuration is built once, on first use, and shared read-only by every class compilation.

#include <string>

#include "formula/language/CompilerConfiguration.h"

namespace zt {

class TFormulaSettingList;

TCompilerConfiguration& ClassFileConfiguration();

// What the "DEFAULT" section of a class entry says about the class.
struct TClassDefaults {
  std::string Caption;
  std::string HelpFile;
  std::string HelpTopic;
};

// Reads Settings (nil when the entry has no "DEFAULT" section): "TITLE" (default Identifier), "RATING" (an
// identifier, read and dropped), "HELPFILE" and "HELPTOPIC". Any other setting, or one of another form, raises
// ECompileError ceInvalidSetting.
TClassDefaults ReadClassDefaults(TFormulaSettingList* settings, const std::string& identifier);

}  // namespace zt
