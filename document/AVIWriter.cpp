/*
 * Writes an AVI file with one video stream as a chain of RIFF parts, each small enough for 32-bit
 * sizes. The constructor writes the headers with zeros where values are not yet known, AddFrame
 * appends frames and starts a new part when the current one is full, and EndPart closes a part
 * with the index of its frames. Finish comes last and once: it closes the open part, then goes
 * back to fill in the counts and the super index. The output must therefore allow seeking back.
 */
#include "document/AVIWriter.h"

#include <algorithm>
#include <cmath>

#include "document/ByteOrder.h"

namespace zt {

namespace {

constexpr std::uint32_t kAvihSize = 56;
constexpr std::uint32_t kStrhSize = 56;
constexpr std::uint32_t kBitmapInfoSize = 40;
constexpr std::uint32_t kDmlhSize = 248;
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kIndexKeyFrame = 0x10;                // idx1
constexpr std::uint32_t kStandardIndexNotKeyFrame = 0x80000000;  // ix00: the size's top bit
constexpr std::uint8_t kIndexOfIndexes = 0;
constexpr std::uint8_t kIndexOfChunks = 1;
// Both kinds add up alike: 2 + 1 + 1 + 4 + 4 bytes, then 12 more, which are reserved in 'indx' and
// hold the base offset and a reserved field in 'ix00'.
constexpr std::uint32_t kIndexHeaderSize = 24;  // of 'indx' and 'ix00' without the chunk header
constexpr std::uint32_t kSuperIndexEntrySize = 16;
constexpr std::uint32_t kStandardIndexEntrySize = 8;
constexpr std::uint32_t kIdx1EntrySize = 16;
constexpr std::int64_t kChunkHeaderSize = 8;

void WriteLE64(TStream& stream, std::uint64_t value) {
  WriteLE32(stream, static_cast<std::uint32_t>(value));
  WriteLE32(stream, static_cast<std::uint32_t>(value >> 32));
}

// Writes Value at Position and comes back.
void PatchLE32(TStream& stream, std::int64_t position, std::uint32_t value) {
  const std::int64_t end = stream.Position();
  stream.SetPosition(position);
  WriteLE32(stream, value);
  stream.SetPosition(end);
}

}  // namespace

// The headers go out here, so constructing the writer can already fail with a stream error. Frame
// chunks are named "00db" for uncompressed frames and "00dc" for compressed ones.
TAVIFileWriter::TAVIFileWriter(TStream& output, const TAVIStreamInfo& info)
    : FOutput(output), FInfo(info), FChunkId(info.Handler == 0 ? "00db" : "00dc") {
  BeginPart(true);
}

void TAVIFileWriter::WriteChunkHeader(const char* id, std::uint32_t size) {
  FOutput.WriteBuffer(id, 4);
  WriteLE32(FOutput, size);
}

// A chunk's or list's size: everything after its 8-byte header up to the current position.
void TAVIFileWriter::PatchSize(std::int64_t chunkStart) {
  // A chunk that starts at 100 and ends at 160 gets the size 52, written at 104.
  PatchLE32(FOutput, chunkStart + 4, static_cast<std::uint32_t>(FOutput.Position() - chunkStart - kChunkHeaderSize));
}

void TAVIFileWriter::BeginPart(bool first) {
  // Each finished part holds one entry of the super index, whose room was fixed when the headers
  // were written, so no part may start once the entries are used up.
  if (!first && FIndexChunks.size() == kSuperIndexEntries) throw EWriteError("The AVI file is too large");
  FPart.Start = FOutput.Position();
  WriteChunkHeader("RIFF", 0);
  FOutput.WriteBuffer(first ? "AVI " : "AVIX", 4);
  if (first) WriteHeaders();
  // Kept as the base from which the frame offsets of this part's index are counted.
  FPart.MoviStart = FOutput.Position();
  WriteChunkHeader("LIST", 0);
  FOutput.WriteBuffer("movi", 4);
}

void TAVIFileWriter::WriteHeaders() {
  const std::int64_t hdrl = FOutput.Position();
  WriteChunkHeader("LIST", 0);
  FOutput.WriteBuffer("hdrl", 4);

  WriteChunkHeader("avih", kAvihSize);
  // Microseconds per frame: a scale of 1024 and a rate of 25600 give 40000. A rate of 0 is written
  // as 0 to avoid the division.
  WriteLE32(FOutput, FInfo.Rate == 0 ? 0 : static_cast<std::uint32_t>(std::llround(1e6 * FInfo.Scale / FInfo.Rate)));
  WriteLE32(FOutput, 0);  // maximum data rate
  WriteLE32(FOutput, 0);  // padding granularity
  WriteLE32(FOutput, kAvifHasIndex);
  // The positions noted in these headers are where Finish later writes the frame counts and buffer
  // sizes.
  FAvihFramesPosition = FOutput.Position();
  WriteLE32(FOutput, 0);
  WriteLE32(FOutput, 0);  // initial frames
  WriteLE32(FOutput, 1);  // streams
  FAvihBufferPosition = FOutput.Position();
  WriteLE32(FOutput, FInfo.SuggestedBufferSize);
  WriteLE32(FOutput, static_cast<std::uint32_t>(FInfo.Width));
  WriteLE32(FOutput, static_cast<std::uint32_t>(FInfo.Height));
  WriteZeros(FOutput, 16);

  const std::int64_t strl = FOutput.Position();
  WriteChunkHeader("LIST", 0);
  FOutput.WriteBuffer("strl", 4);
  WriteChunkHeader("strh", kStrhSize);
  FOutput.WriteBuffer("vids", 4);
  WriteLE32(FOutput, FInfo.Handler);
  WriteLE32(FOutput, 0);  // flags
  WriteLE32(FOutput, 0);  // priority and language
  WriteLE32(FOutput, 0);  // initial frames
  WriteLE32(FOutput, FInfo.Scale);
  WriteLE32(FOutput, FInfo.Rate);
  WriteLE32(FOutput, 0);  // start
  FStrhLengthPosition = FOutput.Position();
  WriteLE32(FOutput, 0);
  FStrhBufferPosition = FOutput.Position();
  WriteLE32(FOutput, FInfo.SuggestedBufferSize);
  WriteLE32(FOutput, FInfo.Quality);
  WriteLE32(FOutput, 0);  // sample size: frames vary
  WriteLE16(FOutput, 0);
  WriteLE16(FOutput, 0);
  // The frame rectangle's right and bottom edges have 16 bits each, so larger sides would be cut
  // off here.
  WriteLE16(FOutput, static_cast<std::uint32_t>(FInfo.Width));
  WriteLE16(FOutput, static_cast<std::uint32_t>(FInfo.Height));

  WriteChunkHeader("strf", kBitmapInfoSize);
  WriteLE32(FOutput, kBitmapInfoSize);
  WriteLE32(FOutput, static_cast<std::uint32_t>(FInfo.Width));
  WriteLE32(FOutput, static_cast<std::uint32_t>(FInfo.Height));  // positive: bottom-up
  WriteLE16(FOutput, 1);
  WriteLE16(FOutput, 24);
  WriteLE32(FOutput, FInfo.Compression);
  WriteLE32(FOutput, FInfo.ImageSize);
  WriteLE32(FOutput, FInfo.PixelsPerMetre);
  WriteLE32(FOutput, FInfo.PixelsPerMetre);
  WriteLE32(FOutput, 0);
  WriteLE32(FOutput, 0);

  FSuperIndexPosition = FOutput.Position();
  // The super index gets its full room now, because the frames follow it and it cannot grow later.
  // Unused entries stay zero.
  WriteChunkHeader("indx", kIndexHeaderSize + kSuperIndexEntries * kSuperIndexEntrySize);
  // Entry sizes are given in 32-bit units, so 16 bytes are written as 4.
  WriteLE16(FOutput, kSuperIndexEntrySize / 4);
  FOutput.WriteBuffer(&kIndexOfIndexes, 1);  // sub-type 0
  FOutput.WriteBuffer(&kIndexOfIndexes, 1);
  WriteLE32(FOutput, 0);  // entries in use
  FOutput.WriteBuffer(FChunkId, 4);
  WriteZeros(FOutput, 12 + kSuperIndexEntries * kSuperIndexEntrySize);
  PatchSize(strl);
  PatchSize(hdrl);

  const std::int64_t odml = FOutput.Position();
  WriteChunkHeader("LIST", 0);
  FOutput.WriteBuffer("odml", 4);
  WriteChunkHeader("dmlh", kDmlhSize);
  FDmlhFramesPosition = FOutput.Position();
  WriteZeros(FOutput, kDmlhSize);
  PatchSize(odml);
}

void TAVIFileWriter::AddFrame(const void* data, std::uint32_t size, bool keyFrame) {
  const std::int64_t padded = size + (size & 1);
  // The room the closing indexes will need with this frame included. As the tenth frame of the
  // first part it makes 32 + 80 bytes for 'ix00' and 8 + 160 for 'idx1', 280 in all; later parts
  // have no 'idx1'.
  const std::int64_t indexes = kChunkHeaderSize + kIndexHeaderSize + (FPartFrames.size() + 1) * kStandardIndexEntrySize +
                               (FFirstPart ? kChunkHeaderSize + (FPartFrames.size() + 1) * kIdx1EntrySize : 0);
  // A part without frames takes the frame whatever its size; otherwise an empty part would be
  // closed and its super index entry spent.
  if (!FPartFrames.empty() &&
      FOutput.Position() + kChunkHeaderSize + padded + indexes - FPart.Start > kRiffPartLimit) {
    EndPart();
    BeginPart(false);
  }
  WriteChunkHeader(FChunkId, size);
  // The offset is that of the frame's data, just past its chunk header; both indexes are computed
  // from it.
  FPartFrames.push_back({FOutput.Position(), size, keyFrame});
  if (FFirstPart) ++FFirstPartFrameCount;
  FOutput.WriteBuffer(data, size);
  // Chunks start at even distances, so an odd frame gets a pad byte that its size leaves out: 5
  // bytes of data take 8 + 6 in the file.
  if (size & 1) FOutput.WriteBuffer("", 1);
  ++FTotalFrames;
  FMaxFrameSize = std::max(FMaxFrameSize, size);
}

void TAVIFileWriter::EndPart() {
  // The standard index of this part closes its 'movi' list.
  const std::int64_t index = FOutput.Position();
  const auto entries = static_cast<std::uint32_t>(FPartFrames.size());
  WriteChunkHeader("ix00", kIndexHeaderSize + entries * kStandardIndexEntrySize);
  WriteLE16(FOutput, kStandardIndexEntrySize / 4);
  FOutput.WriteBuffer(&kIndexOfIndexes, 1);  // sub-type 0
  FOutput.WriteBuffer(&kIndexOfChunks, 1);
  WriteLE32(FOutput, entries);
  FOutput.WriteBuffer(FChunkId, 4);
  // The base is a 64-bit file position, which lets the entries stay at 32 bits even in parts far
  // into a large file.
  WriteLE64(FOutput, static_cast<std::uint64_t>(FPart.MoviStart));
  WriteLE32(FOutput, 0);
  std::vector<std::uint8_t> table;
  table.reserve(entries * kStandardIndexEntrySize);
  auto put32 = [&table](std::uint32_t v) {
    table.insert(table.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  };
  for (const TFrameEntry& frame : FPartFrames) {
    // Counted from the start of the 'movi' list to the frame's data: 20 for the first frame, after
    // 12 bytes of list header and 8 of chunk header.
    put32(static_cast<std::uint32_t>(frame.Offset - FPart.MoviStart));
    put32(frame.Size | (frame.KeyFrame ? 0 : kStandardIndexNotKeyFrame));
  }
  FOutput.WriteBuffer(table.data(), static_cast<std::int64_t>(table.size()));
  FIndexChunks.push_back(index);
  // Unlike the size in the chunk's own header, this one includes those 8 header bytes.
  FIndexSizes.push_back(static_cast<std::uint32_t>(FOutput.Position() - index));
  FIndexDurations.push_back(entries);
  // Done before 'idx1' is written, so that index lies behind the 'movi' list and not inside it.
  PatchSize(FPart.MoviStart);

  if (FFirstPart) {
    // The legacy index of the first part; offsets count from the 'movi' list type.
    table.clear();
    for (const TFrameEntry& frame : FPartFrames) {
      table.insert(table.end(), FChunkId, FChunkId + 4);
      put32(frame.KeyFrame ? kIndexKeyFrame : 0);
      // Points to the frame's chunk header, not its data, so the first frame has 4 here where
      // 'ix00' has 20.
      put32(static_cast<std::uint32_t>(frame.Offset - kChunkHeaderSize - (FPart.MoviStart + kChunkHeaderSize)));
      put32(frame.Size);
    }
    WriteChunkHeader("idx1", static_cast<std::uint32_t>(table.size()));
    FOutput.WriteBuffer(table.data(), static_cast<std::int64_t>(table.size()));
  }
  PatchSize(FPart.Start);
  FPartFrames.clear();
  // From now on AddFrame counts frames only in the total and leaves 'idx1' out of its estimate.
  FFirstPart = false;
}

// With no frames added this still closes the first part, with indexes of zero entries.
void TAVIFileWriter::Finish() {
  EndPart();
  // The main header counts the first part's frames only; the stream header and 'dmlh' get the
  // total over all parts.
  PatchLE32(FOutput, FAvihFramesPosition, FFirstPartFrameCount);
  PatchLE32(FOutput, FStrhLengthPosition, FTotalFrames);
  PatchLE32(FOutput, FDmlhFramesPosition, FTotalFrames);
  // Zero means the caller did not know the buffer size in advance, so the largest frame written
  // takes its place.
  if (FInfo.SuggestedBufferSize == 0) {
    PatchLE32(FOutput, FAvihBufferPosition, FMaxFrameSize);
    PatchLE32(FOutput, FStrhBufferPosition, FMaxFrameSize);
  }
  const std::int64_t end = FOutput.Position();
  // Skips the chunk header and the 4 bytes of entry size and types, to the count of entries in
  // use.
  FOutput.SetPosition(FSuperIndexPosition + kChunkHeaderSize + 4);
  WriteLE32(FOutput, static_cast<std::uint32_t>(FIndexChunks.size()));
  FOutput.SetPosition(FSuperIndexPosition + kChunkHeaderSize + kIndexHeaderSize);
  for (std::size_t i = 0; i < FIndexChunks.size(); ++i) {
    WriteLE64(FOutput, static_cast<std::uint64_t>(FIndexChunks[i]));
    WriteLE32(FOutput, FIndexSizes[i]);
    WriteLE32(FOutput, FIndexDurations[i]);
  }
  // Leaves the stream at the end of the movie rather than inside its headers.
  FOutput.SetPosition(end);
}

}  // namespace zt
