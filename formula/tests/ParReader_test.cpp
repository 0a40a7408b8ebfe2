/*
 * Checks the parameter reader from single items up to whole values that a TParWriter wrote. The
 * caller steps with ReadSetting; an empty name means a label or the end, which ReadLabel tells
 * apart, and ReadString or a typed read then converts the value of the current setting. While
 * animating, a text with keys is cut down to its leading value. A value that does not convert must
 * raise EInvalidParFile and leave its target as it was.
 */
#include "formula/parameters/ParReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/Color.h"
#include "formula/entries/EntryError.h"
#include "formula/parameters/ParWriter.h"
#include "values/AnimatedColor.h"
#include "values/AnimatedComplex.h"
#include "values/AnimatedFloat.h"
#include "values/AnimatedOrdinal.h"
#include "values/AnimationController.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

// A reader over a body given as text (no entry around it).
TParReader Over(std::string_view body) { return TParReader(*TEntryStream::CreateFromContents(body)); }

// Every item of a body: "name=value" for settings (value in brackets when quoted), "label:" for labels.
std::vector<std::string> Items(std::string_view body, bool animating = false) {
  TParReader reader = Over(body);
  reader.SetAnimating(animating);
  std::vector<std::string> items;
  for (;;) {
    // This call moves the reader on. ReadLabel does not, which is why it can be called twice below
    // for the same label.
    const std::string name = reader.ReadSetting();
    if (!name.empty()) {
      items.push_back(name + "=" + (reader.StringValue() ? "[" + reader.ReadString() + "]" : reader.ReadString()));
    } else if (!reader.ReadLabel().empty()) {
      items.push_back(reader.ReadLabel() + ":");
    } else {
      return items;
    }
  }
}

using TItems = std::vector<std::string>;

TEST(ParReader, ReadsItemsAsTheGrammarSays) {
  // Names and labels come back in lower case while values keep theirs. In "a=x;y ; comment b=2"
  // the first semicolon belongs to the value, but the one after a blank starts a comment that
  // swallows b=2, so the next item is c=3. In "name =value" the blank already ends the name, which
  // leaves it without a value and makes "=value" a name of its own.
  const struct {
    const char* Body;
    TItems Expected;
  } cases[] = {
      {"Fractal:\r\n  Title=\"A; b = c\" Width=640\r\n", {"fractal:", "title=[A; b = c]", "width=640"}},
      {"a=1 b=2\r\n", {"a=1", "b=2"}},                               // a plain value ends at a blank
      {"a=x;y ; comment b=2\r\nc=3\r\n", {"a=x;y", "c=3"}},          // a comment runs to the line end
      {"; only a comment\r\n\t a=1\r\n", {"a=1"}},
      {"name =value other=1\r\n", {"name=", "=value=", "other=1"}},                     // the equals sign starts the next item
      {"flag other=1\r\n", {"flag=", "other=1"}},                     // a name alone has an empty value
      {"s=\"two\r\nlines\"\r\n", {"s=[two lines]"}},                  // a line end in quotes reads as a blank
      {"s=\"long \\\r\n     value\" t=\\\r\n  1\r\n", {"s=[long value]", "t=1"}},  // continued lines
      {"s=\"open to the end\r\n", {"s=[open to the end]"}},
      {"a=1 last", {"a=1"}},                                         // a name at the very end is dropped
      {"a=", {}},                                                     // so is a setting whose value is cut off
      {"", {}},
      {"MiXeD:\r\nKeY=VaLuE\r\n", {"mixed:", "key=VaLuE"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Items(c.Body), c.Expected) << c.Body;
}

TEST(ParReader, LabelFirstAndEndOfText) {
  TParReader reader = Over("layer:\r\n");
  // The first empty name comes from the label ahead. The second one, together with an empty label,
  // means the end of the text.
  EXPECT_EQ(reader.ReadSetting(), "");
  EXPECT_EQ(reader.ReadLabel(), "layer");
  EXPECT_EQ(reader.ReadSetting(), "");
  EXPECT_EQ(reader.ReadLabel(), "");
}

TEST(ParReader, KeepsOnlyTheCurrentValueOfAnAnimatedTextWhileAnimating) {
  // For a, the text ahead of the first key marker remains. In b the backslash protects the first
  // @#, so the value runs on to the next marker and reads as x@#5. A doubled backslash gives a
  // single one, also in the unquoted c.
  EXPECT_EQ(Items("a=1.5@#0LL2@#480 b=\"x\\@#5@#0NNy@#160\" c=a\\\\b\r\n", true),
            (TItems{"a=1.5", "b=[x@#5]", "c=a\\b"}));
  // Without animating, the keys stay in the text for the value to interpret.
  EXPECT_EQ(Items("a=1.5@#0LL2@#480\r\n", false), (TItems{"a=1.5@#0LL2@#480"}));
}

TEST(ParReader, TypedReads) {
  TParReader reader = Over("b=YES c=No i=-42 f=2.5e-3 id=MyEntry col=4278387201 int=255\r\n");
  // A typed read converts the value of the current setting, so each one needs its own ReadSetting
  // before it.
  reader.ReadSetting();
  EXPECT_TRUE(reader.ReadBool());
  reader.ReadSetting();
  EXPECT_FALSE(reader.ReadBool());
  reader.ReadSetting();
  EXPECT_EQ(reader.ReadInt(), -42);
  reader.ReadSetting();
  EXPECT_EQ(reader.ReadFloat(), 2.5e-3);
  reader.ReadSetting();
  // ReadIdentifier lowers the value, which ReadString would return as written.
  EXPECT_EQ(reader.ReadIdentifier(), "myentry");
  reader.ReadSetting();
  // 4278387201 is 0xFF030201, which is above the largest signed 32-bit number and so has to be
  // read as unsigned.
  const TRGBAColor color = reader.ReadRGBAColor();
  EXPECT_EQ(RGBAToText(color), "4278387201");
  reader.ReadSetting();
  EXPECT_EQ(reader.ReadColor(), 255);
}

TEST(ParReader, RejectsValuesThatDoNotConvertWithThePosition) {
  // The blank at the end of each body finishes the value. For "i= " it makes an empty value out of
  // a setting that would otherwise be dropped as cut off. 99999999999 consists of digits alone but
  // does not fit an int.
  const struct {
    const char* Body;
    void (*Read)(TParReader&);
  } cases[] = {
      {"b=1 ", [](TParReader& r) { r.ReadBool(); }},
      {"b=maybe ", [](TParReader& r) { r.ReadBool(); }},
      {"i=12x ", [](TParReader& r) { r.ReadInt(); }},
      {"i=99999999999 ", [](TParReader& r) { r.ReadInt(); }},
      {"i= ", [](TParReader& r) { r.ReadInt(); }},
      {"f=1.5.2 ", [](TParReader& r) { r.ReadFloat(); }},
      {"c=red ", [](TParReader& r) { r.ReadRGBAColor(); }},
      {"c=12 ", [](TParReader& r) {
         TComplexValue value;
         r.ReadComplex(value);
       }},
  };
  for (const auto& c : cases) {
    TParReader reader = Over(std::string("\r\n  ") + c.Body);
    reader.ReadSetting();
    try {
      c.Read(reader);
      ADD_FAILURE() << c.Body;
    } catch (const EInvalidParFile& error) {
      const std::string expected = "Invalid parameter set. The first error \r\nwas encountered at position (2:" +
                                   std::to_string(std::string(c.Body).size() + 2) + ").";
      EXPECT_EQ(std::string(error.what()), expected) << c.Body;
    }
  }
}

TEST(ParReader, ClipboardWithoutAnEntryIsAnInvalidParameterSet) {
  EXPECT_THROW(TParReader::CreateFromClipboard("just some text"), EInvalidParFile);
  // The reader starts inside the braces, and the entry name keeps its case.
  auto reader = TParReader::CreateFromClipboard("Mine {\r\n  a=1\r\n}\r\n");
  EXPECT_EQ(reader->Entry(), "Mine");
  EXPECT_EQ(reader->ReadSetting(), "a");
}

class ParTextValues : public ::testing::Test {
 protected:
  // A cast to a reference throws std::bad_cast when the value is not animated, so a plain holder
  // passed by mistake fails the test at once.
  IAnimatedObject& Animated(IInterface& value) { return dynamic_cast<IAnimatedObject&>(value); }

  // The values as one entry, written by a writer.
  template <class TWrite>
  static std::string Write(bool animating, TWrite write) {
    TParWriter writer;
    writer.SetAnimating(animating);
    write(writer);
    // GetAsText returns an empty text until the writer has been ended.
    writer.WriteEnd();
    return writer.GetAsText("Values", TEntrySaveCompression::ecUncompressed);
  }

  // Declared before FRoot, which is given a pointer to it, so the controller is there first and
  // goes last.
  TAnimationController FController;
  TAnimationContainer FRoot{static_cast<IAnimationController*>(&FController)};
};

TEST_F(ParTextValues, EveryKindOfValueComesBackIdentical) {
  // 92 decimals exceed any binary float, so the value must travel as text. It is also longer than
  // an output line, so the writer has to split it and the reader to join it again.
  const std::string deep = "-0.74364388703715870475219150611477" + std::string(60, '1');
  auto floatA = CreateAnimatedFloat(&FRoot, deep, 0, 0, {});
  auto complexA = CreateAnimatedComplex(&FRoot, "0.25", "-1.5e-20", 0, 0, 0, 0, {});
  auto ordinalA = CreateAnimatedOrdinalFromText(&FRoot, 1, "Step,\"Linear Out\",Smooth");
  auto colorA = CreateAnimatedColor(&FRoot, TRGBAColor{1, 2, 3, 4}, {});
  auto booleanA = CreateAnimatedBoolean(&FRoot, true);
  TFloatValue plainA;
  plainA.SetValue("1.50");
  TComplexValue plainComplexA;
  plainComplexA.SetValue("-2.5", "1e-300");
  TOrdinalValue plainOrdinalA(-10, 10, -7);
  // The text holds a value, then keys at 0, 480 and 4800 with a pair of letters and the next value
  // between them. The closing E makes the value exponential; both facts are checked on the copy at
  // the end.
  Animated(*floatA).SetText(deep + "@#0SS2@#480LN3@#4800E");
  Animated(*complexA).SetText("0.25/-1.5e-20@#-160LL1/1@#320");
  // The quotes enclose the whole text with its keys, because the name Linear Out contains a blank.
  Animated(*ordinalA).SetText("\"Linear Out@#0NNSmooth@#160\"");
  // 16909060 is 0x01020304, a different byte for each channel, so channels mixed up on the way
  // would show.
  Animated(*colorA).SetText("16909060@#0LL4278190080@#160");

  // The targets start from values unlike their sources, so the comparisons below can hold only
  // through the reads.
  auto floatB = CreateAnimatedFloat(&FRoot, "0", 0, 0, {});
  auto complexB = CreateAnimatedComplex(&FRoot, "0", "0", 0, 0, 0, 0, {});
  auto ordinalB = CreateAnimatedOrdinalFromText(&FRoot, 0, "Step,\"Linear Out\",Smooth");
  auto colorB = CreateAnimatedColor(&FRoot, TRGBAColor{}, {});
  auto booleanB = CreateAnimatedBoolean(&FRoot, false);
  TFloatValue plainB;
  TComplexValue plainComplexB;
  TOrdinalValue plainOrdinalB(-10, 10, 0);
  std::string title;
  const std::string text = Write(false, [&](TParWriter& w) {
    w.WriteLabel("values");
    w.WriteFloat("float", *floatA);
    w.WriteComplex("complex", *complexA);
    w.WriteOrdinal("ordinal", *ordinalA);
    w.WriteColor("color", *colorA);
    w.WriteOrdinal("boolean", *booleanA);
    w.WriteFloat("plain", plainA);
    w.WriteComplex("plaincomplex", plainComplexA);
    w.WriteOrdinal("plainordinal", plainOrdinalA);
    // With 76 characters this string needs a continued line, and its semicolon, equals sign and
    // run of blanks must not be taken for syntax.
    w.WriteString("title", "A title; with = signs   and blanks that runs on well beyond one line of text");
  });
  TParReader reader(*TEntryStream::CreateFromText(text));
  EXPECT_EQ(reader.ReadSetting(), "");
  EXPECT_EQ(reader.ReadLabel(), "values");
  // No label follows the settings, so the first empty name is the end of the text.
  for (std::string name = reader.ReadSetting(); !name.empty(); name = reader.ReadSetting()) {
    if (name == "float") reader.ReadFloat(*floatB);
    if (name == "complex") reader.ReadComplex(*complexB);
    if (name == "ordinal") reader.ReadOrdinal(*ordinalB);
    if (name == "color") reader.ReadColor(*colorB);
    if (name == "boolean") reader.ReadOrdinal(*booleanB);
    if (name == "plain") reader.ReadFloat(plainB);
    if (name == "plaincomplex") reader.ReadComplex(plainComplexB);
    if (name == "plainordinal") reader.ReadOrdinal(plainOrdinalB);
    if (name == "title") title = reader.ReadString();
  }
  EXPECT_EQ(Animated(*floatB).Text(), Animated(*floatA).Text());
  EXPECT_EQ(Animated(*complexB).Text(), Animated(*complexA).Text());
  EXPECT_EQ(Animated(*ordinalB).Text(), Animated(*ordinalA).Text());
  EXPECT_EQ(Animated(*colorB).Text(), Animated(*colorA).Text());
  EXPECT_EQ(booleanB->Value(), 1);
  // The trailing zero shows that the text itself was carried over and not a number formatted anew.
  EXPECT_EQ(plainB.Value(), "1.50");
  EXPECT_EQ(plainComplexB.RealValue(), "-2.5");
  EXPECT_EQ(plainComplexB.ImagValue(), "1e-300");
  EXPECT_EQ(plainOrdinalB.Value(), -7);
  EXPECT_EQ(title, "A title; with = signs   and blanks that runs on well beyond one line of text");
  EXPECT_EQ(Animated(*floatB).KeyCount(), 3);
  EXPECT_TRUE(Animated(*floatB).IsExponential());
}

TEST_F(ParTextValues, TheCurrentFrameAloneReadsIntoAValueWithoutKeys) {
  auto source = CreateAnimatedFloat(&FRoot, "1", 0, 0, {});
  Animated(*source).SetText("1@#0LL3@#320");
  // Frame 2 lies between the two keys, where the value is 2. That differs from the leading 1 in
  // the text, so the output shows which of the two is written.
  FController.SetFrameIndex(2);
  auto dest = CreateAnimatedFloat(&FRoot, "0", 0, 0, {});
  const std::string text = Write(true, [&](TParWriter& w) { w.WriteFloat("f", *source); });
  EXPECT_EQ(text, "Values {\r\n  f=2\r\n}\r\n");
  TParReader current(*TEntryStream::CreateFromText(text));
  current.SetAnimating(true);
  EXPECT_EQ(current.ReadSetting(), "f");
  current.ReadFloat(*dest);
  EXPECT_EQ(Animated(*dest).KeyCount(), 0);
  EXPECT_EQ(dest->Value(), "2");

  // An animated text read while animating keeps only its first value.
  auto other = CreateAnimatedFloat(&FRoot, "0", 0, 0, {});
  TParReader reader(*TEntryStream::CreateFromText("E {\r\n  f=5@#0LL6@#160\r\n}\r\n"));
  reader.SetAnimating(true);
  reader.ReadSetting();
  reader.ReadFloat(*other);
  // The controller still stands at frame 2, but the reader takes the 5 ahead of the first key
  // without working out a value for the frame.
  EXPECT_EQ(other->Value(), "5");
  EXPECT_EQ(Animated(*other).KeyCount(), 0);
}

TEST_F(ParTextValues, ATypedReadTheValueRejectsRaisesAndChangesNothing) {
  TFloatValue plainFloat;
  plainFloat.SetValue("2");
  TComplexValue plainComplex;
  plainComplex.SetValue("1", "2");
  TOrdinalValue plainOrdinal(-5, 5, 1);
  // Accepts 0 to 10 only, which makes the 30 and the 11 below invalid although both are proper
  // numbers.
  auto animatedFloat = CreateAnimatedFloat(&FRoot, "2", 0, 10, {aoMinValid, aoMaxValid});
  auto animatedComplex = CreateAnimatedComplex(&FRoot, "1", "2", 0, 0, 0, 0, {});
  auto animatedOrdinal = CreateAnimatedOrdinal(&FRoot, 1, -5, 5);
  auto named = CreateAnimatedOrdinalFromText(&FRoot, 0, "no,yes");
  // The values' texts before the reads, to show that a rejected read leaves them alone.
  const auto state = [&] {
    return plainFloat.Value() + ' ' + plainComplex.RealValue() + '/' + plainComplex.ImagValue() + ' ' +
           std::to_string(plainOrdinal.Value()) + ' ' + Animated(*animatedFloat).Text() + ' ' +
           Animated(*animatedComplex).Text() + ' ' + Animated(*animatedOrdinal).Text() + ' ' +
           Animated(*named).Text();
  };
  const std::string before = state();
  // In several rejected texts the leading value is fine and only a later key is wrong, as in
  // "1@#0LL30@#160". The unchanged state then shows that a text is taken as a whole or not at all.
  const struct {
    const char* Value;
    std::function<void(TParReader&)> Read;
    bool Valid;
  } cases[] = {
      {"abc", [&](TParReader& r) { r.ReadFloat(plainFloat); }, false},
      {"", [&](TParReader& r) { r.ReadFloat(plainFloat); }, false},
      {"1.5@#xx", [&](TParReader& r) { r.ReadFloat(*animatedFloat); }, false},
      {"abc@#0LL3@#160", [&](TParReader& r) { r.ReadFloat(*animatedFloat); }, false},
      {"1@#0LL30@#160", [&](TParReader& r) { r.ReadFloat(*animatedFloat); }, false},  // beyond the limit
      {"11", [&](TParReader& r) { r.ReadFloat(*animatedFloat); }, false},
      {"1/x", [&](TParReader& r) { r.ReadComplex(plainComplex); }, false},
      {"1/2@#0LLx/1@#160", [&](TParReader& r) { r.ReadComplex(*animatedComplex); }, false},
      {"6", [&](TParReader& r) { r.ReadOrdinal(plainOrdinal); }, false},
      {"1@#0LL9@#160", [&](TParReader& r) { r.ReadOrdinal(*animatedOrdinal); }, false},
      {"maybe", [&](TParReader& r) { r.ReadOrdinal(*named); }, false},
      // Valid texts of the same kinds still read.
      {"1@#0LL3@#160", [&](TParReader& r) { r.ReadFloat(*animatedFloat); }, true},
      {"3", [&](TParReader& r) { r.ReadComplex(*animatedComplex); }, true},
      {"-5", [&](TParReader& r) { r.ReadOrdinal(plainOrdinal); }, true},
      {"yes", [&](TParReader& r) { r.ReadOrdinal(*named); }, true},
  };
  for (const auto& c : cases) {
    TParReader reader = Over(std::string("v=") + c.Value + "\r\n");
    reader.ReadSetting();
    // Valid reads change the state, so they have to come after the rejected ones, which are
    // compared with the texts taken before the loop.
    if (c.Valid) {
      EXPECT_NO_THROW(c.Read(reader)) << c.Value;
    } else {
      EXPECT_THROW(c.Read(reader), EInvalidParFile) << c.Value;
      EXPECT_EQ(state(), before) << c.Value;
    }
  }
  EXPECT_EQ(Animated(*animatedFloat).Text(), "1@#0LL3@#160");
  // A single number sets the real part and makes the imaginary part 0, replacing the earlier 2.
  EXPECT_EQ(Animated(*animatedComplex).Text(), "3/0");
  EXPECT_EQ(plainOrdinal.Value(), -5);
  EXPECT_EQ(named->Value(), 1);
}

TEST_F(ParTextValues, AnAnimatedTextTheValueRejectsIsAnInvalidParameterSet) {
  auto named = CreateAnimatedOrdinalFromText(&FRoot, 0, "no,yes");
  // The second key names a valid choice, but maybe is not in the list, and that is enough to
  // refuse the text.
  TParReader reader = Over("\r\n flag=maybe@#0LLyes@#160\r\n");
  reader.ReadSetting();
  EXPECT_THROW(reader.ReadOrdinal(*named), EInvalidParFile);

  auto color = CreateAnimatedColor(&FRoot, TRGBAColor{}, {});
  TParReader colors = Over("c=blue\r\n");
  colors.ReadSetting();
  EXPECT_THROW(colors.ReadColor(*color), EInvalidParFile);

  TFloatValue plain;
  // For a value without animation the call answers false instead of raising, even though 1 is a
  // valid number.
  EXPECT_FALSE(colors.AssignParValue(plain, "1"));
}

}  // namespace
}  // namespace zt
