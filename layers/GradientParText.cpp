// The gradient as parameter text (the "gradient" and "opacity" sections), the configured default gradient, and
// MAP palette files reduced to linear gradients.

#include <fstream>
#include <iterator>
#include <sstream>

#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/EntryStream.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "foundation/UpdateBracket.h"
#include "layers/Gradient.h"

namespace zt {

namespace {

const char* const kColorLabel = "gradient";
const char* const kOpacityLabel = "opacity";
// Accepted when reading as another name for the opacity section; writing uses kOpacityLabel.
const char* const kAlphaLabel = "alpha";
const char* const kMapReadError = "Error reading MAP palette file";
// Palette entries of a MAP file, and how far the reduced gradient may stray from any of them.
constexpr int kPaletteEntries = 256;
// In channel steps of 0 to 255, applied to red, green and blue separately.
constexpr double kPaletteTolerance = 4;
constexpr int kLastPosition = kGradientPositions - 1;

// Comments are one setting: "/" as "//", line breaks as "/n".
std::string EscapeComments(const std::string& text) {
  // Doubling each slash keeps a slash followed by an n in the text apart from a line break: "a/n"
  // is written as "a//n".
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/') {
      result += "//";
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one break, a lone CR or LF as one as well.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += "/n";
    } else {
      result += c;
    }
  }
  return result;
}

// Reads pairs from left to right, so "//n" is a slash and an n, not a break. Breaks come back as
// CR LF whatever they were before, and a slash that begins no known pair stays as it is.
std::string UnescapeComments(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == 'n')) {
      result += text[i + 1] == 'n' ? "\r\n" : "/";
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Returns at least one line: empty text gives one empty line, and a break at the end gives an
// empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is cleared before it is filled again.
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

// The order of the settings matters to ReadSection: the rotation is applied at the first "index",
// and each "index" starts the node to which the following colour, opacity and selected settings
// belong.
void WriteGroup(TParWriter& writer, TGradientItems& group, TGradientSaveOptions options, bool color) {
  if (options.Contains(TGradientSaveOption::gsActive)) writer.WriteBool("active", group.Active());
  writer.WriteBool("smooth", group.Smooth());
  writer.WriteOrdinal("rotation", group.Rotation(), 0);
  for (int i = 0; i < group.Count(); ++i) {
    TGradientNode& node = group.GetItem(i);
    writer.WriteOrdinal("index", node.VirtualPosition());
    if (color) {
      writer.WriteColor("color", static_cast<TGradientColorNode&>(node).Color());
    } else {
      writer.WriteOrdinal("opacity", static_cast<TGradientOpacityNode&>(node).Opacity());
    }
    if (options.Contains(TGradientSaveOption::gsSelected)) writer.WriteBool("selected", node.Selected());
  }
}


}  // namespace

// ---- writing ----

void TGradient::SaveToPar(TParWriter& writer) {
  SaveToParEx(writer,
              {TGradientSaveOption::gsColor, TGradientSaveOption::gsOpacity, TGradientSaveOption::gsActive,
               TGradientSaveOption::gsSelected},
              std::string());
}

void TGradient::SaveToParEx(TParWriter& writer, TGradientSaveOptions options, const std::string& parCaption) {
  const std::string& caption = parCaption.empty() ? FCaption : parCaption;
  const bool separately = options.Contains(TGradientSaveOption::gsCommentsSeparately);
  const bool color = options.Contains(TGradientSaveOption::gsColor);
  const bool opacity = options.Contains(TGradientSaveOption::gsOpacity);
  if (separately && !FComments.empty())
    for (const std::string& line : SplitLines(FComments)) writer.WriteComment(line);
  bool headerWritten = false;
  // Title and comments go under whichever label is written first and are not repeated in the
  // second section.
  const auto writeHeader = [&] {
    if (headerWritten) return;
    headerWritten = true;
    if (options.Contains(TGradientSaveOption::gsCaption)) writer.WriteString("title", caption);
    if (!FComments.empty() && !separately) writer.WriteString("comments", EscapeComments(FComments));
  };
  if (color) {
    writer.WriteLabel(kColorLabel);
    writeHeader();
    // The link makes sense only when both groups are in the text. It has to precede the nodes,
    // because the reader applies it at the first of them.
    if (opacity && FLinked) writer.WriteBool("linked", true);
    WriteGroup(writer, *FColor, options, true);
  }
  if (opacity) {
    writer.WriteLabel(kOpacityLabel);
    writeHeader();
    WriteGroup(writer, *FOpacity, options, false);
  }
  // Saving one group alone leaves the gradient modified, since the other one is not in the file.
  if (color && opacity && options.Contains(TGradientSaveOption::gsSavingToFile)) FModified = false;
}

// ---- reading ----

struct TGradient::TSectionRead {
  bool ColorRead = false;
  bool OpacityRead = false;
  // These two hold when the text has no "active" setting: colours are on, opacity is off.
  bool ColorActive = true;
  bool OpacityActive = false;
};

void TGradient::LoadFromParEx(TParReader& reader, TGradientLoadOptions options) {
  const auto groupOfLabel = [this](const std::string& label) -> TGradientItems* {
    if (label == kColorLabel) return FColor.get();
    if (label == kOpacityLabel || label == kAlphaLabel) return FOpacity.get();
    return nullptr;
  };
  {
    TUpdateBracket bracket(*this);
    // Without the option the old comments are cleared, not kept. A "comments" setting in the text
    // replaces either result later.
    SetComments(options.Contains(TGradientLoadOption::glLoadParComments) ? reader.Comments() : std::string());
    TSectionRead read;
    // Settings before any label belong to the colour section.
    std::string name = reader.ReadSetting();
    TGradientItems* group = FColor.get();
    // An empty name means that no setting was found, so a label must come next. If it is not one
    // of ours, the loop below is skipped.
    if (name.empty()) {
      group = groupOfLabel(reader.ReadLabel());
      if (group) name = reader.ReadSetting();
    }
    // Any other label ends the gradient; it stays read for the caller.
    while (group) {
      (group == FColor.get() ? read.ColorRead : read.OpacityRead) = true;
      ReadSection(reader, *group, read, name);
      group = groupOfLabel(reader.ReadLabel());
      if (group) name = reader.ReadSetting();
    }
    if (!read.ColorRead && !read.OpacityRead) reader.InvalidEntry();
    // Resetting a linked opacity group would clear the colours with it; linked opacity has no nodes of its own.
    if (options.Contains(TGradientLoadOption::glLoadingFromFractal) && read.ColorRead && !read.OpacityRead &&
        !FLinked)
      FOpacity->LoadDefault();
    // Applied after all sections, from the collected flags, so that a text without an opacity
    // section also switches the opacity off.
    FColor->SetActive(read.ColorActive);
    FOpacity->SetActive(read.OpacityActive);
  }
  // Cleared outside the block, after the update has closed, so that changes reported at its end do
  // not leave the flag set.
  if (options.Contains(TGradientLoadOption::glLoadingFromFile)) FModified = false;
}

// Reads settings into one group until no name is left. Existing nodes are reused in order, further
// ones are appended, and those beyond the number in the text are deleted at the end. Linked
// opacity takes no positions and only fills in values.
void TGradient::ReadSection(TParReader& reader, TGradientItems& group, TSectionRead& read, std::string& name) {
  const bool isColor = &group == FColor.get();
  bool linked = false;
  // Kept as text until the first node, since it may be given before the link state of the group is
  // known.
  std::string rotation = "0";
  bool started = false;
  bool linkedOpacity = false;
  std::vector<TGradientNode*> reuse;
  int count = 0;
  TGradientNode* current = nullptr;
  // At the first node: the link, the rotation and the nodes to reuse, in position order.
  const auto start = [&] {
    started = true;
    // The link is set before linkedOpacity is derived. A colour section without "linked" removes
    // an existing link.
    if (isColor) SetLinked(linked);
    linkedOpacity = !isColor && FLinked;
    if (linkedOpacity) return;
    reader.AssignParValue(*group.FRotation, rotation);
    // A copy, because MoveAfter and InsertEnd change the group's own list during reading.
    reuse = group.FItems;
  };
  for (; !name.empty(); name = reader.ReadSetting()) {
    if (name == "title") {
      SetCaption(reader.ReadString());
    } else if (name == "comments") {
      SetComments(UnescapeComments(reader.ReadString()));
    } else if (name == "linked") {
      if (isColor) linked = reader.ReadBool();
    } else if (name == "active") {
      (isColor ? read.ColorActive : read.OpacityActive) = reader.ReadBool();
    } else if (name == "smooth") {
      group.SetSmooth(reader.ReadBool());
    } else if (name == "rotation" || name == "position") {
      rotation = reader.ReadString();
    } else if (name == "index") {
      if (!started) start();
      // Remembered so that the new node can be put behind it, which keeps the nodes in the order
      // of the text.
      TGradientNode* const previous = current;
      if (linkedOpacity) {
        // The positions are the colour nodes'; the text must name each of them once.
        if (count >= FColor->Count()) reader.InvalidEntry();
        current = &group.GetItem(count);
      } else {
        current = count < static_cast<int>(reuse.size()) ? reuse[count] : &group.InsertEnd();
        reader.ReadOrdinal(*current->FVirtualPosition);
        if (previous) current->MoveAfter(*previous);
      }
      ++count;
    } else if (name == "color") {
      // A value needs a preceding "index" and a section of its own kind; the same holds for
      // opacity below.
      if (!isColor || !current) reader.InvalidEntry();
      reader.ReadColor(static_cast<TGradientColorNode*>(current)->Color());
    } else if (name == "opacity" || name == "alpha") {
      if (isColor || !current) reader.InvalidEntry();
      reader.ReadOrdinal(static_cast<TGradientOpacityNode*>(current)->Opacity());
    } else if (name == "selected") {
      if (!current) reader.InvalidEntry();
      current->SetSelected(reader.ReadBool());
    }
  }
  // A section without nodes still has to apply its link and rotation. Its count stays 0, so all
  // old nodes are then deleted.
  if (!started) start();
  if (linkedOpacity) {
    if (count != FColor->Count()) reader.InvalidEntry();
  } else {
    // With five old nodes and three in the text, reuse[4] and reuse[3] go. The index is asked for
    // at each deletion, because moves and earlier deletions may have changed it.
    for (int i = static_cast<int>(reuse.size()) - 1; i >= count; --i) group.Delete(reuse[i]->Index());
  }
  // A group that has nodes leaves here with at least one selected; the first is taken when the
  // text selects none.
  bool selected = false;
  for (int i = 0; i < group.Count() && !selected; ++i) selected = group.GetItem(i).Selected();
  if (group.Count() > 0 && !selected) group.GetItem(0).SetSelected(true);
}

void TGradient::Initialize() {
  TUpdateBracket bracket(*this);
  Controller()->SuspendRecording();
  // Recording resumes on every way out, including an exception from loading the defaults.
  TScopeExit resume([this] { Controller()->ResumeRecording(); });
  FColor->LoadDefault();
  FOpacity->LoadDefault();
  const TConfigManager* config = ConfigManager();
  // There may be no configuration at all, and both the file and the entry must be named.
  if (config && !config->Gradient().DefaultFile().empty() && !config->Gradient().DefaultEntry().empty()) {
    // The configured gradient is a convenience: when it cannot be read the defaults stay.
    try {
      auto stream = TEntryStream::CreateFromFile(config->Gradient().DefaultFile(), config->Gradient().DefaultEntry());
      TParReader reader(*stream);
      LoadFromParEx(reader, {TGradientLoadOption::glLoadParComments});
    } catch (const std::exception&) {
    }
  }
}

// ---- MAP palette files ----

std::array<TRGBColor, 256> ParseMapPalette(std::string_view text) {
  std::array<TRGBColor, kPaletteEntries> palette{};
  std::size_t offset = 0;
  // Gives the next line that is not blank, or false at the end of the text. The last line needs no
  // line feed.
  const auto nextLine = [&](std::string_view& line) {
    while (offset < text.size()) {
      std::size_t end = text.find('\n', offset);
      if (end == std::string_view::npos) end = text.size();
      line = text.substr(offset, end - offset);
      offset = end + 1;
      for (char c : line)
        if (!IsBlankOrControl(c)) return true;
    }
    return false;
  };
  for (TRGBColor& entry : palette) {
    std::string_view line;
    // Fewer than 256 lines with content is an error; lines after the 256th entry are not looked
    // at.
    if (!nextLine(line)) throw EGradientError(kMapReadError);
    std::array<int, 3> rgb{};
    std::size_t i = 0;
    for (std::size_t n = 0; n < rgb.size(); ++n) {
      while (i < line.size() && IsBlankOrControl(line[i])) ++i;
      const std::size_t digits = i;
      int value = 0;
      for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        // Tested after every digit, so value never exceeds 2559 and a long row of digits cannot
        // overflow it.
        if (value > 255) throw EGradientError(kMapReadError);
      }
      if (i == digits) throw EGradientError(kMapReadError);
      // The first two numbers need a separator after them, which goes with them.
      if (n + 1 < rgb.size()) {
        if (i >= line.size()) throw EGradientError(kMapReadError);
        // Any single character will do as separator, so "12,34,56" reads like "12 34 56". Text
        // after the third number is ignored.
        ++i;
      }
      rgb[n] = value;
    }
    // The fields are initialized in the order blue, green, red.
    entry = {static_cast<std::uint8_t>(rgb[2]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[0])};
  }
  return palette;
}

// Replaces the nodes by as few as one pass finds necessary. From the last node, the anchor, it
// keeps for each channel the range of slopes whose lines pass within the tolerance of every entry
// so far, and sets a new node when the slope to the next entry falls outside it.
void TGradientColorItems::LoadPalette(const std::array<TRGBColor, 256>& data) {
  struct TWindow {
    double Low, High;
  };
  const auto channel = [&](int i, int c) -> double {
    return c == 0 ? data[i].R : c == 1 ? data[i].G : data[i].B;
  };
  const auto slope = [&](int i, int anchor, int c, double offset) {
    // Needs i greater than anchor; the loop keeps to that, as a new anchor is always i - 1.
    return (channel(i, c) - channel(anchor, c) + offset) / (i - anchor);
  };
  const auto insert = [this](int position, const TRGBColor& entry) {
    GetItem(Insert(position)).Color().SetValue(TRGBAColor{entry.B, entry.G, entry.R, 255});
  };
  std::array<TWindow, 3> window;
  const auto restart = [&](int i, int anchor) {
    for (int c = 0; c < 3; ++c) window[c] = {slope(i, anchor, c, -kPaletteTolerance), slope(i, anchor, c, kPaletteTolerance)};
  };
  BeginUpdate();
  Clear();
  insert(0, data[0]);
  int anchor = 0;
  restart(1, anchor);
  for (int i = 1; i < kPaletteEntries; ++i) {
    bool leaves = false;
    for (int c = 0; c < 3 && !leaves; ++c) {
      // With values 10, 12, 20, 30 from the anchor on, entry 1 allows slopes -2 to 6 and entry 2
      // narrows them to 3 to 6. Entry 3 has slope 6.67 and leaves, so entry 2 becomes a node.
      const double s = slope(i, anchor, c, 0);
      leaves = s < window[c].Low || s > window[c].High;
    }
    // Entry numbers 0 to 255 are stretched to positions 0 to 399, rounded down: entry 128 goes to
    // 200. As the step is more than 1, two entries never share a position.
    if (leaves) {
      // The node goes to the last entry that still lay on the line.
      insert((i - 1) * kLastPosition / (kPaletteEntries - 1), data[i - 1]);
      anchor = i - 1;
      // Restarts the window from entry i itself, so i is accepted and the next node lies beyond
      // the anchor.
      restart(i, anchor);
    } else {
      for (int c = 0; c < 3; ++c) {
        window[c].Low = std::max(window[c].Low, slope(i, anchor, c, -kPaletteTolerance));
        window[c].High = std::min(window[c].High, slope(i, anchor, c, kPaletteTolerance));
      }
    }
  }
  insert(kLastPosition, data[kPaletteEntries - 1]);
  GetItem(0).SetSelected(true);
  // The tolerance was measured against straight lines, so smooth curves between the nodes could
  // stray further.
  SetSmooth(false);
  EndUpdate(std::string());
}

void TGradient::LoadMapPalette(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EGradientError("Could not open MAP palette file '" + fileName + "'");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw EGradientError(kMapReadError);
  // Parsed completely before the update begins, so an unreadable palette leaves the gradient as it
  // was.
  const std::array<TRGBColor, 256> palette = ParseMapPalette(text.str());
  {
    TUpdateBracket bracket(*this);
    // Must precede resetting the opacity, which would otherwise take the loaded colours with it.
    SetLinked(false);
    FColor->LoadPalette(palette);
    FOpacity->LoadDefault();
    FColor->SetActive(true);
    SetCaption(ExtractFileNameWithoutExt(fileName));
  }
  FModified = false;
}

std::unique_ptr<TEntryCollection> MapFileToGradientEntries(const std::string& fileName) {
  // A temporary gradient without a controller, used only to turn the palette into text.
  TGradient gradient(nullptr);
  gradient.LoadMapPalette(fileName);
  const std::string caption = ExtractFileNameWithoutExt(fileName);
  TParWriter writer;
  // Only the colour section is written, and without a title, so the name reaches the entry through
  // its identifier.
  gradient.SaveToParEx(writer, {TGradientSaveOption::gsColor, TGradientSaveOption::gsCommentsSeparately}, caption);
  writer.WriteEnd();
  return TEntryReader::CreateFromString(
      writer.GetAsText(MakeEntryIdentifier(caption), TEntrySaveCompression::ecUncompressed), elLoadContents);
}

}  // namespace zt
