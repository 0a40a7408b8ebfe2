/*
 * Builds the text of a new entry and finds its name and its place in a file. Three constant tables
 * hold the sections and help comments for transformations, colorings and fractal formulas, with
 * lines tagged so that FormulaSkeleton can leave out the global section or the comments.
 * SkeletonPlace looks for the last line with text, below which the entry goes. No state is kept
 * between calls; the identifier must be made first, because the skeleton's heading carries it, and
 * inserting the text is left to the caller.
 */
#include "editor/formulaeditor/FormulaSkeletons.h"

#include <span>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"

namespace zt {
namespace {

constexpr char kLineBreak[] = "\r\n";

// Decides when a line is written: spGlobal depends on the wish for a global section, and spTitle
// stands for a line made from the settings. Comments are told by their first character instead and
// need no part of their own.
enum class TSkeletonPart { spAlways, spGlobal, spTitle };

// Text must not be null, since FormulaSkeleton reads its first character.
struct TSkeletonLine {
  TSkeletonPart Part;
  const char* Text;  // the title line's text is made from the title
};

constexpr auto A = TSkeletonPart::spAlways;
constexpr auto G = TSkeletonPart::spGlobal;
constexpr TSkeletonLine kTitleLine{TSkeletonPart::spTitle, ""};

// Section labels and the lines of two blanks do not begin with a semicolon, so they stay when
// comments are left out. With neither comments nor global section this table gives "transform:", a
// blank line, "default:" and the title.
constexpr TSkeletonLine kTransformationLines[] = {
    {A, "; Here, you can describe the transformation. This text"},
    {A, "; will appear in the browsers as comments."},
    {A, "; For more information about transformations, look up"},
    {A, "; \"writing transformations\" in the online help index."},
    {G, "global:"},
    {G, "; This section is executed once per image. This is a good"},
    {G, "; place for initializing variables and precalculating tables."},
    {G, "; Variables declared here will be read-only in the rest of"},
    {G, "; the transformation."},
    {G, "  "},
    {A, "transform:"},
    {A, "; In this section, you should take the value of the"},
    {A, "; predefined variable #pixel, transform it, and write"},
    {A, "; it back to #pixel."},
    {A, "  "},
    {A, "default:"},
    {A, "; This section contains default settings that make the"},
    {A, "; transformation and its parameters easier to use."},
    kTitleLine,
};

// Stripped of comments and global section, this leaves init:, loop: and final:, each followed by a
// blank line, then default: with the title.
constexpr TSkeletonLine kColoringLines[] = {
    {A, "; Here, you can describe the coloring algorithm. This text"},
    {A, "; will appear in the browsers as comments."},
    {A, "; For more information about coloring algorithms, look up"},
    {A, "; \"writing coloring algorithms\" in the online help index."},
    {G, "global:"},
    {G, "; This section is executed once per image. This is a good"},
    {G, "; place for initializing variables and precalculating tables."},
    {G, "; Variables declared here will be read-only in the rest of"},
    {G, "; the coloring algorithm."},
    {G, "  "},
    {A, "init:"},
    {A, "; The code in this section is executed once per pixel, before"},
    {A, "; the iteration loop is entered. It should set up variables"},
    {A, "; used in the loop: section. If you do not use the loop:"},
    {A, "; section, you can remove this section, too."},
    {A, "  "},
    {A, "loop:"},
    {A, "; The code in this section is repeatedly executed in parallel"},
    {A, "; with the code in the loop: section of the fractal formula."},
    {A, "; This code should read the #z variable, which is being"},
    {A, "; manipulated by the fractal formula, and perform calculations"},
    {A, "; to enable the code in the final: section to calculate the"},
    {A, "; resulting color/index value of the pixel."},
    {A, "; You can remove this section if you do not need the value of"},
    {A, "; #z, or if you only need it in the final: section."},
    {A, "  "},
    {A, "final:"},
    {A, "; In this section, you should compute a color or index value"},
    {A, "; for the pixel being calculated and assign it to the predefined"},
    {A, "; variables #color or #index. You can use the values of #z and "},
    {A, "; #maxiter to do this."},
    {A, "  "},
    {A, "default:"},
    {A, "; This section contains default settings that make the"},
    {A, "; coloring algorithm and its parameters easier to use."},
    kTitleLine,
};

// The title is a setting of the default: section, so here it stands before switch: and not at the
// table's end.
constexpr TSkeletonLine kFormulaLines[] = {
    {A, "; Here, you can describe the fractal formula. This text"},
    {A, "; will appear in the browsers as comments."},
    {A, "; For more information about fractal formulas, look up"},
    {A, "; \"writing fractal formulas\" in the online help index."},
    {G, "global:"},
    {G, "; This section is executed once per image. This is a good"},
    {G, "; place for initializing variables and precalculating tables."},
    {G, "; Variables declared here will be read-only in the rest of"},
    {G, "; the fractal formula."},
    {G, "  "},
    {A, "init:"},
    {A, "; The code in this section is executed once per pixel, before"},
    {A, "; the iteration loop is entered. It should set up variables"},
    {A, "; used in the loop: section."},
    {A, "  "},
    {A, "loop:"},
    {A, "; The code in this section is repeatedly executed, until"},
    {A, "; either the maximum iteration count has been reached (then"},
    {A, "; the pixel being computed is considered to be inside), or"},
    {A, "; the boolean expression in the bailout: section becomes"},
    {A, "; false (then the pixel is considered to be outside)."},
    {A, "  "},
    {A, "bailout:"},
    {A, "; This section should contain a boolean expression, such as"},
    {A, "; |z| < 4. When this expression becomes false, the iteration"},
    {A, "; loop is stopped, and the pixel is considered to be outside."},
    {A, "  "},
    {A, "default:"},
    {A, "; This section contains default settings that make the"},
    {A, "; fractal formula and its parameters easier to use."},
    kTitleLine,
    {A, "switch:"},
    {A, "; This section is optional and can be used to specify a formula"},
    {A, "; in the same file that forms a switch pair with this formula."},
    {A, "; This is the case for example with Mandelbrot and Julia sets."},
};

std::span<const TSkeletonLine> SkeletonLines(TFileTypeId kind) {
  switch (kind) {
    case TFileTypeId::fiTransform:
      return kTransformationLines;
    case TFileTypeId::fiColoring:
      return kColoringLines;
    // Kinds other than the two above all get the fractal formula's lines.
    default:
      return kFormulaLines;
  }
}

bool HoldsText(const std::string& line) {
  // The cast matters where char is signed: a letter above 127 would be negative there and count as
  // blank. Blanks, tabs and other control characters are no text.
  for (const char c : line)
    if (static_cast<unsigned char>(c) > ' ') return true;
  return false;
}

}  // namespace

std::string FormulaSkeleton(TFileTypeId kind, std::string_view identifier, const TNewEntrySettings& settings) {
  // The leading line break ends the line the entry is put behind. For the identifier Foo and the
  // setting bar the text starts with an empty line's break, then "Foo(bar) {".
  std::string text = kLineBreak;
  text.append(identifier);
  // Without a setting the parentheses go as well, which leaves "Foo {".
  if (!settings.Setting.empty()) text += "(" + settings.Setting + ")";
  text += std::string(" {") + kLineBreak;
  for (const TSkeletonLine& line : SkeletonLines(kind)) {
    // Drops the section's label and blank line along with its comments. When the section is
    // wanted, its comments must still pass the next test.
    if (line.Part == TSkeletonPart::spGlobal && !settings.InsertGlobalSection) continue;
    if (line.Text[0] == ';' && !settings.InsertComments) continue;
    // The title goes between the quotes exactly as it was given.
    text += line.Part == TSkeletonPart::spTitle ? "  title = \"" + settings.Title + "\"" : std::string(line.Text);
    text += kLineBreak;
  }
  return text + "}" + kLineBreak;
}

std::string NewEntryIdentifier(std::string_view title, const std::string& text) {
  // The editor's text is read as an entry file in memory, so names not yet saved count too.
  const std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromString(text, 0);
  return entries->UniqueIdentifier(MakeEntryIdentifier(title));
}

TSkeletonPlace SkeletonPlace(const std::vector<std::string>& lines) {
  int line = static_cast<int>(lines.size()) - 1;
  while (line > 0 && !HoldsText(lines[static_cast<std::size_t>(line)])) --line;
  line = std::max(line, 0);
  return {line, line > 0};
}

}  // namespace zt
