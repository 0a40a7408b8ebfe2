// The merge of the selected layers' transformation lists into the Mapping list's rows, against an independent
// Python model (tools/tests/data/transform_merge_model.py) and on the cases a user meets.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/layer/TransformRows.h"
#include "tools/tests/support/ModelQueries.h"

namespace zt {
namespace {

// A transformation as the merge sees it: the entry it names, its selection, and where it sits.
struct TItem {
  std::string Name;
  bool Sel = false;
  int Layer = 0;
  int Index = 0;

  bool IsEqual(const TItem& other) const {
    if (Name.size() != other.Name.size()) return false;
    for (std::size_t i = 0; i < Name.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(Name[i])) != std::tolower(static_cast<unsigned char>(other.Name[i])))
        return false;
    }
    return true;
  }
  bool Selected() const { return Sel; }
  void SetSelected(bool value) { Sel = value; }
};

// The layers of a case in the model's notation ("A* b | a"), merged; the answer in the model's notation.
std::string Merge(const std::string& query) {
  std::vector<std::vector<std::unique_ptr<TItem>>> layers(1);
  std::istringstream words(query);
  for (std::string word; words >> word;) {
    if (word == "|") {
      layers.emplace_back();
      continue;
    }
    const bool selected = word.back() == '*';
    if (selected) word.pop_back();
    auto& layer = layers.back();
    layer.push_back(std::make_unique<TItem>(
        TItem{word, selected, static_cast<int>(layers.size()) - 1, static_cast<int>(layer.size())}));
  }
  const auto refs = [](const std::vector<std::unique_ptr<TItem>>& layer) {
    std::vector<TItem*> list;
    for (const auto& item : layer) list.push_back(item.get());
    return list;
  };
  std::vector<TItem*> formulas;
  int stride = 0;
  LoadFirstTransformList(formulas, stride, refs(layers[0]));
  for (std::size_t l = 1; l < layers.size(); ++l) MergeTransformList(formulas, stride, refs(layers[l]));

  std::string answer = std::to_string(stride) + " ; ";
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    answer += (i > 0 ? " " : "") + std::to_string(formulas[i]->Layer) + ":" + std::to_string(formulas[i]->Index);
  }
  answer += " ;";
  for (const auto& layer : layers) {
    answer += " ";
    if (layer.empty()) answer += "-";
    for (const auto& item : layer) answer += item->Sel ? "1" : "0";
  }
  return answer;
}

TEST(TransformRows, TheCasesAUserMeets) {
  struct TCase {
    const char* Layers;
    const char* Rows;
  };
  const TCase cases[] = {
      // One layer: its own list.
      {"A* B C*", "1 ; 0:0 0:1 0:2 ; 101"},
      // A, B, C with A, C: rows A and C, B of the first layer deselected.
      {"A* B* C* | A C", "2 ; 0:0 1:0 0:2 1:1 ; 101 11"},
      // A, B with B, A: one row B (found looking back), A deselected in both layers.
      {"A* B* | B* A*", "2 ; 0:1 1:0 ; 01 10"},
      // Reversed lists keep only the middle one.
      {"A* B* C* D* E* | E* D* C* B* A*", "2 ; 0:2 1:2 ; 00100 00100"},
      // Nothing shared: no rows, nothing selected.
      {"A* B* | C* D*", "2 ;  ; 00 00"},
      // File and entry names are compared without regard to case; a row takes the active layer's selection.
      {"a* B | A C* b*", "2 ; 0:0 1:0 0:1 1:2 ; 10 100"},
      // Three layers, one without transformations.
      {"A* B* | A B | ", "3 ;  ; 00 00 -"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Merge(c.Layers), c.Rows) << c.Layers;
}

TEST(TransformRows, RandomListsOfOneToFourLayersMergeAsTheModelSays) {
  std::mt19937 random(82);
  const std::vector<std::string> names{"A", "B", "C", "D", "E", "a", "c"};
  std::vector<std::string> queries;
  for (int n = 0; n < 400; ++n) {
    const int layers = 1 + static_cast<int>(random() % 4);
    std::string query;
    for (int l = 0; l < layers; ++l) {
      if (l > 0) query += " |";
      const int count = static_cast<int>(random() % 7);
      for (int i = 0; i < count; ++i) {
        query += " " + names[random() % names.size()] + (random() % 3 != 0 ? "*" : "");
      }
    }
    queries.push_back(query);
  }
  const std::vector<std::string> answers = test::AskPythonModel(ZT_TEST_DATA "/transform_merge_model.py", queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(Merge(queries[i]), answers[i]) << queries[i];
}

}  // namespace
}  // namespace zt
