/*
 * Checks that a tree of animation containers saves to one parameter text entry, loads back from it
 * and copies through it. A small document, its layers and each layer's gradient stand in for real
 * containers. Saving writes a label and the container's own settings, then hands the same writer
 * to the children. Loading follows that order on a shared reader, and each level stops at the
 * first label it does not own, so the level above can go on from there. The owner passed to each
 * constructor links the animated values to the document.
 */
#include "formula/parameters/AnimationPersistentContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formula/entries/EntryError.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "values/AnimatedFloat.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

// Every section starts with its label, which the container's owner may already have read.
void EnterSection(TParReader& ParReader, const std::string& label) {
  // ReadLabel must give the same label again until settings are read: the document's loop has
  // already seen "layer" when the layer enters its section.
  if (ParReader.ReadLabel() == label) return;
  // No setting may stand before the label. An entry that opens with width=1 gives a non-empty name
  // here and is rejected.
  if (!ParReader.ReadSetting().empty() || ParReader.ReadLabel() != label) ParReader.InvalidEntry();
}

// Three levels as a document saves them: the document's own section, its layers, and each layer's gradient.
class TTestGradient : public TAnimationPersistentContainer {
 public:
  explicit TTestGradient(TAnimationContainer* AOwner)
      : TAnimationPersistentContainer(AOwner), Offset(CreateAnimatedFloat(this, "0", 0, 0, {})) {}

  void SaveToPar(TParWriter& ParWriter) override {
    ParWriter.WriteLabel("gradient");
    // The last argument is the default: an offset equal to 0 is left out, while smooth is written
    // in both states.
    ParWriter.WriteFloat("offset", *Offset, 0);
    ParWriter.WriteBool("smooth", Smooth);
  }
  void LoadFromPar(TParReader& ParReader) override {
    EnterSection(ParReader, "gradient");
    // An empty name ends the section. A name that matches no case is passed over without its value
    // being read.
    for (std::string name = ParReader.ReadSetting(); !name.empty(); name = ParReader.ReadSetting()) {
      if (name == "offset") ParReader.ReadFloat(*Offset);
      if (name == "smooth") Smooth = ParReader.ReadBool();
    }
  }

  TInterfacePtr<IAnimatedFloatValue> Offset;
  bool Smooth = false;
};

class TTestLayer : public TAnimationPersistentContainer {
 public:
  explicit TTestLayer(TAnimationContainer* AOwner)
      : TAnimationPersistentContainer(AOwner),
        Opacity(CreateAnimatedFloat(this, "1", 0, 1, {aoMinValid, aoMaxValid})),
        Gradient(this) {}

  void SaveToPar(TParWriter& ParWriter) override {
    ParWriter.WriteLabel("layer");
    ParWriter.WriteString("caption", Caption);
    ParWriter.WriteFloat("opacity", *Opacity, 1);
    // The gradient goes after the layer's own settings, because its label ends the layer's section
    // for the reader.
    Gradient.SaveToPar(ParWriter);
  }
  // Reads the layer's settings, then its gradient section; stops at the next section it does not own.
  void LoadFromPar(TParReader& ParReader) override {
    EnterSection(ParReader, "layer");
    for (std::string name = ParReader.ReadSetting(); !name.empty(); name = ParReader.ReadSetting()) {
      if (name == "caption") Caption = ParReader.ReadString();
      if (name == "opacity") ParReader.ReadFloat(*Opacity);
    }
    // Without a gradient section the gradient keeps its initial values and the label is left for
    // the document's loop.
    if (ParReader.ReadLabel() == "gradient") Gradient.LoadFromPar(ParReader);
  }

  std::string Caption;
  TInterfacePtr<IAnimatedFloatValue> Opacity;
  TTestGradient Gradient;
};

class TTestDocument : public TAnimationPersistentContainer {
 public:
  // The cast selects the constructor that takes a controller. Time is a member and not yet built
  // at this point; Controller() supplies it later.
  TTestDocument() : TAnimationPersistentContainer(static_cast<IAnimationController*>(nullptr)) {}

  IAnimationController* Controller() override { return &Time; }

  void SaveToPar(TParWriter& ParWriter) override {
    ParWriter.WriteLabel("fractal");
    ParWriter.WriteInt("width", Width);
    for (auto& layer : Layers) layer->SaveToPar(ParWriter);
  }
  void LoadFromPar(TParReader& ParReader) override {
    // Loading replaces the layers; without this, a second load would append to them.
    Layers.clear();
    EnterSection(ParReader, "fractal");
    for (std::string name = ParReader.ReadSetting(); !name.empty(); name = ParReader.ReadSetting()) {
      if (name == "width") Width = ParReader.ReadInt();
    }
    while (ParReader.ReadLabel() == "layer") {
      Layers.push_back(std::make_unique<TTestLayer>(this));
      Layers.back()->LoadFromPar(ParReader);
    }
  }

  // Declared before Layers, so the layers and their animated values are destroyed while the
  // controller still exists.
  TAnimationController Time;
  std::int32_t Width = 0;
  std::vector<std::unique_ptr<TTestLayer>> Layers;
};

IAnimatedObject& Animated(IInterface& value) { return dynamic_cast<IAnimatedObject&>(value); }

class AnimationPersistentContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    FSource.Width = 640;
    for (const char* caption : {"Background", "Glow"}) {
      FSource.Layers.push_back(std::make_unique<TTestLayer>(&FSource));
      FSource.Layers.back()->Caption = caption;
    }
    // Only this value has keys; the tests expect 0.75 at frame index 2 and an end frame of 3.
    Animated(*FSource.Layers[1]->Opacity).SetText("0.5@#0LL1@#320");
    FSource.Layers[1]->Gradient.Offset->SetValue("0.25");
    FSource.Layers[1]->Gradient.Smooth = true;
  }

  TTestDocument FSource;
};

TEST_F(AnimationPersistentContainer, SavesNestedContainersAsOneEntry) {
  // Background shows neither opacity nor offset, as they equal the defaults 1 and 0.
  EXPECT_EQ(FSource.SaveToParText("Two Layers"),
            "Two Layers {\r\n"
            "fractal:\r\n"
            "  width=640\r\n"
            "layer:\r\n"
            "  caption=\"Background\"\r\n"
            "gradient:\r\n"
            "  smooth=no\r\n"
            "layer:\r\n"
            "  caption=\"Glow\" opacity=0.5@#0LL1@#320\r\n"
            "gradient:\r\n"
            "  offset=0.25 smooth=yes\r\n"
            "}\r\n");
  // Saving the current frame writes the plain value at that frame in place of the keys.
  FSource.Time.SetFrameIndex(2);
  EXPECT_EQ(FSource.SaveCurrentFrameToParText("Now"),
            "Now {\r\nfractal:\r\n  width=640\r\nlayer:\r\n  caption=\"Background\"\r\ngradient:\r\n  smooth=no\r\n"
            "layer:\r\n  caption=\"Glow\" opacity=0.75\r\ngradient:\r\n  offset=0.25 smooth=yes\r\n}\r\n");
}

TEST_F(AnimationPersistentContainer, LoadsNestedContainersBack) {
  TTestDocument copy;
  copy.LoadFromParText("Some text before the entry\r\n" + FSource.SaveToParText("Two Layers"));
  ASSERT_EQ(copy.Layers.size(), 2u);
  EXPECT_EQ(copy.Width, 640);
  EXPECT_EQ(copy.Layers[1]->Caption, "Glow");
  EXPECT_EQ(Animated(*copy.Layers[1]->Opacity).Text(), "0.5@#0LL1@#320");
  EXPECT_TRUE(copy.Layers[1]->Gradient.Smooth);
  EXPECT_EQ(copy.Layers[1]->Gradient.Offset->Value(), "0.25");
  // The keys of a nested value reach the range of the document.
  EXPECT_EQ(copy.GetEndFrame(), 3);
  // Both entries get the same title, since the title is part of the compared text.
  EXPECT_EQ(copy.SaveToParText("Again"), FSource.SaveToParText("Again"));
}

TEST_F(AnimationPersistentContainer, CopiesThroughParameterText) {
  TTestDocument copy;
  copy.CopyFrom(FSource);
  EXPECT_EQ(copy.SaveToParText("X"), FSource.SaveToParText("X"));

  // A single gradient copies without its layer, as its section is complete in itself.
  TTestGradient gradient(&copy);
  gradient.CopyFrom(FSource.Layers[1]->Gradient);
  EXPECT_EQ(gradient.Offset->Value(), "0.25");
}

TEST_F(AnimationPersistentContainer, RejectsTextWithoutAnEntry) {
  TTestDocument copy;
  try {
    copy.LoadFromParText("fractal:\r\n  width=1\r\n");
    ADD_FAILURE();
  } catch (const EEntryError& error) {
    EXPECT_STREQ(error.what(), "No entries available on stream");
  }
}

TEST_F(AnimationPersistentContainer, MalformedValuesRejectTheWholeText) {
  TTestDocument copy;
  // The failures lie at different depths: a number in the document, a boolean two levels down, and
  // a setting before the first label.
  EXPECT_THROW(copy.LoadFromParText("E {\r\nfractal:\r\n  width=wide\r\n}\r\n"), EInvalidParFile);
  EXPECT_THROW(copy.LoadFromParText("E {\r\nfractal:\r\nlayer:\r\ngradient:\r\n  smooth=perhaps\r\n}\r\n"),
               EInvalidParFile);
  EXPECT_THROW(copy.LoadFromParText("E {\r\n  width=1\r\n}\r\n"), EInvalidParFile);
}

}  // namespace
}  // namespace zt
