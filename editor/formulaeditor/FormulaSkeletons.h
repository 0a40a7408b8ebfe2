#pragma once
// The skeletons of new entries that Insert > New Formula adds to the end of an editor's document: the header, the
// sections the document's kind of entry uses (each explained by comment lines that a user may leave out), the
// title line of the default section and the closing brace. Transformation and coloring documents get their own
// skeletons; every other kind gets the fractal formula's.
//
// Plain functions over UTF-8 text with CR LF line breaks; safe on any thread.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/FileTypes.h"

namespace zt {

struct TNewEntrySettings {
  std::string Title;
  // The header's option (a symmetry, or a coloring's usage); empty for none.
  std::string Setting;
  bool InsertComments = true;
  bool InsertGlobalSection = true;
};

// One CR LF, then every line of the skeleton followed by CR LF.
std::string FormulaSkeleton(TFileTypeId kind, std::string_view identifier, const TNewEntrySettings& settings);

// The identifier the title gives, followed by 1, 2, ... when an entry of Text (CR LF or LF lines) already has it.
std::string NewEntryIdentifier(std::string_view title, const std::string& text);

// Where a skeleton goes into a document of Lines: after the last line holding more than blanks and control
// characters, the first line when no later line does (the first line itself is not looked at).
struct TSkeletonPlace {
  int Line;
  // Below a line of text an empty line comes first.
  bool EmptyLineFirst;
};
TSkeletonPlace SkeletonPlace(const std::vector<std::string>& lines);

}  // namespace zt
