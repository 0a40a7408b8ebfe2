#pragma once
// Ratings as the browser shows them: the marks drawn over recommended and not recommended items, and the order of
// the rating groups.

#include "formula/entries/FormulaRatings.h"

namespace zt {

// 0 (recommended), 1 (not recommended), or -1: no mark for average and unrated.
int RatingOverlay(TFormulaRating rating);
// The group of a mark when grouping by rating: 0 recommended, 1 none, 2 not recommended.
int RatingRank(int overlay);
// Whether items of a kind carry ratings: transformations, formulas, colorings and plug-in libraries.
bool IsRatedKind(const TFileType* kind);

}  // namespace zt
