#pragma once
// The editor's own pictures, drawn at twice their size for sharp high-DPI screens: the icons of the kinds of entry
// files (parameters, gradients, transformations, formulas, colorings, plug-in libraries: a page in the kind's
// colour with its initial) and of a text without a kind (a plain page), and the tool bar's Find Formulas picture
// (its other commands show the main form's pictures).
// Main thread only.

#include <QIcon>

#include "foundation/files/FileTypes.h"

namespace zt {

inline constexpr int kKindIconSize = 16;

// The icon of a kind (its most generic kind counts); the plain-text page for nullptr or any other kind.
QIcon DrawKindIcon(const TFileType* kind);

QIcon DrawFindIcon();

}  // namespace zt
