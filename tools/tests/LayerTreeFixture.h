#pragma once
// A document whose layer tree a short notation writes, with the lines of the Layers list over it, for the tests of
// the list and of moving layers: "A M~ G( B ) H-( C )" is layer A with its mask M, the expanded group G holding B
// and the collapsed group H holding C; a "*" after a name selects the item.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "document/tests/support/TestFractal.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "foundation/ProgramVersion.h"
#include "tools/fractal/LayerRows.h"

namespace zt::test {

// Whether the I-th name of Text carries a "*".
inline bool TreeSelected(const std::string& text, int index) {
  std::istringstream words(text);
  int i = 0;
  for (std::string word; words >> word;)
    if (word != ")" && i++ == index) return word.find('*') != std::string::npos;
  return false;
}

// The tree of List in the notation, without the selection.
inline std::string TreeText(const TLayerItemList& list) {
  std::string text;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TLayerItem& item = list.GetItem(i);
    if (!text.empty()) text += ' ';
    text += item.Caption();
    if (item.Mask() != TLayerMask::lmNormal) text += '~';
    if (TLayerGroup* group = item.AsGroup()) {
      text += group->Expanded() ? "( " : "-( ";
      const std::string inner = TreeText(group->Items());
      text += inner + (inner.empty() ? ")" : " )");
    }
  }
  return text;
}

// Replaces Fractal's tree by the one Text writes (in one update bracket), selecting the starred items.
inline void WriteTree(TCustomFractal& f, const std::string& text);

class LayerTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    FFractal = CreateFractal<testing::TRecordingCustomFractal>(TCalculationPurpose::cpNormal);
    FFractal->Resize(8, 6);
  }
  void TearDown() override { FFractal.reset(); }

  // Replaces the document's tree by the one Text writes, and builds the lines.
  void Tree(const std::string& text) {
    WriteTree(*FFractal, text);
    FFractal->TakeHistory();
    Rows();
  }
  void Rows() { FRows.Build(FFractal.get(), 12); }
  // The tree in the notation, without the selection.
  std::string Text() const { return TreeText(FFractal->Items()); }
  static std::string Text(const TLayerItemList& list) { return TreeText(list); }
  int Line(const std::string& caption) const {
    for (int line = 0; line < FRows.Count(); ++line)
      if (FRows.Row(line).Item->Caption() == caption) return line;
    ADD_FAILURE() << "no line " << caption;
    return -1;
  }

  std::unique_ptr<testing::TRecordingCustomFractal> FFractal;
  TLayerRows FRows;
};

inline void WriteTree(TCustomFractal& f, const std::string& text) {
  f.BeginUpdate();
  std::vector<TLayerItemList*> lists{&f.Items()};
  const std::int32_t old = f.Items().Count();
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    if (word == ")") {
      lists.pop_back();
      continue;
    }
    if (word.find('*') != std::string::npos) word.erase(word.find('*'), 1);
    std::unique_ptr<TLayerItem> owned;
    TLayerGroup* group = nullptr;
    if (word.back() == '(') {
      auto g = f.NewGroup();
      group = g.get();
      group->SetExpanded(word.find("-(") == std::string::npos);
      word.erase(word.find_first_of("-("));
      owned = std::move(g);
    } else {
      owned = f.NewLayer();
    }
    TLayerItem& item = *owned;
    const bool mask = word.back() == '~';
    if (mask) word.pop_back();
    item.SetCaption(word);
    lists.back()->Add(std::move(owned));
    if (mask) item.AsLayer()->SetMask(TLayerMask::lmMask);
    item.EndUpdate();
    if (group != nullptr) lists.push_back(&group->Items());
  }
  for (std::int32_t i = 0; i < old; ++i) f.Items().Delete(0);
  for (std::int32_t i = 0; i < f.All().Count(); ++i) f.All().GetItem(i).SetSelected(TreeSelected(text, i));
  f.EndUpdate();
}

}  // namespace zt::test
