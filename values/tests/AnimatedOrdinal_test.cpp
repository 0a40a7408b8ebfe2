/*
 * Checks how ordinal values read and write their text, and what setting a value does with and
 * without keys. The tests set a text or a frame and read the result back as text, as an index or
 * from the change records of the test document. The document carries the time controller, so the
 * frame set there decides which key answers. At 160 positions per frame, position 1600 lies on
 * frame 11.
 */
#include "values/AnimatedOrdinal.h"

#include <gtest/gtest.h>

#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

TEST(AnimatedOrdinal, YesNoValues) {
  TTestDocument doc;
  auto value = CreateAnimatedBoolean(&doc, true);
  auto& animated = dynamic_cast<IAnimatedObject&>(*value);
  EXPECT_EQ(animated.ValueText(), "yes");
  struct Case {
    const char* text;
    int value;
  };
  // Names match in any letter case and with quotes around them; a whole number, even with a plus
  // sign, is taken as the index.
  const Case cases[] = {{"no", 0}, {"YES", 1}, {"No", 0}, {"1", 1}, {"\"no\"", 0}, {"0", 0}, {"+1", 1}};
  for (const Case& c : cases) {
    animated.SetValueText(c.text);
    EXPECT_EQ(value->Value(), c.value) << c.text;
  }
  // Whole numbers get no leniency: a leading blank, a decimal point or hex notation fails, and the
  // message repeats the input as given.
  for (const char* bad : {"maybe", "", "1.0", " 1", "0x1"}) {
    try {
      animated.SetValueText(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EAnimatedOrdinalError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid ordinal value: '") + bad + "'");
    }
  }
  animated.SetValueText("no");
  EXPECT_EQ(animated.ValueText(), "no");
  EXPECT_EQ(animated.Text(), "no");
  EXPECT_TRUE(animated.Capabilities().Empty());
}

TEST(AnimatedOrdinal, NamesWithBlanksAreQuoted) {
  TTestDocument doc;
  auto value = CreateAnimatedOrdinalFromText(&doc, 1, "Linear,\"Linear Out\",Smooth");
  auto& animated = dynamic_cast<IAnimatedObject&>(*value);
  EXPECT_EQ(animated.ValueText(), "\"Linear Out\"");
  animated.SetValueText("Smooth");
  EXPECT_EQ(value->Value(), 2);
  animated.SetValueText("\"linear out\"");
  EXPECT_EQ(value->Value(), 1);
  EXPECT_FALSE(value->IsValidValue(3));
  EXPECT_FALSE(value->IsValidValue(-1));
}

TEST(AnimatedOrdinal, SplitsCommaTexts) {
  EXPECT_EQ(SplitCommaText("no,yes"), (std::vector<std::string>{"no", "yes"}));
  EXPECT_EQ(SplitCommaText("a, \"b c\",\"d,e\""), (std::vector<std::string>{"a", "b c", "d,e"}));
  EXPECT_EQ(SplitCommaText("a b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitCommaText("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitCommaText("\"say \"\"hi\"\"\""), (std::vector<std::string>{"say \"hi\""}));
  EXPECT_EQ(SplitCommaText(""), (std::vector<std::string>{}));
}

TEST(AnimatedOrdinal, ANamedValueChangesOnlyTheGoverningKey) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, {"a", "b", "c", "d"});
  value->SetText("a@#160NNb@#800NNc@#1600");  // frames 2, 6, 11
  struct Case {
    int frame;
    const char* text;
  };
  const Case cases[] = {{8, "a@#160NNd@#800NNc@#1600"},   // the key at or before the current frame
                        {1, "d@#160NNb@#800NNc@#1600"},   // before all keys: the first key
                        {11, "a@#160NNb@#800NNd@#1600"}};
  for (const Case& c : cases) {
    // SetValue rewrites a key, so each case starts again from the same three keys; index 3 is the
    // name "d".
    value->SetText("a@#160NNb@#800NNc@#1600");
    doc.Time().SetFrameIndex(c.frame);
    value->SetValue(3);
    EXPECT_EQ(value->Text(), c.text) << c.frame;
  }
}

TEST(AnimatedOrdinal, ShiftingStaysInTheRange) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, 0, 10);
  value->SetText("2@#0NN9@#160");
  // At frame 1 the key holding 2 governs. Going to 5 is a shift of 3, which would take the other
  // key from 9 to 12, above the limit of 10, so that key stays.
  value->SetValue(5);
  EXPECT_EQ(value->Text(), "5@#0NN9@#160");
  EXPECT_EQ(value->Value(), 5);
  value->SetValue(11);  // out of range: nothing moves
  EXPECT_EQ(value->Text(), "5@#0NN9@#160");
}

TEST(AnimatedOrdinal, NamesInterpolateThroughTheIndexesBetween) {
  TTestDocument doc;
  auto value = TAnimatedOrdinal::Create(&doc, 0, {"n0", "n1", "n2", "n3", "n4"});
  value->SetText("n0@#0LLn4@#1600");
  // Ten frames cover four index steps, and the result is rounded to the nearest index: frame 3
  // gives 0.8 and shows 1, frame 4 gives 1.2 and also shows 1, frame 8 gives 2.8 and shows 3.
  const std::pair<int, int> frames[] = {{1, 0}, {3, 1}, {4, 1}, {6, 2}, {8, 3}, {9, 3}, {11, 4}};
  for (const auto& [frame, index] : frames) {
    doc.Time().SetFrameIndex(frame);
    EXPECT_EQ(value->Value(), index) << frame;
  }
}

TEST(AnimatedOrdinal, DefaultIsNotCheckedAndSettingSameValueOnlyAnnounces) {
  TTestDocument doc;
  auto value = CreateAnimatedOrdinal(&doc, 50, 0, 10);
  EXPECT_EQ(value->Value(), 50);
  // Drops what creation recorded, so the counts below belong to the calls that follow.
  doc.ClearRecords();
  value->SetValue(50);
  EXPECT_EQ(doc.Changing.size(), 1u);
  EXPECT_TRUE(doc.Changed.empty());
  value->SetValue(7);
  EXPECT_EQ(doc.Changed.size(), 1u);
  value->SetValue(20);  // outside the range: the static key ignores it
  EXPECT_EQ(value->Value(), 7);
}

}  // namespace
}  // namespace zt
