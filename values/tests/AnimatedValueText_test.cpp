#include "values/AnimatedValueText.h"

#include <gtest/gtest.h>

#include "values/AnimatedOrdinal.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

TEST(AnimatedValueText, EscapesAtSignsAndBackslashes) {
  EXPECT_EQ(EscapeValueText("a@#5\\b"), "a\\@#5\\\\b");
  EXPECT_EQ(EscapeValueText("plain"), "plain");
}

TEST(AnimatedValueText, ReadsOneValueUpToTheSeparator) {
  struct Case {
    const char* src;
    const char* value;
    std::size_t endPos;  // where the reader stops
  };
  const Case cases[] = {
      {"1.5@#0LL2@#480", "1.5", 3},
      {"1.5", "1.5", 3},
      {"a\\@#5@#-160", "a@#5", 5},      // an escaped at sign is no separator
      {"a\\\\b", "a\\b", 4},             // two backslashes read as one
      {"a\\xb", "a\\xb", 4},             // a backslash before anything else stays
      {"x@#y@#7", "x@#y", 4},           // "@#" before a letter is part of the value
      {"x@#", "x@#", 3},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    const std::string src = c.src;
    EXPECT_EQ(ReadKeyValueText(src, pos, src.size()), c.value) << c.src;
    EXPECT_EQ(pos, c.endPos) << c.src;
  }
  // Reading stops at EndPos.
  std::size_t pos = 2;
  EXPECT_EQ(ReadKeyValueText("ab\"cd\"", pos, 5), "\"cd");
}

TEST(AnimatedValueText, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(QuoteValueText("1.5@#0LL2@#480"), "1.5@#0LL2@#480");
  EXPECT_EQ(QuoteValueText("-1.5e+3/2_x"), "-1.5e+3/2_x");
  EXPECT_EQ(QuoteValueText("Linear Out"), "\"Linear Out\"");
  EXPECT_EQ(QuoteValueText("a\\@b"), "\"a\\@b\"");
  EXPECT_EQ(QuoteValueText("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(QuoteValueText(""), "");
  EXPECT_EQ(StripQuotes("\"a b\""), "a b");
  EXPECT_EQ(StripQuotes("\""), "\"");
  EXPECT_EQ(StripQuotes("\"ab"), "\"ab");
}

class AnimatedTextTest : public ::testing::Test {
 protected:
  std::vector<int> Positions() {
    std::vector<int> positions;
    for (int i = 0; i < number->KeyCount(); ++i) positions.push_back(number->Key(i)->Position());
    return positions;
  }

  TTestDocument doc;
  TInterfacePtr<TAnimatedOrdinal> number = TAnimatedOrdinal::Create(&doc, 0, -1000, 1000);
  TInterfacePtr<TAnimatedOrdinal> named = TAnimatedOrdinal::Create(&doc, 0, {"Linear", "Linear Out", "Smooth"});
};

TEST_F(AnimatedTextTest, RoundTripsOfWrittenTexts) {
  const char* numberTexts[] = {"15", "-7", "1@#0LL2@#480", "1@#0SS2@#480NN3@#960", "1@#0LS2@#480SL-3@#481",
                               "5@#-320", "4@#0LL4@#0", "1@#0"};
  for (const char* text : numberTexts) {
    number->SetText(text);
    EXPECT_EQ(number->Text(), text);
  }
  named->SetText("\"Linear Out@#0NNSmooth@#160\"");
  EXPECT_EQ(named->Text(), "\"Linear Out@#0NNSmooth@#160\"");
  EXPECT_EQ(named->Value(), 1);
  named->SetText("Smooth");
  EXPECT_EQ(named->Text(), "Smooth");
}

TEST_F(AnimatedTextTest, EscapedValueTextsReadBackUnchanged) {
  auto odd = TAnimatedOrdinal::Create(&doc, 0, {"a@#5", "b\\c"});
  EXPECT_EQ(odd->Text(), "\"a\\@#5\"");
  odd->SetText("\"a\\@#5@#0NNb\\\\c@#160\"");
  EXPECT_EQ(odd->Text(), "\"a\\@#5@#0NNb\\\\c@#160\"");
  ASSERT_EQ(odd->KeyCount(), 2);
  EXPECT_EQ(odd->Key(1)->Text(), "b\\c");
}

TEST_F(AnimatedTextTest, QuotedAndHalfQuotedTexts) {
  number->SetText("\"1@#0LL2@#480\"");
  EXPECT_EQ(number->Text(), "1@#0LL2@#480");
  number->SetText("\"15");
  EXPECT_EQ(number->Text(), "15");
}

TEST_F(AnimatedTextTest, AStaticTextDeletesTheKeys) {
  number->SetText("1@#0LL2@#480");
  number->SetText("15");
  EXPECT_EQ(number->KeyCount(), 0);
  EXPECT_EQ(number->Value(), 15);
}

TEST_F(AnimatedTextTest, MalformedTextsKeepWhatWasRead) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"1@#0LL2@#-160", "1@#0"},           // a decreasing position ends the keys
      {"1@#0LX2@#160", "1@#0"},            // X is no curve letter
      {"1@#-xLL2@#160", "9"},              // an unreadable position: no keys, the value stays
      {"1@#0LL2@#99999999999", "1@#0"},   // a position beyond 32 bits
      {"1@#0ll2@#160", "1@#0"},            // curve letters are upper case only
      {"1@#0LL2@#160E", "1@#0LL2@#160"},   // integers without names do not interpolate exponentially
  };
  for (const Case& c : cases) {
    number->SetText("9@#0SS8@#100SS7@#200SS6@#300");
    number->SetText(c.text);
    EXPECT_EQ(number->Text(), c.result) << c.text;
  }
  // Curves without a following key: the empty rest goes to the static value, which integers reject.
  EXPECT_THROW(number->SetText("1@#0LL"), EAnimatedOrdinalError);
  EXPECT_EQ(number->Text(), "1@#0");
  // The first key's left curve reads back as stepped.
  number->SetText("1@#0SS2@#160");
  EXPECT_EQ(number->Key(0)->LeftCurve(), acStep);
}

TEST_F(AnimatedTextTest, FewerOrMoreKeysThanBefore) {
  number->SetText("1@#0LL2@#160LL3@#320");
  EXPECT_EQ(Positions(), (std::vector<int>{0, 160, 320}));
  number->SetText("5@#10LL6@#20");
  EXPECT_EQ(Positions(), (std::vector<int>{10, 20}));
  number->SetText("1@#0LL2@#160LL3@#320LL4@#480");
  EXPECT_EQ(Positions(), (std::vector<int>{0, 160, 320, 480}));
  EXPECT_EQ(doc.Time().GlobalKeyCount(), 4);
  for (int i = 0; i < number->KeyCount(); ++i) EXPECT_EQ(number->GetInternalKey(i)->Index(), i);
}

TEST_F(AnimatedTextTest, ReadingReportsOnce) {
  doc.ClearRecords();
  number->SetText("1@#0LL2@#160LL3@#320");
  EXPECT_EQ(doc.Changing.size(), 1u);
  EXPECT_EQ(doc.Changed.size(), 1u);
  EXPECT_EQ(number->Value(), 1);
}

TEST_F(AnimatedTextTest, AKeyOnTheCurrentFrameBecomesCurrent) {
  doc.Time().SetFrameIndex(2);
  number->SetText("1@#0LL2@#160");
  EXPECT_TRUE(number->IsKeyAtFrame());
  EXPECT_EQ(number->Value(), 2);
}

TEST_F(AnimatedTextTest, AValueErrorPassesOutAfterTheBracket) {
  named->SetText("Linear@#0NNSmooth@#160");
  EXPECT_THROW(named->SetText("Linear@#0NNmaybe@#160NNSmooth@#320"), EAnimatedOrdinalError);
  // The keys read before the error stay, the rest go; the value is usable afterwards.
  ASSERT_EQ(named->KeyCount(), 1);
  EXPECT_EQ(named->Key(0)->Text(), "Linear");
  EXPECT_EQ(doc.Time().GlobalKeyCount(), 1);
  named->SetText("Smooth");
  EXPECT_EQ(named->Text(), "Smooth");
  EXPECT_EQ(named->KeyCount(), 0);
}

}  // namespace
}  // namespace zt
