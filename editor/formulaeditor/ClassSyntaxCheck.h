#pragma once
// The class check of a plug-in library (File > Check Class Syntax in the formula editor): every class entry of a
// saved file is parsed and checked, with the classes it uses (from the same file or from class files in the formula
// search paths), by the class resolver that compilations use. The messages go to the program's error manager for
// Sender under the description "all classes in '<file>'", so the Compiler Messages window lists them: the warnings
// and success, or the first compile error, which ends the check (the later classes are not checked). The error
// names the file it stands in, which may be another library.
//
// Main thread only.

#include <string>

namespace zt {

class TObject;

// Errors while opening or reading the file are raised; the file's reference is released in every case.
void CheckClassSyntax(TObject& sender, const std::string& fileName);

}  // namespace zt
