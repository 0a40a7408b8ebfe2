#pragma once
// What a client writes for a server to calculate one strip of a layer: the job text and the strip's start data.
//
// The job text is an entry file of its own: the entry "parameters" (the "network" section with the strip's
// sizes, method, image format, anti-aliasing, precision and state, and the client's settings that change the
// picture (the code doubles get, the deep-zoom switches), then the layer's mapping, formula, coloring
// and gradient sections), followed by every formula, coloring, transformation and class entry the layer uses,
// each once, under names that say where it came from ("My*Formulas.zfm::Mandel", "lib.zlb::class::Base"), so
// that the server needs none of the client's files. Built-in classes are never embedded: a server has them.
//
// The start data is one zlib stream: the image around the strip for anti-aliasing, and for an interrupted strip
// its statistics, resume state and rows, so that the server continues where the client stopped.
//
// Everything here runs on the thread that holds the strip (locked against the engine's workers).

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/entries/EntryWriter.h"
#include "network/NetworkMessages.h"

namespace zt {

class TCompute;
class TFormula;
class TGradient;
class TInsideColoring;
class TLayer;
class TMapping;
class TNetworkConnection;
class TOutsideColoring;
class TParWriter;
class TStream;

// The content objects of the layer whose strip a job carries.
struct TNetworkJobLayer {
  TMapping& Mapping;
  TFormula& Formula;
  TInsideColoring& Inside;
  TOutsideColoring& Outside;
  TGradient& Gradient;
};

// The content objects of a layer of a document.
TNetworkJobLayer NetworkJobLayer(TLayer& layer);

// Names embedded entries after their file (blanks become '*') and identifier: "file::entry", and
// "file::class::entry" for class entries.
class TEmbeddedNetworkWriter : public TEmbeddedEntryWriter {
 public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

 protected:
  std::string GetEntryName(std::string_view fileName, std::string_view entry, TEntryKind kind) override;
};

// The "network" section and the layer's sections, then the writer's end.
void BuildParameters(TParWriter& writer, const TNetworkJobLayer& layer, TCompute& strip);
// The whole job text (UTF-8 entry-file text).
std::string BuildEntryText(const TNetworkJobLayer& layer, TCompute& strip);
// The strip's start data; Stream stays empty for a strip without anti-aliasing that was never interrupted.
// ENetworkError when the strip's area does not lie inside its image.
void SaveStartData(TCompute& strip, TStream& stream);
// Sends the text with "PARM": first only its checksum and length, and the compressed text only when the server
// answers that it does not have it (code 7). Data's area and positions are the caller's; the rest is filled in.
// Returns the server's final result (0: loaded).
std::int32_t SendParameterText(TNetworkConnection& connection, const std::string& text,
                               TNetworkMessageParametersData data);

}  // namespace zt
