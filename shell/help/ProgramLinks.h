#pragma once
// The program's addresses on the web, opened from the Help menu, and its contact mail, shown in the About box. An
// empty address hides its item or label.

namespace zt {

inline constexpr char kProgramWebSite[] = "";
inline constexpr char kProgramEMail[] = "";
inline constexpr char kFormulaDatabase[] = "";
// Appended to the formula database's address for the formula reference.
inline constexpr char kFormulaReferencePath[] = "reference/";

}  // namespace zt
