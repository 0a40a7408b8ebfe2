/*
 * Describes the sections and predefined symbols that class entries may use, and turns the settings
 * of their "DEFAULT" section into a caption and help references.
 */
#include "formula/language/ClassFileConfiguration.h"

#include <memory>

#include "formula/language/FormulaSettings.h"

namespace zt {

namespace {

std::unique_ptr<TCompilerConfiguration> BuildClassFileConfiguration() {
  auto config = std::make_unique<TCompilerConfiguration>();
  config->SetOmittedLabel("PUBLIC");
  // All three code sections get this same set, registered as readable only.
  const TPredefinedSet readable{prePixel,      preRandom,   prePi,       preE,       preMaxIter,
                                preScreenMax,  preScreenPixel, preWhiteSq, preWidth, preHeight,
                                preX,          preY,        preCenter,   preMagn,    preAngle,
                                preStretch,    preSkew,     preZ,        preRandomRange, preCalculationPurpose};
  for (const auto& [identifier, visibility] :
       {std::pair{"PUBLIC", mvPublic}, std::pair{"PROTECTED", mvProtected}, std::pair{"PRIVATE", mvPrivate}}) {
    auto section = std::make_unique<TFormulaSection>(identifier, stCode);
    section->SetVisibility(visibility);
    section->RegisterPredefinedReadable(readable);
    config->RegisterSection(std::move(section));
  }
  // These ten are also in the readable set above; the other ten, such as prePixel and preZ, are
  // not registered as constants.
  config->RegisterPredefinedConstants({preMaxIter, preScreenMax, preWidth, preHeight, preCenter, preMagn, preAngle,
                                       preStretch, preSkew, preCalculationPurpose});
  config->RegisterSection(std::make_unique<TFormulaSection>("DEFAULT", stParamSettings));
  return config;
}

}  // namespace

TCompilerConfiguration& ClassFileConfiguration() {
  // The language initializes a local static once even when threads race. The reference is not
  // const, but a change through it would reach every class compiler.
  static const std::unique_ptr<TCompilerConfiguration> config = BuildClassFileConfiguration();
  return *config;
}

TClassDefaults ReadClassDefaults(TFormulaSettingList* settings, const std::string& identifier) {
  TFormulaSettingReader reader(settings);
  TClassDefaults defaults;
  defaults.Caption = reader.ReadString("TITLE", identifier);
  // The result is dropped, but the read is needed so that VerifyProcessed does not reject the
  // setting as unknown. An entry "Foo" with only a rating gets the caption "Foo" and empty help.
  reader.ReadIdentifier("RATING", "");
  defaults.HelpFile = reader.ReadString("HELPFILE", "");
  defaults.HelpTopic = reader.ReadString("HELPTOPIC", "");
  // Must stay after all the reads, because it raises an error for settings none of them took.
  reader.VerifyProcessed();
  return defaults;
}

}  // namespace zt
