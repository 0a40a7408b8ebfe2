#pragma once
// What a clipboard text holds, as the program's Paste commands see it: parameter entries of a whole fractal and
// their single sections, formula code, file lists, complex numbers, colours or plain text. ClassifyClipboardText
// reads a text once to tell which; any text (of any size or bytes) gets an answer.

#include <cstdint>
#include <string_view>

namespace zt {

enum class TClipboardFormat : std::uint8_t {
  cfNothing,        // no text on the clipboard
  cfText,           // text that is none of the kinds below
  cfComplex,        // a complex number written as real/imaginary
  cfColor,          // a colour written as one whole number
  cfFractal,        // a parameter entry of a whole fractal
  cfGradient,       // a gradient (or opacity) entry
  cfLayer,          // a layer entry
  cfLocation,       // a location entry
  cfTransform,      // a transformation entry
  cfFormula,        // a fractal formula entry with its parameters
  cfColoring,       // an inside or outside coloring entry
  cfFiles,          // a list of files copied in the browser
  cfCode,           // formula code: one or more entries of an entry file
  cfTransformCode,  // transformation code (only set by the program when it copies code)
  cfFormulaCode,    // fractal formula code (set by the program)
  cfColoringCode,   // coloring code (set by the program)
  cfPluginParam,    // the parameters of a plug-in parameter
};

// An empty text is cfNothing. A text whose first entry's body starts with a known section label gives that
// section's format ("reset" as first setting: a whole fractal); any other entry text is cfCode. A text without
// an entry is a colour when it is one whole 64-bit number, a complex number when it holds '/', else cfText.
TClipboardFormat ClassifyClipboardText(std::string_view text);

}  // namespace zt
