#pragma once
// The program's addresses on the web, opened from the Help menu. An empty address hides its item.

namespace zt {

inline constexpr char kProgramWebSite[] = "";
inline constexpr char kFormulaDatabase[] = "";
// Appended to the formula database's address for the formula reference.
inline constexpr char kFormulaReferencePath[] = "reference/";

}  // namespace zt
