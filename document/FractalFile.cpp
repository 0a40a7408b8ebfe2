/*
 * Saves a document to a fractal file and restores it through a little-endian header that locates
 * the parameter text, the resume states and the layer images. The writer emits the header twice,
 * since the offsets are known only once text and states are written, and then appends one
 * compressed image per layer. The reader lets the parameters build the layers first, then fills in
 * their states and images; both sides rely on the layer order of DocumentLayers. Stream and layer
 * errors become EFractalFileError messages, and a lighter path extracts the parameter text alone.
 */
#include "document/FractalFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "document/PersistentFractal.h"
#include "engine/LayerImage.h"
#include "engine/ProgressManager.h"
#include "engine/calculation/ResumeState.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "layers/ConvertTable.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/EntryNames.h"
#include "formula/parameters/ParWriter.h"
#include "layers/CollectionParReader.h"

namespace zt {
namespace {

// Field offsets of the header.
constexpr std::size_t kVersionAt = 12;
constexpr std::size_t kParamOffsetAt = 16;
constexpr std::size_t kParamSizeAt = 20;
constexpr std::size_t kResumeOffsetAt = 24;
constexpr std::size_t kResumeSizeAt = 28;
constexpr std::size_t kImageOffsetAt = 32;
constexpr std::size_t kWidthAt = 36;
constexpr std::size_t kHeightAt = 40;
constexpr std::size_t kLayerCountAt = 44;
constexpr std::size_t kElapsedAt = 48;

using THeaderBytes = std::array<std::uint8_t, TFractalFileHeader::kSize>;

// Shifting puts the lowest byte first whatever the machine's own byte order: 0x0102 is stored as
// 02 01 followed by six zeros.
void Put64(THeaderBytes& bytes, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put32(THeaderBytes& bytes, std::size_t at, std::int32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

std::uint64_t Get64(const THeaderBytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

std::int32_t Get32(const THeaderBytes& bytes, std::size_t at) {
  // Reads eight bytes and keeps the low four, so a field must start at least eight bytes before
  // the header's end. The last 32-bit field, at 44, does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Get64(bytes, at) & 0xFFFFFFFFu));
}

bool MagicIs(const TFractalFileHeader& header, std::string_view magic) {
  return std::string_view(header.Magic.data(), header.Magic.size()) == magic;
}

// Start and size of a region that lies inside the file, not before From.
bool RegionInside(std::int64_t start, std::int64_t size, std::int64_t from, std::int64_t fileSize) {
  // The callers pass values from 32-bit fields, so the 64-bit sum cannot overflow. In a file of
  // 1000 bytes, start 64 with size 936 just fits and size 937 does not.
  return start >= from && size >= 0 && start + size <= fileSize;
}

// The parameters take the first fifth of an opening's progress, the images the rest.
constexpr std::int32_t kParameterProgressShare = 5;
// Equals 100 / kParameterProgressShare, so the images go on where the parameters stop. Change the
// two together.
constexpr std::int32_t kImageProgressStart = 20;

void ReportProgress(std::int32_t percentDone) { ProgressManager().Report(percentDone); }

// What a file holds does not fit what it claims.
[[noreturn]] void Corrupted() { throw EReadError("Fractal file is corrupted"); }

// Every layer of the document in the order of its flat item list.
std::vector<TLayer*> DocumentLayers(const TPersistentFractal& fractal) {
  // This order is part of the file format: states and images carry no layer names or numbers and
  // are matched by position alone. Groups yield no layer and are skipped.
  std::vector<TLayer*> layers;
  for (std::int32_t i = 0; i < fractal.All().Count(); ++i) {
    if (TLayer* layer = fractal.All().GetLayer(i)) layers.push_back(layer);
  }
  return layers;
}

// Replaces every index of an index image that lies outside the colour table (which the display would read past)
// by the empty index; false when there was one.
bool ClearIndicesOutsideTable(TLayerImage& image) {
  // Other formats hold no table indices, and an image without data has nothing to check, so both
  // count as valid.
  if (image.Format() != TLayerImageFormat::lfIndex || image.Data() == nullptr) return true;
  auto* pixels = reinterpret_cast<std::uint16_t*>(image.Data());
  const std::size_t count = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
  bool valid = true;
  for (std::uint16_t& index : std::span(pixels, count)) {
    if (index >= kConvertTableSize) {
      // The loop goes on after the first bad index, because the whole image has to be usable even
      // when the caller then reports an error.
      index = kEmptyIndex;
      valid = false;
    }
  }
  return valid;
}

// Maps k of count layers onto a part of the progress scale. With start 20, range 80 and three
// layers, the steps are 20, 46, 73 and 100. The product is formed in 64 bits before the division;
// count must not be zero, which holds for calls from inside a loop over the layers.
std::int32_t LayerProgress(std::int32_t start, std::int32_t range, std::size_t k, std::size_t count) {
  return start + static_cast<std::int32_t>(static_cast<std::int64_t>(range) * static_cast<std::int64_t>(k) /
                                           static_cast<std::int64_t>(count));
}

// Stream and layer errors of a read in the file's terms; other errors (of the parameter text) pass unchanged.
template <class TRead>
void TranslateReadErrors(const std::string& fileName, TRead read) {
  // Builds the exception only when a handler needs it. Handlers are tried in order, so
  // EStreamError at the end gets just what the more specific ones above did not take, and is
  // reported as a failure to open.
  const auto corrupted = [&] { return EFractalFileError("Could not read '" + fileName + "'. The file is corrupted"); };
  try {
    read();
  } catch (const EReadError&) {
    throw corrupted();
  } catch (const EResumeStateError&) {
    throw corrupted();
  } catch (const ELayerError&) {
    throw corrupted();
  } catch (const ELayerImageError&) {
    throw corrupted();
  } catch (const EZlibError&) {
    throw EFractalFileError("Could not decompress '" + fileName + "'. The file is corrupted");
  } catch (const EStreamError&) {
    throw EFractalFileError("Could not open '" + fileName + "'");
  }
}

// An EFractalFileError from FractalFileField matches none of these handlers and reaches the caller
// with its own message about the size limit.
template <class TWrite>
void TranslateWriteErrors(const std::string& fileName, TWrite write) {
  const auto full = [&] {
    return EFractalFileError("Could not write to '" + fileName + "'. The destination drive may be full");
  };
  try {
    write();
  } catch (const EWriteError&) {
    throw full();
  } catch (const EZlibError&) {
    throw full();
  } catch (const EStreamError&) {
    throw EFractalFileError("Could not create '" + fileName + "'");
  }
}

}  // namespace

// ---- TFractalFileHeader ----

TFractalFileHeader TFractalFileHeader::Create() {
  TFractalFileHeader header;
  std::memcpy(header.Magic.data(), kMagic.data(), kMagicLength);
  header.Version = kVersion;
  // The parameter text directly follows the header, so this offset is known from the start, unlike
  // the others.
  header.ParamOffset = kSize;
  return header;
}

TFractalFileHeader TFractalFileHeader::Read(TStream& stream) {
  THeaderBytes bytes;
  stream.ReadBuffer(bytes.data(), kSize);
  TFractalFileHeader header;
  std::memcpy(header.Magic.data(), bytes.data(), kMagicLength);
  header.Version = Get32(bytes, kVersionAt);
  header.ParamOffset = Get32(bytes, kParamOffsetAt);
  header.ParamSize = Get32(bytes, kParamSizeAt);
  header.ResumeOffset = Get32(bytes, kResumeOffsetAt);
  header.ResumeSize = Get32(bytes, kResumeSizeAt);
  header.ImageOffset = Get32(bytes, kImageOffsetAt);
  header.Width = Get32(bytes, kWidthAt);
  header.Height = Get32(bytes, kHeightAt);
  header.LayerCount = Get32(bytes, kLayerCountAt);
  // The time is stored as the bit pattern of a double, so a damaged file can yield NaN or infinity
  // here; IsConsistent rejects both.
  header.Elapsed = std::bit_cast<double>(Get64(bytes, kElapsedAt));
  return header;
}

void TFractalFileHeader::Write(TStream& stream) const {
  // Zeroed because the fields end at byte 56 while 64 bytes are written; the remaining eight would
  // otherwise be indeterminate.
  THeaderBytes bytes{};
  std::memcpy(bytes.data(), Magic.data(), kMagicLength);
  Put32(bytes, kVersionAt, Version);
  Put32(bytes, kParamOffsetAt, ParamOffset);
  Put32(bytes, kParamSizeAt, ParamSize);
  Put32(bytes, kResumeOffsetAt, ResumeOffset);
  Put32(bytes, kResumeSizeAt, ResumeSize);
  Put32(bytes, kImageOffsetAt, ImageOffset);
  Put32(bytes, kWidthAt, Width);
  Put32(bytes, kHeightAt, Height);
  Put32(bytes, kLayerCountAt, LayerCount);
  Put64(bytes, kElapsedAt, std::bit_cast<std::uint64_t>(Elapsed));
  stream.WriteBuffer(bytes.data(), kSize);
}

bool TFractalFileHeader::HasMagic() const { return MagicIs(*this, kMagic) || MagicIs(*this, kMagicAnyVersion); }

bool TFractalFileHeader::IsSupported() const {
  // The version limits only kMagic; a file with the other magic is accepted whatever its version
  // field says.
  return MagicIs(*this, kMagicAnyVersion) || (MagicIs(*this, kMagic) && Version <= kVersion);
}

bool TFractalFileHeader::IsConsistent(std::int64_t fileSize) const {
  // Each region must begin at or after the end of the one before, so gaps are allowed and overlaps
  // are not. With parameters at 64 of size 1000, the resume states may start at 1064 or later. The
  // images have no size in the header, so only their start is checked, and it may equal the file
  // size. Sums are widened to 64 bits before adding.
  return RegionInside(ParamOffset, ParamSize, kSize, fileSize) &&
         RegionInside(ResumeOffset, ResumeSize, std::int64_t{ParamOffset} + ParamSize, fileSize) &&
         RegionInside(ImageOffset, 0, std::int64_t{ResumeOffset} + ResumeSize, fileSize) && Width >= 0 &&
         Height >= 0 && LayerCount >= 0 && std::isfinite(Elapsed) && Elapsed >= 0;
}

std::int32_t FractalFileField(std::int64_t value, const std::string& fileName) {
  // The fields are signed, so the limit is 2147483647. Only the start of the images has to fit;
  // their data may run past it.
  if (value < 0 || value > std::numeric_limits<std::int32_t>::max()) {
    throw EFractalFileError("Could not write '" + fileName +
                            "'. The parameters and resume states of the fractal exceed the 2 GB a fractal file "
                            "can hold");
  }
  return static_cast<std::int32_t>(value);
}

// ---- TFractalReader ----

void TFractalReader::Execute() {
  TProgressOperation progress("Opening fractal file");
  TranslateReadErrors(FileName(), [&] {
    TFileStream file(FileName(), TFileMode::fmOpenRead);
    const TFractalFileHeader header = TFractalFileHeader::Read(file);
    // Checked before the document is touched, so a file refused here leaves it as it was.
    // Corrupted throws EReadError, which the surrounding translation turns into the message with
    // the file name.
    if (!header.IsSupported() || !header.IsConsistent(file.Size())) Corrupted();
    TPersistentFractal& fractal = Fractal();
    TUpdateBracket bracket(fractal, TPersistentFractal::kOpenFractalText);
    fractal.Stop();
    fractal.UpdateManager().SuspendUpdate();
    // Declared after the bracket and so run before it closes, also when an exception leaves the
    // block: display updates are on again by the time the bracket ends.
    TScopeExit resume([&] { fractal.UpdateManager().ResumeUpdate(); });
    ReadLayers(file, header);
  });
}

void TFractalReader::ReadLayers(TStream& stream, const TFractalFileHeader& header) {
  TPersistentFractal& fractal = Fractal();
  // Only the parameter text's bytes go to the reader.
  TMemoryStream text;
  stream.SetPosition(header.ParamOffset);
  text.CopyFrom(stream, header.ParamSize);
  text.SetPosition(0);
  {
    const std::unique_ptr<TInteractiveParReaderBase> reader =
        CreateInteractiveParReader(TParEntrySource::CreateFromStream(text));
    fractal.LoadFromParEx(*reader, kFullLoadOptions, [](TObject*, std::int32_t percentDone) {
      ReportProgress(percentDone / kParameterProgressShare);
    });
    reader->ShowWarnings();
  }
  fractal.Timer().SetElapsed(header.Elapsed);

  const std::vector<TLayer*> layers = DocumentLayers(fractal);
  const std::int32_t scale = fractal.AntiAliasingScale();
  // The parameter text decides which layers exist and how large they are; the header must agree
  // before states and images are read into them. A 640 x 480 document with scale 2 needs 1280 x
  // 960 in the header. The products are 64-bit so that large sizes cannot wrap into a match.
  if (std::int64_t{fractal.Width()} * scale != header.Width || std::int64_t{fractal.Height()} * scale != header.Height ||
      static_cast<std::int64_t>(layers.size()) != header.LayerCount)
    Corrupted();

  // The states are read from their own region, which each layer must use up exactly.
  TMemoryStream states;
  stream.SetPosition(header.ResumeOffset);
  states.CopyFrom(stream, header.ResumeSize);
  states.SetPosition(0);
  // The states follow each other without separators, so each layer has to consume exactly its own
  // for the next to start at the right place.
  for (TLayer* layer : layers) layer->LoadResumeState(states);
  if (states.Position() != states.Size()) Corrupted();

  stream.SetPosition(header.ImageOffset);
  for (std::size_t k = 0; k < layers.size(); ++k) {
    TLayer& layer = *layers[k];
    {
      TScopeExit clear([&] {
        // Whatever part of the image was read stays; nothing of it may lead the display out of the table.
        ClearIndicesOutsideTable(layer.Image());
      });
      // Made anew for each layer, since every image is a zlib stream of its own and the next one
      // begins where this one ends.
      TDecompressionStream image(stream);
      layer.LoadImageFromStream(image, LayerProgress(kImageProgressStart, 100 - kImageProgressStart, k, layers.size()),
                                LayerProgress(kImageProgressStart, 100 - kImageProgressStart, k + 1, layers.size()),
                                ReportProgress);
      // Exactly the image's bytes: this also moves the file to the end of this layer's zlib data.
      std::uint8_t extra = 0;
      if (image.Read(&extra, 1) != 0) Corrupted();
      // On success the cleaning is left to the check below. Had the guard done it already, the
      // check would find no bad index and the damage would go unreported.
      clear.Release();
    }
    // The bad indices are already replaced when this throws, so the partly loaded document can
    // still be displayed.
    if (!ClearIndicesOutsideTable(layer.Image())) Corrupted();
  }
}

// ---- TFractalWriter ----

void TFractalWriter::Execute() {
  TProgressOperation progress("Saving fractal file");
  TranslateWriteErrors(FileName(), [&] {
    TSafeFileStream file(FileName(), TFileMode::fmCreate);
    TPersistentFractal& fractal = Fractal();
    // Stopped so that the resume states and the images, written one after the other, describe the
    // same point of the calculation.
    fractal.Stop();
    {
      TScopeExit resume([&] { fractal.Resume(); });
      Write(file);
    }
    // Reached only when everything was written; an exception before this leaves the previous file
    // in place. The calculation is already running again by now.
    file.Commit();
  });
}

void TFractalWriter::Write(TStream& stream) {
  TPersistentFractal& fractal = Fractal();
  TParWriter parameters;
  fractal.SaveToParEx(parameters, {TFractalSaveOption::fsSaveRelativePaths});
  const std::vector<TLayer*> layers = DocumentLayers(fractal);

  TFractalFileHeader header = TFractalFileHeader::Create();
  header.Width = fractal.Width() * fractal.AntiAliasingScale();
  header.Height = fractal.Height() * fractal.AntiAliasingScale();
  header.LayerCount = static_cast<std::int32_t>(layers.size());
  header.Elapsed = fractal.Timer().Elapsed();
  // Reserves the header's 64 bytes; sizes and offsets are still missing and are filled in by the
  // second write.
  header.Write(stream);

  parameters.SaveToStream(stream, MakeEntryIdentifier(fractal.Caption()));
  // Relies on the header having been written at position 0: what lies beyond its 64 bytes is the
  // parameter text.
  header.ParamSize = FractalFileField(stream.Position() - TFractalFileHeader::kSize, FileName());
  header.ResumeOffset = FractalFileField(stream.Position(), FileName());
  for (TLayer* layer : layers) layer->SaveResumeState(stream);
  header.ImageOffset = FractalFileField(stream.Position(), FileName());
  // Needs no range check of its own, as both offsets have passed theirs and the later one is not
  // smaller.
  header.ResumeSize = header.ImageOffset - header.ResumeOffset;

  stream.SetPosition(0);
  header.Write(stream);
  // The second header write left the position at 64, inside the parameter text; without this the
  // images would overwrite it.
  stream.SetPosition(header.ImageOffset);
  for (std::size_t k = 0; k < layers.size(); ++k) {
    TCompressionStream image(TCompressionLevel::clDefault, stream);
    layers[k]->Image().SaveToStream(image, LayerProgress(0, 100, k, layers.size()),
                                    LayerProgress(0, 100, k + 1, layers.size()), ReportProgress);
    // Completes this layer's zlib data before the next stream starts behind it. The reader depends
    // on that end to find the following image.
    image.Finish();
  }
}

// ---- ReadFractalFileEntry ----

std::unique_ptr<TEntryReader> ReadFractalFileEntry(const std::string& fileName) {
  try {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    const TFractalFileHeader header = TFractalFileHeader::Read(stream);
    // Looser than opening the document: the version is ignored and only the parameter region is
    // checked, so damage to states or images does not hide the parameters. The check also bounds
    // the size before the text is read.
    if (!header.HasMagic() || !RegionInside(header.ParamOffset, header.ParamSize, 0, stream.Size())) return nullptr;
    stream.SetPosition(header.ParamOffset);
    const std::string text = ReadAnsiText(stream, header.ParamSize);
    std::unique_ptr<TEntryReader> entries = TEntryReader::CreateFromString(text, 0);
    // The stored title is the caption at the time of saving; the entry takes the present file name
    // instead, so a renamed file shows its new name.
    entries->RenameEntry(0, ExtractFileNameWithoutExt(fileName));
    return entries;
  } catch (const std::exception&) {
    // Any failure, from a missing file to text that cannot be parsed, looks to the caller like a
    // file without an entry.
    return nullptr;
  }
}

}  // namespace zt
