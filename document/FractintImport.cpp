/*
 * Replaces a document's layers by a single new one, filled from the settings of a parameter entry.
 * Import adds the layer, gives it its inside coloring and the ViewWindow transformation, and runs
 * ReadSettings, which applies some values at once and collects the others in a TState. What
 * depends on several settings together (skew and stretch, formula parameters, outside coloring) is
 * applied from that state after the last setting. Malformed values rise as EImportError through
 * the helpers to Import, which reports them to the reader.
 */
#include "document/FractintImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "compiler/FractalVars.h"
#include "document/Fractal.h"
#include "formula/language/ClassResolver.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/Params.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ExtendedText.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "layers/Transform.h"
#include "platform/AsciiCase.h"
#include "values/HugeFloatOper.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

// At most this many slash-separated values are taken from one setting.
constexpr std::size_t kMaxValues = 32;
// Equals what maxiter=150 gives, since ReadSettings takes 1 off the value it reads.
constexpr std::int32_t kMaxIterDefault = 149;
constexpr std::int32_t kFractintImportMaxImageSize = 100000;
// Colorings: the largest kind asked for wins.
constexpr std::int32_t kPlainColoring = 0;
// Settings raise the kind with std::max, so an entry with both decomp and potential ends with
// potential, in whichever order they come.
constexpr std::int32_t kDecompColoring = 3;
constexpr std::int32_t kPotentialColoring = 5;
// The decimals the difference of two corners starts with, and the most it is doubled to.
constexpr int kStartDecimals = 40;
// Tested before each doubling: 40, 80, 160 and so on reach 10240, which is still below, so the
// last try uses 20480 decimals.
constexpr int kMaxDecimals = 16384;
// Factor on the third center-mag value: 2 becomes a magnification of 3.
constexpr long double kMagnificationScale = 1.5;
// Height divided by width, as in 480 / 640. It replaces an aspect outside kMinAspect .. kMaxAspect
// and is the reference for AspectFactor.
constexpr long double kDefaultAspect = 0.75;
constexpr long double kMinAspect = 0.1;
constexpr long double kMaxAspect = 10;
constexpr int kMaxDecompHalvings = 7;
constexpr std::int32_t kMaxColorIndex = 255;

// The order matters: the index of a name is the number written to the formula's "test" parameter,
// so "and" gives 4.
const char* const kBailoutTests[] = {"mod", "real", "imag", "or", "and", "manh", "manr"};
// The index plus 2 is the mode, so "summ" at index 3 gives 5. Modes 0 and 1 are kept for a fixed
// color and for the fallback.
const char* const kOutsideModes[] = {"real", "imag", "mult", "summ", "atan"};  // 2 .. 6

// Strips blanks only, not tabs. A text of nothing but blanks becomes empty; past that test
// find_last_not_of is sure to find a character.
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The slash-separated texts of a setting, trimmed.
std::vector<std::string> SplitValues(const std::string& text) {
  // The result has at least one text, an empty one for an empty setting, so callers can read index
  // 0 without a test. Two slashes in a row leave an empty text between them, which keeps the later
  // values at their positions.
  std::vector<std::string> values;
  std::size_t start = 0;
  // A text with more than kMaxValues parts is cut off there without an error.
  while (values.size() < kMaxValues) {
    const std::size_t slash = text.find('/', start);
    values.push_back(TrimBlanks(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return values;
}

// The numbers of a setting, kept as decimal texts; a part that is no number is malformed.
std::vector<std::string> SplitNumbers(const std::string& text) {
  // The texts are checked but not converted, so a coordinate with more digits than a long double
  // holds is passed on as written.
  std::vector<std::string> numbers = SplitValues(text);
  for (const std::string& number : numbers)
    if (!IsValidFloatText(number)) throw EImportError();
  return numbers;
}

// For values where the precision of a long double is enough. Infinity and NaN count as malformed
// too.
long double Number(const std::string& text) {
  long double value;
  if (!TryTextToExtended(text, value) || !std::isfinite(value)) throw EImportError();
  return value;
}

// Succeeds only if from_chars consumes the whole text, so "12a", " 5" and "+5" fail, and so does a
// number beyond 32 bits. On failure the value is left untouched.
bool TryInteger(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty();
}

std::int32_t IntegerOr(const std::string& text, std::int32_t fallback) {
  std::int32_t value;
  return TryInteger(text, value) ? value : fallback;
}

// Halves to even, as every rounding of the import.
std::int64_t RoundEven(long double value) {
  // nearbyint follows the current rounding mode, by default to the even neighbour: 2.5 gives 2 and
  // 3.5 gives 4.
  const long double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || std::fabs(rounded) > static_cast<long double>(INT64_MAX)) throw EImportError();
  return static_cast<std::int64_t>(rounded);
}

// The comparison is exact, including case; -1 tells the caller to use its own fallback.
std::int32_t IndexOf(const char* const* names, std::size_t count, const std::string& name) {
  for (std::size_t i = 0; i < count; ++i)
    if (name == names[i]) return static_cast<std::int32_t>(i);
  return -1;
}

// The parameter setters do nothing when the object has no parameter of that name and type.
template <class TParamClass>
TParamClass* FindParam(TAbstractFormula& formula, const std::string& name) {
  // A parameter with the right name but another class becomes null in the dynamic_cast, so the
  // setters treat it like a missing one.
  const int index = formula.Params().Find(name, {pcParameter});
  return index < 0 ? nullptr : dynamic_cast<TParamClass*>(&formula.Params().GetParam(index));
}

void SetFloatParam(TAbstractFormula& formula, const std::string& name, long double value) {
  if (auto* param = FindParam<TFloatParam>(formula, name)) param->Value().SetFloat(value);
}

// Passes the decimal text itself, for values that should not be rounded to a long double on the
// way.
void SetFloatParamText(TAbstractFormula& formula, const std::string& name, const std::string& value) {
  if (auto* param = FindParam<TFloatParam>(formula, name)) param->Value().SetValue(value);
}

void SetIntParam(TAbstractFormula& formula, const std::string& name, std::int32_t value) {
  if (auto* param = FindParam<TIntParam>(formula, name)) param->Value().SetValue(value);
}

void SetBoolParam(TAbstractFormula& formula, const std::string& name, bool value) {
  if (auto* param = FindParam<TBoolParam>(formula, name)) param->Value().SetValue(value ? 1 : 0);
}

// Has to run before parameters are set by name, because they are looked up in the entry loaded
// here.
void Assign(TParReader& reader, TAbstractFormula& formula, const std::string& file, const std::string& entry) {
  formula.AssignFormula(&reader, file, entry, nullptr, TFormulaAssignContext::facFormulaParameters);
}

// The caller owns the result until it moves it into the mapping's list, and sets the parameters
// before doing so.
std::unique_ptr<TTransform> NewTransform(TParReader& reader, TMapping& mapping, const std::string& entry) {
  std::unique_ptr<TTransform> transform = mapping.NewTransform();
  Assign(reader, *transform, TFractintImporter::kTransformFile, entry);
  return transform;
}

// Maps the 64 characters to 0 .. 63 and stretches that to 0 .. 255, cutting off the fraction: 'A'
// is 10 and gives 2550 / 63 = 40, 'z' is 63 and gives 255.
std::uint8_t DecodeColorChar(char c) {
  std::int32_t digit;
  if (c >= '0' && c <= '9') {
    digit = c - '0';
  } else if (c >= 'A' && c <= 'Z') {
    digit = c - 'A' + 10;
  } else if (c == '_') {
    digit = 36;
  } else if (c == '`') {
    digit = 37;
  } else if (c >= 'a' && c <= 'z') {
    digit = c - 'a' + 38;
  } else {
    throw EImportError();
  }
  return static_cast<std::uint8_t>(digit * 255 / 63);
}

}  // namespace

// What the settings collect before they are applied.
struct TFractintImporter::TState {
  std::int32_t ColoringKind = kPlainColoring;
  // 0 stands for the fixed OutsideColor, 1 for a value that was not recognized, and 2 .. 6 come
  // from kOutsideModes.
  std::int32_t OutsideMode = 1;
  std::int32_t OutsideColor = 1;
  // 1 for "yes", -1 for "old", the number itself if one is given, and 0 for other words.
  std::int32_t LogMap = 0;
  std::int32_t Biomorph = -1;
  std::int32_t Decomposition = 0;
  std::int32_t PotentialMaxColor = 0;
  long double PotentialSlope = 0;
  long double PotentialBailout = 0;
  // Negative means no bailout was given, and a built-in formula then keeps its own.
  long double Bailout = -1;
  std::int32_t BailoutTest = 0;
  std::int32_t MaxIter = kMaxIterDefault;
  long double Skew = 0;
  long double XMag = 1;
  // kDefaultAspect divided by the aspect of viewwindows; multiplied by XMag it is the stretch of
  // the SkewStretch transformation.
  long double AspectFactor = 1;
  bool FormulaType = false;
  std::string FormulaName;
  // Empty stands for kFormulaFile.
  std::string FormulaFile;
  // Checked decimal texts in the order of the setting; which parameter each one belongs to is
  // decided when the formula is known.
  std::vector<std::string> Params;
  std::vector<std::string> Functions;
};

TFractintImporter::TPalette TFractintImporter::DecodeColors(std::string_view text) {
  TPalette palette{};
  std::int32_t p = 0;
  // Length of the run that still waits for its end color, 0 if there is none.
  std::int32_t run = 0;
  while (!text.empty()) {
    // Text left over after the last entry is malformed, not ignored.
    if (p >= kPaletteSize) throw EImportError();
    if (text.front() == '<') {
      const std::size_t close = text.find('>');
      // A run needs a color before it to start from, as well as its closing bracket.
      if (p == 0 || close == std::string_view::npos) throw EImportError();
      std::int32_t count;
      if (!TryInteger(std::string(text.substr(1, close - 1)), count)) throw EImportError();
      // A run moves the position forward by at least one entry and never past the palette's end.
      if (count < 1 || count > kPaletteSize - 1 - p) throw EImportError();
      text.remove_prefix(close + 1);
      // Leaves a gap for the run, to be filled once the color behind it is known.
      p += count;
      run = count;
      continue;
    }
    if (text.size() < 3) throw EImportError();
    TRGBColor& color = palette[static_cast<std::size_t>(p)];
    color.R = DecodeColorChar(text[0]);
    color.G = DecodeColorChar(text[1]);
    color.B = DecodeColorChar(text[2]);
    text.remove_prefix(3);
    if (run > 0) {
      // The run lies directly before p, and the color it starts from directly before the run. With
      // "<3>" after entry 0, p is 4 and the base is entry 0; a channel going from 0 to 255 gets
      // 63, 127 and 191 in entries 1 .. 3.
      const TRGBColor base = palette[static_cast<std::size_t>(p - run - 1)];
      const auto step = [run](std::uint8_t from, std::uint8_t to, std::int32_t i) {
        // The bytes are promoted to int, so falling channels work as well: from 200 to 100 over a
        // run of 1 gives 200 + 1 * -100 / 2 = 150.
        return static_cast<std::uint8_t>(from + i * (to - from) / (run + 1));
      };
      for (std::int32_t i = 1; i <= run; ++i) {
        TRGBColor& entry = palette[static_cast<std::size_t>(p - run - 1 + i)];
        entry.R = step(base.R, color.R, i);
        entry.G = step(base.G, color.G, i);
        entry.B = step(base.B, color.B, i);
      }
      run = 0;
    }
    ++p;
  }
  return palette;
}

void TFractintImporter::Import(TParReader& reader, const std::string& firstSetting) {
  TState state;
  FFractal.Items().Clear();
  TLayer& layer = FFractal.AddNewLayer("Background");
  // Declared outside the try block, so it is still in force while InvalidEntry is called.
  TUpdateBracket bracket(layer);
  try {
    // Loaded before the settings are read, because the "inside" setting writes straight into its
    // parameters. The outside coloring has to wait, since its entry depends on the final
    // ColoringKind.
    Assign(reader, layer.Inside(), kColoringFile, "inside");
    layer.Inside().Transfer().SetValue(static_cast<std::int32_t>(TColoringTransfer::trLinear));
    TMapping& mapping = layer.Mapping();
    // SetViewWindows and AddSkewStretch look for this transformation at index 0.
    mapping.Transforms().Insert(0, NewTransform(reader, mapping, "ViewWindow"));

    ReadSettings(reader, firstSetting, layer, state);

    // XMag comes from center-mag and AspectFactor from viewwindows, so their product is known only
    // after the last setting.
    AddSkewStretch(reader, layer, state.Skew, state.XMag * state.AspectFactor);
    layer.Formula().MaxIter().SetValue(state.MaxIter);
    if (state.FormulaType) {
      ApplyFormulaParams(reader, layer.Formula(), state);
    } else {
      // The third value of "potential" replaces the "bailout" setting here, even when it is absent
      // and therefore 0. Entries with type=formula take no bailout from the state at all.
      if (state.ColoringKind == kPotentialColoring) state.Bailout = state.PotentialBailout;
      ApplyBuiltInParams(reader, layer.Formula(), state);
    }
    SetOutsideColoring(reader, layer, state);
    SetBoolParam(layer.Inside(), "smooth", true);
    SetBoolParam(layer.Outside(), "smooth", true);
  } catch (const EImportError&) {
    reader.InvalidEntry();
  }
}

void TFractintImporter::ReadSettings(TParReader& reader, const std::string& firstSetting, TLayer& layer,
                                     TState& state) {
  // An empty name ends the entry.
  for (std::string name = firstSetting; !name.empty(); name = reader.ReadSetting()) {
    if (name == "passes") {
      const std::string value = reader.ReadIdentifier();
      std::int32_t method = fmLinear;
      // A g alone or followed by one character, such as "g1", selects guessing. Values that are
      // neither this nor 2 or 3 stay linear.
      if (value == "g" || (value.size() == 2 && value[0] == 'g'))
        method = fmGuessing;
      else if (value == "2" || value == "3")
        method = fmMultiPass;
      layer.Method().SetValue(method);
    } else if (name == "type") {
      std::string type = reader.ReadIdentifier();
      if (type == "formula") {
        // Nothing is loaded yet, because the entry's name comes with formulaname; see the end of
        // the loop.
        state.FormulaType = true;
      } else {
        // The type mandel(fn||fn) is looked up as mandel[fn||fn].
        std::replace(type.begin(), type.end(), '(', '[');
        std::replace(type.begin(), type.end(), ')', ']');
        Assign(reader, layer.Formula(), kFormulaFile, type);
      }
    } else if (name == "params") {
      state.Params = SplitNumbers(reader.ReadIdentifier());
    } else if (name == "function") {
      state.Functions = SplitValues(reader.ReadIdentifier());
    } else if (name == "formulaname") {
      state.FormulaName = reader.ReadString();
    } else if (name == "maxiter") {
      // Widened to 64 bits so that the subtraction cannot overflow: 150 gives 149, and 1 or less
      // gives 0.
      state.MaxIter = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{reader.ReadInt()} - 1, 0));
    } else if (name == "corners") {
      SetCorners(layer, reader.ReadIdentifier());
    } else if (name == "center-mag") {
      SetCenterMag(layer, reader.ReadIdentifier(), state);
    } else if (name == "viewwindows") {
      SetViewWindows(layer, reader.ReadIdentifier(), state);
    } else if (name == "bailout") {
      state.Bailout = reader.ReadFloat();
    } else if (name == "bailoutest") {
      const std::int32_t test = IndexOf(kBailoutTests, std::size(kBailoutTests), reader.ReadIdentifier());
      if (test >= 0) state.BailoutTest = test;
    } else if (name == "periodicity") {
      const std::string value = reader.ReadIdentifier();
      std::int32_t check = pcNone;
      // A word other than "no", such as "yes", falls back to 1 and so to pcNormal; 2 or more
      // selects pcConservative.
      if (value != "no") check = IntegerOr(value, 1) >= 2 ? pcConservative : pcNormal;
      layer.Formula().PerCheck().SetValue(check);
    } else if (name == "inside") {
      const std::string value = reader.ReadIdentifier();
      // The fallback -2 lies below the accepted range and sends words on to the name tests. A word
      // found in none of them ends with mode 0 too, but leaves "n" as it was.
      const std::int32_t n = IntegerOr(value, -2);
      std::int32_t mode = 0;
      if (n >= -1 && n <= kMaxColorIndex) {
        SetIntParam(layer.Inside(), "n", n);
      } else if (value == "zmag") {
        mode = 1;
      } else if (value == "bof60") {
        mode = 2;
      } else if (value == "bof61") {
        mode = 3;
      } else if (value == "epscross" || value == "epsiloncross") {
        mode = 4;
      } else if (value == "period") {
        mode = 5;
      }
      SetIntParam(layer.Inside(), "inside", mode);
    } else if (name == "outside") {
      const std::string value = reader.ReadIdentifier();
      // The fallback -1 sends words on to kOutsideModes. Unknown words and numbers above 255 end
      // with mode 1.
      const std::int32_t n = IntegerOr(value, -1);
      if (n >= 0 && n <= kMaxColorIndex) {
        state.OutsideMode = 0;
        state.OutsideColor = n;
      } else {
        const std::int32_t mode = IndexOf(kOutsideModes, std::size(kOutsideModes), value);
        state.OutsideMode = mode >= 0 ? mode + 2 : 1;
      }
    } else if (name == "colors") {
      SetColors(layer, reader.ReadString());
    } else if (name == "logmap") {
      const std::string value = reader.ReadIdentifier();
      state.LogMap = value == "yes" ? 1 : value == "old" ? -1 : IntegerOr(value, 0);
    } else if (name == "decomp") {
      state.Decomposition = reader.ReadInt();
      state.ColoringKind = std::max(state.ColoringKind, kDecompColoring);
    } else if (name == "biomorph") {
      state.Biomorph = reader.ReadInt();
    } else if (name == "potential") {
      const std::vector<std::string> numbers = SplitNumbers(reader.ReadIdentifier());
      state.ColoringKind = std::max(state.ColoringKind, kPotentialColoring);
      const long double maxColor = Number(numbers[0]);
      // Keeps the rounded value within 32 bits; 3000000000 is malformed.
      if (std::fabs(maxColor) > INT32_MAX) throw EImportError();
      state.PotentialMaxColor = static_cast<std::int32_t>(RoundEven(maxColor));
      // Slope and bailout may be left out and then keep the values in the state, at first 0.
      if (numbers.size() >= 2) state.PotentialSlope = Number(numbers[1]);
      if (numbers.size() >= 3) state.PotentialBailout = Number(numbers[2]);
    } else if (name == "invert") {
      // Applied at once, so an inversion without its own center uses the one set by the corners or
      // center-mag read before it.
      AddInversion(reader, layer, reader.ReadIdentifier());
    } else if (name == "formulafile") {
      state.FormulaFile = reader.ReadString();
    }
    // Tested after each setting, so the entry is loaded once both type=formula and a name have
    // been read, in either order. A formulafile must have been read by then to count; otherwise
    // the name is looked up in kFormulaFile.
    if (state.FormulaType && !state.FormulaName.empty()) {
      Assign(reader, layer.Formula(), state.FormulaFile.empty() ? kFormulaFile : state.FormulaFile,
             state.FormulaName);
      // Without this the next setting would load the entry again.
      state.FormulaName.clear();
      state.FormulaFile.clear();
    }
  }
}

void TFractintImporter::SetCorners(TLayer& layer, const std::string& text) {
  const std::vector<std::string> n = SplitNumbers(text);
  // The values are left, right, bottom, top and, optionally, x and y of a third corner. With fewer
  // than four the mapping stays as it is.
  if (n.size() < 4) return;
  TMapping& mapping = layer.Mapping();
  mapping.BeginCornersUpdate();
  // The corners are set one after the other, and EndCornersUpdate has to follow even if a step in
  // between throws.
  TScopeExit endCorners([&] { mapping.EndCornersUpdate(); });
  mapping.LeftTop().SetValue(n[0], n[3]);
  mapping.RightBottom().SetValue(n[1], n[2]);
  if (n.size() < 6) {
    mapping.RightTop().SetValue(n[1], n[3]);
  } else {
    // The fourth corner in as many decimals as it takes to tell the corners apart.
    int decimals = kStartDecimals;
    for (;;) {
      THugeFloatOper width(decimals), height(decimals), other(decimals);
      width.SetText(n[0]);
      other.SetText(n[1]);
      width.Subtract(other);
      width.Abs();
      height.SetText(n[3]);
      other.SetText(n[2]);
      height.Subtract(other);
      height.Abs();
      // Only the larger of the two extents counts, so one that is truly zero does not force more
      // digits while the other is already visible.
      if (width.Compare(height) < 0) width.Assign(height);
      // Zero means that the corners look equal at this precision. The second test ends the loop
      // for corners that really are equal.
      if (!width.IsZero() || decimals >= kMaxDecimals) break;
      decimals *= 2;
    }
    // Returns base + (from - to), taking the difference of the two nearby values first. The result
    // is left top plus right bottom minus the third corner, which closes the parallelogram:
    // -2/2/-1.5/1.5/-2/-1.5 gives x = 2 + (-2 - -2) = 2 and y = -1.5 + (1.5 - -1.5) = 1.5.
    const auto corner = [decimals](const std::string& base, const std::string& from, const std::string& to) {
      THugeFloatOper value(decimals), operand(decimals);
      value.SetText(from);
      operand.SetText(to);
      value.Subtract(operand);
      operand.SetText(base);
      value.Add(operand);
      return value.GetText();
    };
    mapping.RightTop().SetValue(corner(n[1], n[0], n[4]), corner(n[2], n[3], n[5]));
  }
}

void TFractintImporter::SetCenterMag(TLayer& layer, const std::string& text, TState& state) {
  const std::vector<std::string> n = SplitNumbers(text);
  TMapping& mapping = layer.Mapping();
  // By position the values are center x and y, magnification, stretch, angle and skew. The center
  // is handed over as text to keep its digits.
  if (n.size() >= 3) {
    mapping.Center().SetValue(n[0], n[1]);
    mapping.Magnification().SetFloat(Number(n[2]) * kMagnificationScale);
  }
  if (n.size() >= 5) {
    long double angle = -Number(n[4]);
    // Adds as many full turns as needed to reach 0 or more: -30 becomes 330, and -400 takes two
    // turns to 320.
    if (angle < 0) angle += 360 * std::ceil(-angle / 360);
    mapping.Angle().SetFloat(angle);
  }
  // Values left out are reset, so nothing remains from an earlier center-mag.
  state.XMag = n.size() >= 4 ? Number(n[3]) : 1;
  state.Skew = n.size() >= 6 ? Number(n[5]) : 0;
}

void TFractintImporter::SetViewWindows(TLayer& layer, const std::string& text, TState& state) {
  const std::vector<std::string> values = SplitValues(text);
  if (values.size() < 2) return;
  // The first and third values are not used.
  long double aspect = Number(values[1]);
  std::int32_t width = 0, height = 0;
  // A missing width or height counts as 0, to be computed below, but a text that is no integer is
  // malformed.
  if (values.size() >= 4 && !TryInteger(values[3], width)) throw EImportError();
  if (values.size() >= 5 && !TryInteger(values[4], height)) throw EImportError();
  if (aspect < kMinAspect || aspect > kMaxAspect) aspect = kDefaultAspect;
  const TFractalConfiguration& settings = ConfigManager()->Fractal();
  const std::int64_t defaultWidth = settings.DefaultWidth(), defaultHeight = settings.DefaultHeight();
  std::int64_t w = width, h = height;
  if (width == 0) {
    // Without a width the aspect is fitted into the default size. For 640 x 480 an aspect of 1
    // would need 640 rows, so the height stays 480 and the width becomes 480; an aspect of 0.5
    // keeps 640 and gives 320 rows.
    if (RoundEven(defaultWidth * aspect) > defaultHeight) {
      h = defaultHeight;
      w = RoundEven(defaultHeight / aspect);
    } else {
      w = defaultWidth;
      h = RoundEven(aspect * defaultWidth);
    }
  } else if (height == 0) {
    // A width of 800 with an aspect of 0.75 gives a height of 600.
    h = RoundEven(aspect * width);
  }
  // The size feeds the document as its own width and height would: within the same limits.
  if (w < 1 || h < 1 || w > kFractintImportMaxImageSize || h > kFractintImportMaxImageSize) throw EImportError();
  if (FLoadImageSize) FFractal.Resize(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  TTransformList& transforms = layer.Mapping().Transforms();
  if (transforms.Count() > 0) SetFloatParam(transforms.GetTransform(0), "ar", aspect);
  // An aspect of 0.75 gives 1 and thus no extra stretch; 0.5 gives 1.5.
  state.AspectFactor = kDefaultAspect / aspect;
}

void TFractintImporter::SetColors(TLayer& layer, const std::string& text) {
  // "@name" refers to a palette file; other texts hold the colors themselves. A lone "@" goes to
  // DecodeColors, which rejects it.
  if (text.size() >= 2 && text[0] == '@') {
    const std::string folder = ConfigManager()->Folder().Folders(TFolderType::foGradient);
    // Only a palette inside the gradient folder: no absolute name, no way out of it.
    const std::string fileName = FindImportFile(folder, text.substr(1));
    if (fileName.empty()) throw EImportError();
    layer.Gradient().LoadMapPalette(fileName);
    return;
  }
  layer.Gradient().Color().LoadPalette(DecodeColors(text));
}

void TFractintImporter::AddSkewStretch(TParReader& reader, TLayer& layer, long double skew, long double stretch) {
  if (skew + (stretch - 1) <= 0.01L) return;
  TMapping& mapping = layer.Mapping();
  std::unique_ptr<TTransform> transform = NewTransform(reader, mapping, "SkewStretch");
  SetFloatParam(*transform, "skew", skew);
  SetFloatParam(*transform, "xmag", stretch);
  TTransformList& transforms = mapping.Transforms();
  // The new transformation goes directly behind ViewWindow if that comes first, otherwise to the
  // front.
  const bool afterView = transforms.Count() > 0 && SameTextAscii(transforms.GetTransform(0).Entry(), "ViewWindow");
  transforms.Insert(afterView ? 1 : 0, std::move(transform));
}

void TFractintImporter::AddInversion(TParReader& reader, TLayer& layer, const std::string& text) {
  const std::vector<std::string> n = SplitNumbers(text);
  // A radius of 0 stands for no inversion. SplitNumbers returns at least one text, so n[0] exists.
  if (Number(n[0]) == 0) return;
  TMapping& mapping = layer.Mapping();
  std::unique_ptr<TTransform> transform = NewTransform(reader, mapping, "Inverse");
  SetFloatParamText(*transform, "radius", n[0]);
  if (auto* center = FindParam<TComplexParam>(*transform, "center")) {
    if (n.size() >= 3)
      center->Value().SetValue(n[1], n[2]);
    else
      center->Value().SetValue(mapping.Center().RealValue(), mapping.Center().ImagValue());
  }
  mapping.Transforms().Add(std::move(transform));
}

void TFractintImporter::SetOutsideColoring(TParReader& reader, TLayer& layer, const TState& state) {
  TOutsideColoring& outside = layer.Outside();
  if (state.ColoringKind == kDecompColoring) {
    Assign(reader, outside, kColoringFile, "decomp");
    std::int32_t halvings = 0;
    // Counts the halvings until at most 2 is left: 16 goes through 8 and 4 to 2 and gives 3, 256
    // gives 7, and 2 or less gives 0.
    for (std::int32_t value = state.Decomposition; value > 2 && halvings <= kMaxDecompHalvings; value /= 2)
      ++halvings;
    SetIntParam(outside, "decomp", halvings);
    SetIntParam(outside, "logmap", state.LogMap);
  } else if (state.ColoringKind == kPotentialColoring) {
    Assign(reader, outside, kColoringFile, "potential");
    SetIntParam(outside, "maxcol", state.PotentialMaxColor);
    SetFloatParam(outside, "slope", state.PotentialSlope);
    SetIntParam(outside, "logmap", state.LogMap);
  } else {
    Assign(reader, outside, kColoringFile, "outside");
    SetIntParam(outside, "outside", state.OutsideMode);
    SetIntParam(outside, "n", state.OutsideColor);
    SetIntParam(outside, "logmap", state.LogMap);
    SetIntParam(outside, "biomorph", state.Biomorph);
  }
}

void TFractintImporter::ApplyBuiltInParams(TParReader& reader, TAbstractFormula& formula, const TState& state) {
  if (state.Bailout >= 0) SetFloatParam(formula, "bailout", state.Bailout);
  SetIntParam(formula, "test", state.BailoutTest);
  TParamList& params = formula.Params();
  std::size_t next = 0;
  // Hands out the values by position, not by name: a complex parameter takes two, the others one
  // each. For a complex parameter followed by a float, 0.3/0.6/2 sets the first to 0.3 and 0.6 and
  // the second to 2. Parameters beyond the last value keep what they have.
  for (int i = 0; i < params.Count() && next < state.Params.size(); ++i) {
    TParam& param = params.GetParam(i);
    if (param.Info().Category() != pcParameter) continue;
    if (auto* complex = dynamic_cast<TComplexParam*>(&param)) {
      const std::string real = state.Params[next++];
      // An odd value at the end becomes the real part, with an imaginary part of 0.
      complex->Value().SetValue(real, next < state.Params.size() ? state.Params[next++] : "0");
    } else if (auto* real = dynamic_cast<TFloatParam*>(&param)) {
      real->Value().SetValue(state.Params[next++]);
    } else if (auto* integer = dynamic_cast<TIntParam*>(&param)) {
      const long double value = Number(state.Params[next++]);
      if (std::fabs(value) > INT32_MAX) throw EImportError();
      integer->Value().SetValue(static_cast<std::int32_t>(RoundEven(value)));
    } else {
      // A parameter of another class still uses up its value, so that the following ones stay
      // aligned.
      ++next;
    }
  }
  // Functions are counted separately, in the order in which the function parameters appear.
  std::size_t function = 0;
  for (int i = 0; i < params.Count() && function < state.Functions.size(); ++i)
    if (auto* param = dynamic_cast<TFuncParam*>(&params.GetParam(i)))
      reader.AssignParValue(*param->ValueInterface(), state.Functions[function++]);
}

void TFractintImporter::ApplyFormulaParams(TParReader& reader, TAbstractFormula& formula, const TState& state) {
  // Here the names decide: values 0 and 1 go to p1, 2 and 3 to p2. A single value left at the end
  // is dropped, and a pair whose parameter the formula lacks is skipped without shifting the rest.
  for (std::size_t i = 1; i <= state.Params.size() / 2; ++i)
    if (auto* param = FindParam<TComplexParam>(formula, "p" + std::to_string(i)))
      param->Value().SetValue(state.Params[2 * i - 2], state.Params[2 * i - 1]);
  for (std::size_t j = 0; j < state.Functions.size(); ++j) {
    const int index = formula.Params().Find("fn" + std::to_string(j + 1), {pcFunction});
    if (index >= 0) reader.AssignParValue(*formula.Params().GetParam(index).ValueInterface(), state.Functions[j]);
  }
}

}  // namespace zt
