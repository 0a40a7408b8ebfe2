#pragma once
// The rows of the Mapping tab's transformation list when several layers are selected: only the transformations
// that all of them have in the same order, one row per such transformation, each row holding that transformation
// of every merged layer.
//
// Row R of a merged list occupies the entries R * Stride ... R * Stride + Stride - 1; entry R * Stride + L is the
// transformation of the L-th merged layer (layer 0 is the active layer). Every entry of a row names the same file
// and entry as the others, compared without regard to case. Transformations that take part in no row are
// deselected, so that commands on "the selected transformations" of a layer never touch them.
//
// T needs IsEqual(const T&) (same file and entry), Selected() and SetSelected(bool): TTransform in the window,
// a plain record in the tests.

#include <cstddef>
#include <vector>

namespace zt {

class TTransform;
// Transformation references in merged order; owns nothing.
using TTransformRefList = std::vector<TTransform*>;

// The first layer: every transformation of List in order, stride 1.
template <class T>
void LoadFirstTransformList(std::vector<T*>& formulas, int& stride, const std::vector<T*>& list) {
  formulas = list;
  stride = 1;
}

// Merges one more layer's transformation list into the rows and grows the stride by one.
template <class T>
void MergeTransformList(std::vector<T*>& formulas, int& stride, const std::vector<T*>& list) {
  const auto size = [&formulas] { return static_cast<int>(formulas.size()); };
  const auto deselect = [](T* item) { item->SetSelected(false); };
  const int count = static_cast<int>(list.size());
  int pos = 0;   // the start of the current row
  int next = 0;  // the first index of List not used yet
  for (int j = 0; j < count; ++j) {
    // Search forward, at most J + 1 rows.
    int p = pos;
    int row = -1, k = -1;
    for (int looked = 0; p < size() && looked < j + 1; ++looked, p += stride) {
      if (formulas[static_cast<std::size_t>(p)]->IsEqual(*list[static_cast<std::size_t>(j)])) {
        row = p;
        k = j;
        break;
      }
    }
    // Else look back in List for the row the search stopped at.
    if (row < 0 && p < size()) {
      for (int back = next; back <= j; ++back) {
        if (formulas[static_cast<std::size_t>(p)]->IsEqual(*list[static_cast<std::size_t>(back)])) {
          row = p;
          k = back;
          break;
        }
      }
    }
    if (row < 0) continue;
    // The rows skipped over leave the list.
    for (int i = row - 1; i >= pos; --i) {
      deselect(formulas[static_cast<std::size_t>(i)]);
      formulas.erase(formulas.begin() + i);
    }
    T* matched = list[static_cast<std::size_t>(k)];
    matched->SetSelected(formulas[static_cast<std::size_t>(pos)]->Selected());
    formulas.insert(formulas.begin() + pos + stride, matched);
    pos += stride + 1;
    for (int i = next; i < k; ++i) deselect(list[static_cast<std::size_t>(i)]);
    next = k + 1;
  }
  // Rows no further layer matched, and what is left of List.
  for (int i = size() - 1; i >= pos; --i) deselect(formulas[static_cast<std::size_t>(i)]);
  formulas.resize(static_cast<std::size_t>(pos));
  for (int i = next; i < count; ++i) deselect(list[static_cast<std::size_t>(i)]);
  ++stride;
}

}  // namespace zt
