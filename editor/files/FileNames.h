#pragma once
// How the editor and browser compare file names. Linux file names are case-sensitive: two names are the same file
// when they are equal once made absolute with links resolved and "." and ".." gone (the parts that do not exist
// yet are taken as written). Entry names still compare without regard to ASCII case.

#include <string>

namespace zt {

bool SameFileName(const std::string& a, const std::string& b);

}  // namespace zt
