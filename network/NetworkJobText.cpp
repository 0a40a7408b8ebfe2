/*
 * Turns a strip and its layer into what goes to the server: a self-contained entry text and
 * optional binary start data. BuildEntryText writes the parameters entry through BuildParameters,
 * then adds the entries that the transformations, formula and colorings depend on.
 * SendParameterText offers a text by its checksum before sending it whole, and SaveStartData
 * writes pixels and resume state. The text announces through aa_enabled and resumable what the
 * start data holds, so the strip's status and anti-aliasing must not change between the two.
 */
#include "network/NetworkJobText.h"

#include <array>

#include "compiler/CodeGeneratorClasses.h"
#include "engine/calculation/Compute.h"
#include "engine/Layer.h"
#include "engine/LayerImage.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/streams/Checksum.h"
#include "foundation/NetworkAddress.h"
#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"
#include "formula/parameters/ParWriter.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "network/NetworkConnection.h"

namespace zt {
namespace {

constexpr std::string_view kParametersEntry = "parameters";
constexpr std::string_view kNetworkSection = "network";

// The identifiers of the "network" section's settings, indexed by their enumerations.
constexpr std::array<std::string_view, 3> kMethodIdentifiers{"guessing", "multipass", "linear"};
constexpr std::array<std::string_view, 3> kFormatIdentifiers{"index", "color", "floatcolor"};
constexpr std::array<std::string_view, 2> kSubdivisionIdentifiers{"2x2", "3x3"};
constexpr std::array<std::string_view, 3> kPrecisionIdentifiers{"double", "extended", "arbitrary"};

template <std::size_t N, class TEnum>
std::string_view Identifier(const std::array<std::string_view, N>& table, TEnum value) {
  // The enumeration's value is the index, so each table must keep its enumeration's order. A value
  // past the table's end makes at() throw std::out_of_range instead of yielding a wrong name.
  return table.at(static_cast<std::size_t>(value));
}

bool Inside(const TRect& r, std::int32_t width, std::int32_t height) {
  // Right and Bottom are exclusive, so they may equal the image's size; an empty rectangle within
  // the bounds passes too.
  return r.Left >= 0 && r.Top >= 0 && r.Left <= r.Right && r.Top <= r.Bottom && r.Right <= width &&
         r.Bottom <= height;
}

void WriteNetworkSection(TParWriter& writer, const TNetworkJobLayer& layer, TCompute& strip) {
  TLayerImage& image = strip.Image();
  IAnimationController& controller = *layer.Gradient.Controller();
  TAntiAliasingSettings& antiAliasing = strip.AntiAliasing();
  const TFloatConfiguration& floatConfig = layer.Formula.FloatConfig();
  writer.WriteLabel(kNetworkSection);
  writer.WriteInt("virtualwidth", layer.Mapping.VirtualWidth());
  writer.WriteInt("virtualheight", layer.Mapping.VirtualHeight());
  writer.WriteInt("frames", controller.FrameCount());
  writer.WriteInt("rate", controller.FrameRate());
  writer.WriteInt("width", image.Width());
  writer.WriteInt("height", image.Height());
  writer.WriteIdentifier("method", Identifier(kMethodIdentifiers, strip.Method()));
  writer.WriteIdentifier("format", Identifier(kFormatIdentifiers, image.Format()));
  writer.WriteBool("aa_enabled", antiAliasing.Enabled());
  if (antiAliasing.Enabled()) {
    writer.WriteInt("aa_depth", antiAliasing.Depth());
    writer.WriteIdentifier("aa_subdivisions", Identifier(kSubdivisionIdentifiers, antiAliasing.Subdivisions()));
    writer.WriteFloat("aa_threshold", antiAliasing.Threshold());
  }
  writer.WriteIdentifier("precision", Identifier(kPrecisionIdentifiers, floatConfig.Precision()));
  writer.WriteInt("decimals", floatConfig.Decimals());
  writer.WriteBool("resumable", strip.Status() == TComputeStatus::csInterrupted);
  writer.WriteBool("opaque", strip.ColorBlendMode() == TColorBlendMode::cbOpaque);
  // The client's settings that change the picture: the server calculates as the client does, whatever its own
  // settings say.
  writer.WriteBool("sse2", PlatformCodeGeneratorClass().UsesSSE2Code(floatConfig));
  writer.WriteBool("perturbation", layer.Formula.PerturbationAllowed());
  writer.WriteBool("seriesapproximation", layer.Formula.SeriesApproximationAllowed());
}

}  // namespace

TNetworkJobLayer NetworkJobLayer(TLayer& layer) {
  // The result holds references to the layer's own objects and must not outlive them.
  return {layer.Mapping(), layer.Formula(), layer.Inside(), layer.Outside(), layer.Gradient()};
}

std::string TEmbeddedNetworkWriter::GetEntryName(std::string_view fileName, std::string_view entry,
                                                 TEntryKind kind) {
  std::string name(fileName);
  for (char& c : name) {
    if (c == ' ') c = '*';
  }
  name += "::";
  if (kind == TEntryKind::ekClass) name += "class::";
  name += entry;
  return name;
}

void BuildParameters(TParWriter& writer, const TNetworkJobLayer& layer, TCompute& strip) {
  WriteNetworkSection(writer, layer, strip);
  layer.Mapping.SaveToPar(writer);
  layer.Formula.SaveToParEx(writer, {});
  layer.Inside.SaveToParEx(writer, {});
  layer.Outside.SaveToParEx(writer, {});
  layer.Gradient.SaveToParEx(writer, {TGradientSaveOption::gsColor, TGradientSaveOption::gsOpacity}, {});
  writer.WriteEnd();
}

std::string BuildEntryText(const TNetworkJobLayer& layer, TCompute& strip) {
  TEntryWriter collection;
  {
    TParWriter writer;
    BuildParameters(writer, layer, strip);
    TMemoryStream body;
    // The body is stored in ANSI, so its size must come from the converted bytes, not from the raw
    // text.
    const std::string bytes = Utf8ToAnsi(writer.GetRawText());
    body.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    body.SetPosition(0);
    collection.SaveEntry(body, kParametersEntry, "", TEntrySaveCompression::ecUncompressed, TEntryKind::ekEntry);
  }
  // One writer over the same collection takes the dependent entries, so they join the parameters
  // entry in one text.
  TEmbeddedNetworkWriter entries(collection, TEntrySaveCompression::ecUncompressed);
  TTransformList& transforms = layer.Mapping.Transforms();
  for (int i = 0; i < transforms.Count(); ++i) transforms.GetTransform(i).SaveDependentEntries(entries);
  layer.Formula.SaveDependentEntries(entries);
  layer.Inside.SaveDependentEntries(entries);
  layer.Outside.SaveDependentEntries(entries);
  return collection.GetAsText();
}

void SaveStartData(TCompute& strip, TStream& stream) {
  const bool antiAliasing = strip.AntiAliasing().Enabled();
  const bool interrupted = strip.Status() == TComputeStatus::csInterrupted;
  // Returning before the compression stream exists keeps even a zlib header out of the stream. The
  // area check below comes before it for the same reason.
  if (!antiAliasing && !interrupted) return;
  TLayerImage& image = strip.Image();
  const TRect& area = strip.Area();
  // Anti-aliasing takes one more column and row: area {0, 10, 640, 20} becomes {0, 10, 641, 21},
  // so the image must be at least 641 by 21 instead of 640 by 20.
  const TRect around{area.Left, area.Top, area.Right + 1, area.Bottom + 1};
  if (!Inside(antiAliasing ? around : area, image.Width(), image.Height()) ||
      (antiAliasing && interrupted && !image.PostProcessing()))
    throw ENetworkError("The strip does not lie inside its image.");
  TCompressionStream data(TCompressionLevel::clDefault, stream);
  if (antiAliasing) image.SaveImageBufferToStream(data, around);
  // The parts follow one another with no marker written here between them, so a reader must take
  // them in exactly this order.
  if (interrupted) {
    strip.Statistics().SaveResumeState(data);
    strip.SaveResumeState(data);
    // With anti-aliasing the image buffer has already gone out above, and the strip's own rows
    // come from the post-processing buffer; without it they come from the image buffer.
    if (antiAliasing)
      image.SavePostProcessingBufferToStream(data, area);
    else
      image.SaveImageBufferToStream(data, area);
  }
}

std::int32_t SendParameterText(TNetworkConnection& connection, const std::string& text,
                               TNetworkMessageParametersData data) {
  // Length and checksum describe the uncompressed ANSI bytes, not the UTF-8 text: a letter of two
  // UTF-8 bytes that the code page holds in one counts as 1.
  const std::string bytes = Utf8ToAnsi(text);
  data.Source = TNetworkMessageParametersData::kSourceCache;
  data.ParametersLength = static_cast<std::int32_t>(bytes.size());
  data.ParametersChecksum = UpdateCRC32(0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
  connection.SendParameters(data);
  std::int32_t result = connection.ReceiveResult();
  // Code 7 alone leads to a second message; success and every other error are final here.
  if (result != neParametersNotCached) return result;
  // The inner block destroys the compressor before Memory and Size are read, so the buffer is not
  // taken while compression is still under way.
  TMemoryStream compressed;
  {
    TCompressionStream compressor(TCompressionLevel::clDefault, compressed);
    compressor.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // Only Source changes for the second message. ParametersLength stays the uncompressed length;
  // the compressed size is passed separately.
  data.Source = TNetworkMessageParametersData::kSourcePayload;
  connection.SendParameters(data, compressed.Memory(), static_cast<std::int32_t>(compressed.Size()));
  return connection.ReceiveResult();
}

}  // namespace zt
