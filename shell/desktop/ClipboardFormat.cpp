/*
 * Decides what kind of thing a clipboard text is by trying readings from the most specific to the
 * least. The text is first read as parameter entries, where the opening section label or setting
 * picks the format, then as an entry file of code. Only when that reading raises an exception are
 * the tests for a number and a slash made, so an exception is an ordinary outcome here.
 */
#include "shell/desktop/ClipboardFormat.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "controls/animation/IntegerText.h"
#include "formula/entries/EntryFiles.h"
#include "formula/parameters/ParReader.h"

namespace zt {
namespace {

// The comparison is exact, including case. An unlisted label gives cfText, which makes
// ClassifyEntryText go on and try the text as code.
TClipboardFormat SectionFormat(const std::string& label) {
  static const std::pair<const char*, TClipboardFormat> kSections[] = {
      {"fractal", TClipboardFormat::cfFractal},   {"gradient", TClipboardFormat::cfGradient},
      {"alpha", TClipboardFormat::cfGradient},    {"opacity", TClipboardFormat::cfGradient},
      {"layer", TClipboardFormat::cfLayer},       {"location", TClipboardFormat::cfLocation},
      {"transform", TClipboardFormat::cfTransform}, {"formula", TClipboardFormat::cfFormula},
      {"inside", TClipboardFormat::cfColoring},   {"outside", TClipboardFormat::cfColoring},
      {"files", TClipboardFormat::cfFiles},       {"plugin", TClipboardFormat::cfPluginParam},
  };
  for (const auto& [name, format] : kSections)
    if (label == name) return format;
  return TClipboardFormat::cfText;
}

// The text read as parameter text; raises when it holds no entry or its first setting is malformed.
TClipboardFormat ClassifyEntryText(std::string_view text) {
  TClipboardFormat format = TClipboardFormat::cfText;
  const std::unique_ptr<TParReader> reader = TParReader::CreateFromClipboard(text);
  const std::string setting = reader->ReadSetting();
  if (setting.empty())
    format = SectionFormat(reader->ReadLabel());
  else if (setting == "reset")
    format = TClipboardFormat::cfFractal;
  // The second reading is made only while no section was recognised; a text in which it finds no
  // entry stays cfText.
  if (format == TClipboardFormat::cfText && TEntryReader::CreateFromString(text, elLoadContents)->Count() > 0)
    format = TClipboardFormat::cfCode;
  return format;
}

}  // namespace

TClipboardFormat ClassifyClipboardText(std::string_view text) {
  if (text.empty()) return TClipboardFormat::cfNothing;
  try {
    return ClassifyEntryText(text);
  } catch (const std::exception&) {
    // No parameter text: a number, a complex number or plain text.
  }
  // With no entry in them, "255" is a colour and "1.5/2" a complex number.
  if (ParseInt64Text(text)) return TClipboardFormat::cfColor;
  if (text.find('/') != std::string_view::npos) return TClipboardFormat::cfComplex;
  return TClipboardFormat::cfText;
}

}  // namespace zt
