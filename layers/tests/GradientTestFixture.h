#pragma once
// What the gradient tests share: a gradient whose undo and redraw reports are recorded as short texts ("add
// <description>", "update <description>", "redraw", "begin-preview"), and node sets made in one update.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layers/Gradient.h"
#include "values/Animation.h"

namespace zt {

class GradientTest : public ::testing::Test {
 protected:
  GradientTest() : FRoot(DummyAnimationController()), FGradient(&FRoot) {
    FGradient.OnUpdate = [this](TGradient*, TGradientUpdateAction action, const std::string& description) {
      static const char* const kNames[] = {"begin-preview", "redraw", "add", "update"};
      FCalls.push_back(std::string(kNames[static_cast<int>(action)]) +
                       (description.empty() ? std::string() : " " + description));
    };
  }

  // Replaces the colour nodes by (virtual position, colour) pairs and the opacity nodes by (position, opacity).
  void SetNodes(const std::vector<std::pair<int, TRGBAColor>>& colors, const std::vector<std::pair<int, int>>& opacities) {
    FGradient.BeginUpdate();
    FGradient.Color().Clear();
    for (const auto& [position, color] : colors)
      FGradient.Color().GetItem(FGradient.Color().Insert(position)).Color().SetValue(color);
    if (!FGradient.Linked()) {
      FGradient.Opacity().Clear();
      for (const auto& [position, opacity] : opacities)
        FGradient.Opacity().GetItem(FGradient.Opacity().Insert(position)).Opacity().SetValue(opacity);
    }
    FGradient.EndUpdate("");
  }

  TRGBAColor Entry(int e) const { return FGradient.Table()[e]; }

  std::vector<std::string> TakeCalls() { return std::exchange(FCalls, {}); }

  TAnimationContainer FRoot;
  TGradient FGradient;
  std::vector<std::string> FCalls;
};

constexpr TRGBAColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 255}; }

}  // namespace zt
