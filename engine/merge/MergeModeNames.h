#pragma once
// The names of the merge modes that the tool windows offer in their merge-mode lists.

#include <string>

namespace zt {

// Comma text of the modes a layer offers (mmNormal .. mmBlue) in TMergeMode order; names with a blank are quoted.
const std::string& MergeModeDisplayNames();
// The same for a group: "Pass Through" first, then the layer's names.
const std::string& GroupMergeModeNames();

}  // namespace zt
