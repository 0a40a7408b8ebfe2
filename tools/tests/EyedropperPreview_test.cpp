// The eyedropper preview's layer: the copy of the active layer the Fractal Mode window calculates, and the picked
// value substituted into it wherever the original holds the target (every part of a layer, a key as target), but
// not through transformations or class parameters whose counts differ.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/Eyedropper.h"
#include "document/Fractal.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "formula/parameters/Params.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalOpeners.h"
#include "shell/tests/ShellFixture.h"
#include "tools/modes/EyedropperPreview.h"
#include "tools/tests/support/ToolTestDocument.h"

namespace zt {
namespace {

// Where a value lies in a layer.
using TValueOf = std::function<IInterface&(TLayer& layer)>;

IInterface& ParamOf(TAbstractFormula& formula, const std::string& id) {
  TParam* param = formula.GetParamFromId(id);
  if (param == nullptr || param->ValueInterface() == nullptr) throw std::invalid_argument("no parameter " + id);
  return *param->ValueInterface();
}

// A value as text: "re/im" for a complex number; a real number with 12 digits, as an animated value that moves its
// keys to reach a value may miss it in the last of its digits.
std::string Text(IInterface& value) {
  if (auto* complex = dynamic_cast<IComplexValue*>(&value)) return complex->RealValue() + "/" + complex->ImagValue();
  if (auto* real = dynamic_cast<IFloatValue*>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.12Lg", real->Float());
    return text;
  }
  return std::to_string(dynamic_cast<IOrdinalValue&>(value).Value());
}

// The eyedropper picks Target and tracks "3/-0.25" (3 for a float or an integer).
void PickAndTrack(IInterface& target) {
  if (auto* complex = dynamic_cast<IComplexValue*>(&target))
    Eyedropper().StartEyedropper([](TEyedropAction, TComplexValue*) {}, complex);
  else if (auto* real = dynamic_cast<IFloatValue*>(&target))
    Eyedropper().StartEyedropper([](TEyedropAction, TFloatValue*) {}, real);
  else
    Eyedropper().StartEyedropper([](TEyedropAction, std::int32_t) {}, &dynamic_cast<IOrdinalValue&>(target));
  TComplexValue tracked;
  tracked.SetValue("3", "-0.25");
  Eyedropper().Process(tracked, TEyedropProcessAction::epTrack);
}

std::string Tracked(IInterface& target) { return dynamic_cast<IComplexValue*>(&target) ? "3/-0.25" : "3"; }

struct TPlace {
  const char* Name;
  TValueOf Of;
};

// One value of each part of a layer, of each kind.
const std::vector<TPlace>& Places() {
  static const std::vector<TPlace> places = {
      {"formula twist", [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "twist"); }},
      {"formula bailout", [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "bailout"); }},
      {"formula count", [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "count"); }},
      {"shape radius", [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "shape/radius"); }},
      {"second transformation's offset",
       [](TLayer& l) -> IInterface& { return ParamOf(l.Mapping().Transforms().GetTransform(1), "offset"); }},
      {"first transformation's factor",
       [](TLayer& l) -> IInterface& { return ParamOf(l.Mapping().Transforms().GetTransform(0), "factor"); }},
      {"inside density parameter", [](TLayer& l) -> IInterface& { return ParamOf(l.Inside(), "density"); }},
      {"outside density parameter", [](TLayer& l) -> IInterface& { return ParamOf(l.Outside(), "density"); }},
      {"outside density", [](TLayer& l) -> IInterface& { return l.Outside().Density(); }},
      {"inside offset", [](TLayer& l) -> IInterface& { return l.Inside().Offset(); }},
      {"maximum iterations", [](TLayer& l) -> IInterface& { return l.Formula().MaxIter(); }},
      {"centre", [](TLayer& l) -> IInterface& { return l.Mapping().Center(); }},
      {"magnification", [](TLayer& l) -> IInterface& { return l.Mapping().Magnification(); }},
      {"angle", [](TLayer& l) -> IInterface& { return l.Mapping().Angle(); }},
  };
  return places;
}

class EyedropperPreview : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The entries the document embeds are installed here.
    const std::filesystem::path formulas = std::filesystem::path(FFolders.Path()) / "documents" / "formulas";
    std::filesystem::create_directories(formulas);
    UIConfigManager()->Folder().SetFolders(TFolderType::foFormula, formulas.string());
    UIConfigManager()->Fractal().SetUseParameterSize(true);
    FForm = OpenParameters(std::string(ZT_TEST_DATA) + "/Substitution.zpr", "Picking");
    ASSERT_NE(FForm, nullptr);
    ASSERT_EQ(FForm->Fractal().All().Count(), 2);
  }
  void TearDown() override {
    Eyedropper().Abort();
    FPreview.reset();
    ShellFixture::TearDown();
  }

  TLayer& Layer(int index) const { return test::LayerAt(FForm->Fractal(), index); }
  // The preview document of Layer as the Fractal Mode window makes it.
  TLayer& Preview(TLayer& layer) {
    FPreview = CreateFractal<TFractal>(TCalculationPurpose::cpLivePreview);
    FPreview->BeginUpdate();
    PrepareEyedropperLayer(*FPreview, FForm->Fractal(), layer);
    FPreview->EndUpdate();
    return *FPreview->All().GetLayer(0);
  }

  TFractalForm* FForm = nullptr;
  std::unique_ptr<TFractal> FPreview;
};

TEST_F(EyedropperPreview, ThePickedValueReachesItsCopyInEveryPartOfTheLayerAndNothingElse) {
  TLayer& source = Layer(0);
  for (const TPlace& picked : Places()) {
    SCOPED_TRACE(picked.Name);
    TLayer& preview = Preview(source);
    std::vector<std::string> before;
    for (const TPlace& place : Places()) before.push_back(Text(place.Of(preview)));
    PickAndTrack(picked.Of(source));
    SubstitutePickedValue(preview, source);
    for (std::size_t i = 0; i < Places().size(); ++i) {
      const TPlace& place = Places()[i];
      if (&place == &picked)
        EXPECT_EQ(Text(place.Of(preview)), Tracked(picked.Of(source)));
      else
        EXPECT_EQ(Text(place.Of(preview)), before[i]) << place.Name;
    }
    // The original keeps its value.
    EXPECT_NE(Text(picked.Of(source)), Tracked(picked.Of(source)));
    Eyedropper().Abort();
  }
}

TEST_F(EyedropperPreview, TransformationsAndClassParametersOfAnotherCountKeepTheirValues) {
  // "Unlike" has one transformation against the source's two, and a shape class of two parameters against one.
  TLayer& source = Layer(0);
  TLayer& preview = Preview(Layer(1));
  const auto factor = [](TLayer& l) -> IInterface& {
    return ParamOf(l.Mapping().Transforms().GetTransform(0), "factor");
  };
  const auto radius = [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "shape/radius"); };
  const auto twist = [](TLayer& l) -> IInterface& { return ParamOf(l.Formula(), "twist"); };
  const auto density = [](TLayer& l) -> IInterface& { return ParamOf(l.Outside(), "density"); };
  const auto centre = [](TLayer& l) -> IInterface& { return l.Mapping().Center(); };
  for (const auto& [of, reached] : std::vector<std::pair<TValueOf, bool>>{
           {factor, false}, {radius, false}, {twist, true}, {density, true}, {centre, true}}) {
    const std::string old = Text(of(preview));
    PickAndTrack(of(source));
    SubstitutePickedValue(preview, source);
    EXPECT_EQ(Text(of(preview)), reached ? Tracked(of(source)) : old);
    Eyedropper().Abort();
  }
}

TEST_F(EyedropperPreview, AKeyAsTargetReachesTheValueThatHoldsIt) {
  TLayer& source = Layer(0);
  TLayer& preview = Preview(source);
  auto& bailout = dynamic_cast<IAnimatedObject&>(ParamOf(source.Formula(), "bailout"));
  ASSERT_EQ(bailout.KeyCount(), 2);
  PickAndTrack(dynamic_cast<IFloatValue&>(*bailout.Key(1)));
  SubstitutePickedValue(preview, source);
  IInterface& copy = ParamOf(preview.Formula(), "bailout");
  EXPECT_EQ(Text(copy), "3");
  // The animated copy moves its keys to give 3 at this frame (in decimal steps that may take a second tick to
  // settle); then the preview's ticks leave it, so that its calculation does not start over and over again.
  SubstitutePickedValue(preview, source);
  const std::string settled = dynamic_cast<IFloatValue&>(copy).Value();
  SubstitutePickedValue(preview, source);
  EXPECT_EQ(dynamic_cast<IFloatValue&>(copy).Value(), settled);
  // Without a pick nothing changes.
  Eyedropper().Abort();
  auto& twist = dynamic_cast<IComplexValue&>(ParamOf(preview.Formula(), "twist"));
  twist.SetValue("2", "2");
  SubstitutePickedValue(preview, source);
  EXPECT_EQ(Text(twist), "2/2");
}

TEST_F(EyedropperPreview, TheCopyIsOpaqueAMaskBecomesAPlainLayerAndTheFramesAreTheDocuments) {
  // "Unlike" is a mask at 60 % opacity, its gradient's opacity 128 at the start.
  ASSERT_EQ(Layer(1).Mask(), TLayerMask::lmMask);
  ASSERT_TRUE(Layer(1).Gradient().Transparent());
  TLayer& preview = Preview(Layer(1));
  EXPECT_EQ(preview.Mask(), TLayerMask::lmNormal);
  EXPECT_EQ(preview.Opacity().Value(), 100);
  // The opacity shows as grey colours.
  EXPECT_FALSE(preview.Gradient().Transparent());
  ASSERT_GT(preview.Gradient().Color().Count(), 0);
  const TRGBAColor first = preview.Gradient().Color().GetItem(0).Color().Value();
  EXPECT_EQ((std::vector<int>{first.R, first.G, first.B, first.A}), (std::vector<int>{128, 128, 128, 255}));
  EXPECT_EQ(Text(ParamOf(preview.Formula(), "shape/width")), "0.1");
  TAnimationController& controller = FPreview->AnimationController();
  EXPECT_EQ(controller.FrameCount(), 40);
  EXPECT_EQ(controller.FrameIndex(), 10);
  EXPECT_EQ(controller.FrameRate(), FForm->Fractal().AnimationController().FrameRate());
}

}  // namespace
}  // namespace zt
