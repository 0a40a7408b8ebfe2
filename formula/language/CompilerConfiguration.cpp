/*
 * Stores what sets one kind of entry apart and answers the compiler's questions about it. The
 * sections form a graph: the configuration owns them, the links between them are plain pointers,
 * and an analyzer walks from the root along the labels of one entry. Registration fills the
 * tables, and the queries then read them. Names of settings, custom functions and predefined
 * variables are compared ignoring ASCII case, while sets of predefined symbols cover only the
 * first 32.
 */
#include "formula/language/CompilerConfiguration.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace zt {

namespace {

// The names of the built-in functions, upper case.
const std::map<std::string, TUserFunction>& BuiltInFunctionNames() {
  // Built on the first call and shared afterwards. The keys must be upper case, since this map
  // compares exactly and GetBuiltInFunction converts only the name it is given. Two names may
  // share a function, as IDENT and SRAND do.
  static const std::map<std::string, TUserFunction> names = {
      {"SIN", fnSin}, {"SINH", fnSinHyp}, {"ASIN", fnArcSin}, {"ASINH", fnArcSinHyp}, {"COS", fnCos},
      {"COSH", fnCosHyp}, {"ACOS", fnArcCos}, {"ACOSH", fnArcCosHyp}, {"TAN", fnTan}, {"TANH", fnTanHyp},
      {"ATAN", fnArcTan}, {"ATANH", fnArcTanHyp}, {"COTAN", fnCoTan}, {"COTANH", fnCoTanHyp}, {"SQR", fnSqr},
      {"SQRT", fnSqrt}, {"LOG", fnLog}, {"EXP", fnExp}, {"ABS", fnAbs}, {"CABS", fnCAbs}, {"CONJ", fnConj},
      {"FLIP", fnFlip}, {"IDENT", fnIdent}, {"ZERO", fnZero}, {"RECIP", fnRecip}, {"REAL", fnReal},
      {"IMAG", fnImag}, {"CEIL", fnCeil}, {"FLOOR", fnFloor}, {"TRUNC", fnTrunc}, {"ROUND", fnRound},
      {"ATAN2", fnArcTan2}, {"SRAND", fnIdent}, {"RANDOM", fnRandom}, {"PRINT", fnPrint}, {"RGB", fnRGB},
      {"RGBA", fnRGBA}, {"HSL", fnHSL}, {"HSLA", fnHSLA}, {"RED", fnRed}, {"GREEN", fnGreen}, {"BLUE", fnBlue},
      {"ALPHA", fnAlpha}, {"HUE", fnHue}, {"SAT", fnSat}, {"LUM", fnLum}, {"BLEND", fnBlend},
      {"COMPOSE", fnCompose}, {"GRADIENT", fnGradient}, {"MERGENORMAL", fnMergeNormal},
      {"MERGEMULTIPLY", fnMergeMultiply}, {"MERGESCREEN", fnMergeScreen}, {"MERGEOVERLAY", fnMergeOverlay},
      {"MERGESOFTLIGHT", fnMergeSoftLight}, {"MERGEHARDLIGHT", fnMergeHardLight}, {"MERGEDARKEN", fnMergeDarken},
      {"MERGELIGHTEN", fnMergeLighten}, {"MERGEDIFFERENCE", fnMergeDifference}, {"MERGEHUE", fnMergeHue},
      {"MERGESATURATION", fnMergeSaturation}, {"MERGECOLOR", fnMergeColor},
      {"MERGELUMINANCE", fnMergeLuminance}, {"MERGEADDITION", fnMergeAddition},
      {"MERGESUBTRACTION", fnMergeSubtraction}, {"MERGEHSLADDITION", fnMergeHSLAddition},
      {"MERGERED", fnMergeRed}, {"MERGEGREEN", fnMergeGreen}, {"MERGEBLUE", fnMergeBlue}, {"LENGTH", fnLength},
      {"SETLENGTH", fnSetLength}, {"ISINF", fnIsInf}, {"ISNAN", fnIsNaN},
  };
  return names;
}

// Only the first 32 symbols fit the sets of a section and of the constants.
constexpr unsigned kPredefinedSetBits = 32;

// The range test comes first, so the set is asked only about symbols 0 to 31; symbol 32 and later
// ones give false.
bool InSet(TPredefinedSet set, TPredefined predefined) {
  return static_cast<unsigned>(predefined) < kPredefinedSetBits && set.Contains(predefined);
}

bool Contains(const std::vector<TFormulaSection*>& sections, const TFormulaSection* section) {
  return std::find(sections.begin(), sections.end(), section) != sections.end();
}

}  // namespace

// Two names count as equal when neither is less than the other, so "Loop" and "LOOP" share one map
// key, and registering the second spelling replaces the value of the first.
bool TCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return UpperAscii(x) < UpperAscii(y); });
}

// ---- TFormulaSection ----

TFormulaSection::TFormulaSection(std::string identifier, TSectionType sectionType)
    : FIdentifier(std::move(identifier)), FSectionType(sectionType) {}

// Looks at all direct links before going deeper, so a near section wins over a farther one with
// the same label. Found holds the sections already returned and, during the descent, the path
// being walked. Sections in it are neither returned nor passed through.
TFormulaSection* TFormulaSection::FindNextSection(const std::string& identifier,
                                                  std::vector<TFormulaSection*>& found) {
  const TCaseInsensitiveLess less;
  for (TFormulaSection* next : FNextList) {
    const bool same = !less(next->FIdentifier, identifier) && !less(identifier, next->FIdentifier);
    if (same && !Contains(found, next)) {
      found.push_back(next);
      return next;
    }
  }
  for (TFormulaSection* next : FNextList) {
    if (Contains(found, next)) continue;
    // Marks the section as being on the path, which ends the recursion when links form a circle.
    found.push_back(next);
    TFormulaSection* hit = next->FindNextSection(identifier, found);
    // Takes the mark off again, so a skipped section can still be found later. A hit stands behind
    // the mark, hence the search instead of pop_back: for root, A, B, C in a chain and C wanted,
    // found grows to {A, B, C} and shrinks to {A, C}, then {C}.
    found.erase(std::find(found.begin(), found.end(), next));
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

const TFormulaSettingInfo* TFormulaSection::GetSettingInfo(const std::string& identifier) const {
  // The pointer returned leads into the map and outlasts later registrations, as std::map does not
  // move its elements; registering the same name again changes what it points to.
  const auto it = FSettings.find(identifier);
  return it == FSettings.end() ? nullptr : &it->second;
}

void TFormulaSection::RegisterExpressionSetting(const std::string& identifier, TVariableType expressionType) {
  FSettings[identifier] = {fssExpression, expressionType};
}

// Enum and string settings carry no expression type, hence tyUnknown.
void TFormulaSection::RegisterEnumSetting(const std::string& identifier) { FSettings[identifier] = {fssEnum, tyUnknown}; }

void TFormulaSection::RegisterStringSetting(const std::string& identifier) {
  FSettings[identifier] = {fssString, tyUnknown};
}

void TFormulaSection::RegisterPredefinedReadable(TPredefinedSet values) {
  // The union of old and new bits: repeated calls add symbols and remove none.
  FPredefinedReadable = TPredefinedSet::FromBits(FPredefinedReadable.Bits() | values.Bits());
}

void TFormulaSection::RegisterPredefinedWriteable(TPredefinedSet values) {
  FPredefinedWriteable = TPredefinedSet::FromBits(FPredefinedWriteable.Bits() | values.Bits());
}

bool TFormulaSection::IsPredefinedReadable(TPredefined predefined) const { return InSet(FPredefinedReadable, predefined); }

bool TFormulaSection::IsPredefinedWriteable(TPredefined predefined) const {
  return InSet(FPredefinedWriteable, predefined);
}

// FFound lasts as long as the analyzer, so it returns a section at most once. After a label that
// does not fit, the current section is nil and every further call gives stUnknown.
TSectionType TFormulaSectionAnalyzer::FindSection(const std::string& identifier) {
  FSection = FSection == nullptr ? nullptr : FSection->FindNextSection(identifier, FFound);
  return FSection == nullptr ? stUnknown : FSection->SectionType();
}

// ---- TCompilerConfiguration ----

TCompilerConfiguration::TCompilerConfiguration() {
  // The root must exist before anything is registered: FirstSection returns it, and
  // RegisterSection links to the last element when no previous section is given.
  FSections.push_back(std::make_unique<TFormulaSection>("", stUnknown));
  RegisterPredefinedConstants({prePi, preE, preRandomRange});
}

TCompilerConfiguration::~TCompilerConfiguration() = default;

// Linking must precede push_back; afterwards back() would be the new section, which would then
// follow itself. Without previous, the order of registration counts: after A, then B, then C with
// previous A, a section D follows C, not B.
TFormulaSection* TCompilerConfiguration::RegisterSection(std::unique_ptr<TFormulaSection> section,
                                                         TFormulaSection* previous) {
  // Kept because section is empty after the move. The address stays good while FSections grows,
  // since the vector moves only the owning pointers.
  TFormulaSection* added = section.get();
  (previous != nullptr ? previous : FSections.back().get())->Link(added);
  FSections.push_back(std::move(section));
  return added;
}

void TCompilerConfiguration::RegisterFirstLabel(const std::string& identifier) { FFirstLabels.push_back(identifier); }

void TCompilerConfiguration::RegisterCustomFunction(const std::string& identifier,
                                                    std::unique_ptr<TCustomFunctionHandler> handler) {
  // Registering a name again destroys its earlier handler, and pointers that
  // GetCustomFunctionHandler gave out for it end with it.
  FCustomFunctions[identifier] = std::move(handler);
}

void TCompilerConfiguration::RegisterPredefinedVariable(const std::string& identifier, TPredefined predefined) {
  FPredefinedVariables[identifier] = predefined;
}

void TCompilerConfiguration::RegisterPredefinedConstants(TPredefinedSet values) {
  FPredefinedConstants = TPredefinedSet::FromBits(FPredefinedConstants.Bits() | values.Bits());
}

void TCompilerConfiguration::RegisterPredefinedConflict(TPredefined pre1, TPredefined pre2) {
  FPredefinedConflicts.push_back({pre1, pre2});
}

// On false, function keeps the value the caller gave it.
bool TCompilerConfiguration::GetBuiltInFunction(const std::string& identifier, TUserFunction& function) {
  std::string upper = identifier;
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  const auto it = BuiltInFunctionNames().find(upper);
  if (it == BuiltInFunctionNames().end()) return false;
  function = it->second;
  return true;
}

std::vector<std::string> TCompilerConfiguration::BuiltInFunctionIdentifiers() {
  std::vector<std::string> identifiers;
  // The map is ordered by key, so the names come out sorted, beginning with ABS.
  for (const auto& [identifier, function] : BuiltInFunctionNames()) identifiers.push_back(identifier);
  return identifiers;
}

std::vector<std::string> TCompilerConfiguration::SectionIdentifiers() const {
  std::vector<std::string> identifiers;
  // The first section is the unlabelled root.
  for (std::size_t i = 1; i < FSections.size(); ++i) identifiers.push_back(FSections[i]->Identifier());
  return identifiers;
}

TCustomFunctionHandler* TCompilerConfiguration::GetCustomFunctionHandler(const std::string& identifier) const {
  const auto it = FCustomFunctions.find(identifier);
  return it == FCustomFunctions.end() ? nullptr : it->second.get();
}

// Works from either side of a pair, in the order of registration. With the pairs (p, q) and (r,
// p), asking for p gives q and the second pair is not reached; asking for r gives p. Conflict is
// set only on true.
bool TCompilerConfiguration::HasPredefinedConflict(TPredefined predefined, TPredefined& conflict) const {
  for (const TPredefinedConflict& pair : FPredefinedConflicts) {
    if (pair.Pre1 == predefined || pair.Pre2 == predefined) {
      conflict = pair.Pre1 == predefined ? pair.Pre2 : pair.Pre1;
      return true;
    }
  }
  return false;
}

// Any registered first label may open the entry, but only the one registered first is inserted.
// With "init" and "loop" registered in that order, LOOP needs nothing and BAILOUT gets "init".
// With none registered, nothing is inserted.
std::string TCompilerConfiguration::InsertLabel(const std::string& first) const {
  if (FFirstLabels.empty()) return {};
  const TCaseInsensitiveLess less;
  for (const std::string& label : FFirstLabels) {
    if (!less(label, first) && !less(first, label)) return {};
  }
  return FFirstLabels.front();
}

bool TCompilerConfiguration::IsPredefinedConstant(TPredefined predefined) const {
  return InSet(FPredefinedConstants, predefined);
}

// Predefined is written only when the name is found, so a caller must check the result before
// using it.
bool TCompilerConfiguration::IsPredefinedVariable(const std::string& identifier, TPredefined& predefined) const {
  const auto it = FPredefinedVariables.find(identifier);
  if (it == FPredefinedVariables.end()) return false;
  predefined = it->second;
  return true;
}

}  // namespace zt
