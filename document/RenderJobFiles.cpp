/*
 * Keeps a render job on disk as numbered files and finds out after a stop where to go on. The
 * header file holds the settings and the layout; most other files begin with a 16-byte header and
 * a directory of 8-byte offsets, one per frame or item, and go through OpenDataFile. Writers that
 * add to a file store a record of size 0, then the data, then the true size, so an interrupted
 * write shows. ScanResumePoint combines what the block files and post-processing files still hold.
 * The frame range, block count and window size in FHeader must be those the files were written
 * with.
 */
#include "document/RenderJobFiles.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <filesystem>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "foundation/files/FolderTree.h"
#include "foundation/files/Paths.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/streams/ZlibStream.h"

namespace zt {

// Put, Get and the directory reads copy values in the machine's own byte order, so another order
// would give files that cannot be exchanged.
static_assert(std::endian::native == std::endian::little, "job files are little-endian");

namespace {

using TRenderJobHeaderBytes = std::uint8_t[16];

// Eight bytes of magic, four of version and four of slot count come before the directory.
constexpr std::int64_t kDirectoryStart = 16;

template <typename T>
void Put(std::uint8_t* bytes, std::size_t offset, T value) {
  // Copied bytewise because offsets such as 12 or 44 are not aligned for a double. The caller
  // names T, which fixes the width in the file, and must see that offset plus size stays within
  // the array.
  std::memcpy(bytes + offset, &value, sizeof value);
}

template <typename T>
T Get(const std::uint8_t* bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

template <typename T>
void RenderJobFilesWriteValue(TStream& stream, T value) {
  // T decides how many bytes are written, so a constant needs its type named.
  stream.WriteBuffer(&value, sizeof value);
}

// False when the stream ends before Count bytes.
bool ReadExactly(TStream& stream, void* buffer, std::int64_t count) { return stream.Read(buffer, count) == count; }

// Magic (4 UTF-16LE characters), version and slot count of a directory file.
void MakeDirectoryHeader(const char (&magic)[5], std::int32_t version, std::int32_t slots, TRenderJobHeaderBytes& header) {
  // Each character takes two bytes, the second 0, so the magic fills bytes 0 to 7.
  for (int i = 0; i < 4; ++i) {
    header[2 * i] = static_cast<std::uint8_t>(magic[i]);
    header[2 * i + 1] = 0;
  }
  Put<std::int32_t>(header, 8, version);
  Put<std::int32_t>(header, 12, slots);
}

// Slot 0 lies at 16, slot 3 at 40. Called with the slot count it gives the end of the directory,
// the first place where data may lie.
std::int64_t EntryOffset(std::int32_t slot) { return kDirectoryStart + 8 * std::int64_t{slot}; }

// Slots count from the job's first frame: with BeginFrame 10, frame 12 is slot 2.
std::int64_t FrameSlot(const TRenderJobHeader& header, std::int32_t frame) { return frame - header.BeginFrame; }

// The first 16 bytes of a directory file, all of them as expected.
void CheckDirectoryHeader(TStream& stream, const TRenderJobHeaderBytes& header) {
  TRenderJobHeaderBytes stored;
  // The comparison covers the slot count too, so a file written for another number of frames or
  // items is refused.
  if (!ReadExactly(stream, stored, sizeof stored) || std::memcmp(stored, header, sizeof stored) != 0)
    throw ERenderError(kInvalidDirectoryHeader);
}

void RecordBytes(const TRenderBlockRecord& record, std::uint8_t (&bytes)[TRenderBlockRecord::kSize]) {
  // The fields are packed by hand, with the double directly behind three 4-byte integers, so
  // padding in the struct does not reach the file.
  Put<std::int32_t>(bytes, 0, record.Size);
  Put<std::int32_t>(bytes, 4, record.ItemIndex);
  Put<std::int32_t>(bytes, 8, static_cast<std::int32_t>(record.State));
  Put<double>(bytes, 12, record.Elapsed);
}

void WriteRecord(TStream& stream, const TRenderBlockRecord& record) {
  std::uint8_t bytes[TRenderBlockRecord::kSize];
  RecordBytes(record, bytes);
  stream.WriteBuffer(bytes, sizeof bytes);
}

// The record at the stream's position when it is complete: read whole, a size that covers it and that the file
// holds, a known state.
bool ReadCompleteRecord(TStream& stream, TRenderBlockRecord& record) {
  // Taken before reading because Size counts from the record's first byte, the record itself
  // included.
  const std::int64_t start = stream.Position();
  std::uint8_t bytes[TRenderBlockRecord::kSize];
  if (!ReadExactly(stream, bytes, sizeof bytes)) return false;
  record.Size = Get<std::int32_t>(bytes, 0);
  record.ItemIndex = Get<std::int32_t>(bytes, 4);
  const auto state = Get<std::int32_t>(bytes, 8);
  record.Elapsed = Get<double>(bytes, 12);
  // The size 0 that SaveBlock writes first fails here, which is how a frame interrupted during its
  // payload is recognised.
  if (record.Size < TRenderBlockRecord::kSize || start + record.Size > stream.Size()) return false;
  if (state < 0 || state > static_cast<std::int32_t>(TRenderBlockState::bsFinished)) return false;
  record.State = static_cast<TRenderBlockState>(state);
  return true;
}

// The merged image (Layer -1) or a layer's image of the finished block whose record starts at Start, at Bytes
// bytes a pixel, read whole into Buffer (nothing kept without one). Raises ERenderError with what is wrong.
void ReadFinishedBlockImage(TStream& file, std::int64_t start, std::int32_t layer, std::int64_t bytes,
                            std::uint8_t* buffer) {
  file.SetPosition(start);
  TRenderBlockRecord record;
  if (layer < -1 || !ReadCompleteRecord(file, record) || record.State != TRenderBlockState::bsFinished)
    throw ERenderError(kInvalidBlockImage);
  // Entry 0 is the table's own size, the merged image's offset; entry k + 1 the offset of layer k.
  const std::int64_t table = start + TRenderBlockRecord::kSize, end = start + record.Size;
  std::int32_t tableSize = 0, entry = 0;
  // With two layers the table has three entries and tableSize is 12. Layer 1 is read at byte 8;
  // layer 2 would need byte 12 and is refused. The sums are made in 64 bits, so a wild value from
  // the file cannot wrap.
  if (!ReadExactly(file, &tableSize, sizeof tableSize) || tableSize % 4 != 0 ||
      4 * std::int64_t{layer + 1} >= tableSize || table + tableSize > end)
    throw ERenderError(kInvalidBlockImage);
  file.SetPosition(table + 4 * std::int64_t{layer + 1});
  // Offsets count from the start of the table. A valid one points behind the table and before the
  // end of the record.
  if (!ReadExactly(file, &entry, sizeof entry) || entry < tableSize || table + entry >= end)
    throw ERenderError(kInvalidBlockImage);
  file.SetPosition(table + entry);
  try {
    TDecompressionStream zip(file);
    std::vector<std::uint8_t> scratch;
    // Without a buffer the image is still decompressed, so that the length and checksum tests
    // below take place.
    if (buffer == nullptr) {
      scratch.resize(static_cast<std::size_t>(bytes));
      buffer = scratch.data();
    }
    std::uint8_t extra = 0;
    // Exactly the image's bytes, and the end of its stream with the checksum over them.
    if (zip.Read(buffer, bytes) != bytes || zip.Read(&extra, 1) != 0) throw ERenderError(kInvalidBlockImage);
  } catch (const EZlibError& e) {
    // Turned into ERenderError so that callers get one kind of error for a bad image, with zlib's
    // detail kept when there is one.
    throw ERenderError("damaged compressed image (" + (e.Detail().empty() ? std::string(e.what()) : e.Detail()) +
                       ")");
  }
  // Reading that went past the record's end used bytes that do not belong to this frame.
  if (file.Position() > end) throw ERenderError(kInvalidBlockImage);
}

std::string HexNumber(std::uint32_t value, int digits) {
  char text[16];
  // The precision is a minimum: 26 with 4 digits gives "001A", while a larger number gets the
  // digits it needs, at most 8 for 32 bits.
  std::snprintf(text, sizeof text, "%.*X", digits, value);
  return text;
}

}  // namespace

// ---- the header ----

bool IsRenderWindowAllowed(std::int64_t width, std::int64_t height) {
  // A negative side counts as 0, so an empty or inverted window passes. The sides are tested
  // before the product, which is thus made from limited numbers in 64 bits.
  width = std::max<std::int64_t>(width, 0);
  height = std::max<std::int64_t>(height, 0);
  return width <= kMaxRenderSize && height <= kMaxRenderSize &&
         width * height * kRenderImageBytesPerPixel < kMaxRenderImageBytes;
}

void TRenderJobHeader::SaveToStream(TStream& stream) const {
  // Converted first because the lengths in the fixed part count the converted bytes, which can
  // differ from the UTF-8 length for characters outside ASCII.
  const std::string caption = Utf8ToAnsi(Caption), destination = Utf8ToAnsi(Destination),
                    parameters = Utf8ToAnsi(Parameters), source = Utf8ToAnsi(Source);
  // Zeroed so that a byte no field covers has a fixed value in the file.
  std::uint8_t fixed[kFixedSize] = {};
  TRenderJobHeaderBytes magic;
  MakeDirectoryHeader("ZTRJ", kVersion, 0, magic);
  // Takes the magic alone from the directory header; bytes 8 to 15 hold the job's version and
  // ParameterIndex instead of a version and slot count.
  std::memcpy(fixed, magic, 8);
  Put<std::int32_t>(fixed, 8, kVersion);
  Put<std::int32_t>(fixed, 12, ParameterIndex);
  Put<std::int32_t>(fixed, 16, WindowWidth);
  Put<std::int32_t>(fixed, 20, WindowHeight);
  Put<std::int32_t>(fixed, 24, BlockHeight);
  Put<std::int32_t>(fixed, 28, BlockCount);
  Put<std::int32_t>(fixed, 32, BeginFrame);
  Put<std::int32_t>(fixed, 36, EndFrame);
  Put<std::int32_t>(fixed, 40, static_cast<std::int32_t>(PostProcessKind));
  Put<double>(fixed, 44, PostProcessTotal);
  Put<std::int32_t>(fixed, 52, AntiAliasing.Depth());
  Put<std::int32_t>(fixed, 56, static_cast<std::int32_t>(AntiAliasing.Subdivisions()));
  Put<double>(fixed, 60, AntiAliasing.Threshold());
  Put<std::int32_t>(fixed, 68, static_cast<std::int32_t>(caption.size()));
  Put<std::int32_t>(fixed, 72, static_cast<std::int32_t>(destination.size()));
  Put<std::int32_t>(fixed, 76, Ordinal(Format));
  Put<std::int32_t>(fixed, 80, Height);
  Put<std::int32_t>(fixed, 84, static_cast<std::int32_t>(Mode));
  Put<double>(fixed, 88, MotionBlur);
  // Options take the low 16 bits; LoadFromStream refuses a header with a higher bit set.
  Put<std::uint32_t>(fixed, 96, Options.Bits() & 0xFFFF);
  Put<std::int32_t>(fixed, 100, static_cast<std::int32_t>(parameters.size()));
  Put<std::int32_t>(fixed, 104, RequestedBeginFrame);
  Put<std::int32_t>(fixed, 108, RequestedEndFrame);
  Put<double>(fixed, 112, Resolution);
  Put<std::int32_t>(fixed, 120, static_cast<std::int32_t>(source.size()));
  Put<std::int32_t>(fixed, 124, Width);
  Put<std::int32_t>(fixed, 128, Window.Left);
  Put<std::int32_t>(fixed, 132, Window.Top);
  Put<std::int32_t>(fixed, 136, Window.Right);
  Put<std::int32_t>(fixed, 140, Window.Bottom);
  stream.WriteBuffer(fixed, sizeof fixed);
  // The texts follow without separators, in the order LoadFromStream reads them; their lengths in
  // the fixed part are what tells them apart.
  for (const std::string* text : {&caption, &destination, &parameters, &source})
    stream.WriteBuffer(text->data(), static_cast<std::int64_t>(text->size()));
  Settings.SaveToStream(stream);
}

// Reads and checks the file's values in locals first. Apart from Settings, which loads itself from
// the stream, the members are assigned after the last check, so a refused file leaves them
// unchanged.
void TRenderJobHeader::LoadFromStream(TStream& stream) {
  std::uint8_t fixed[kFixedSize];
  if (!ReadExactly(stream, fixed, sizeof fixed)) throw ERenderError(kInvalidJobHeader);
  TRenderJobHeaderBytes magic;
  MakeDirectoryHeader("ZTRJ", kVersion, 0, magic);
  if (std::memcmp(fixed, magic, 8) != 0 || Get<std::int32_t>(fixed, 8) != kVersion)
    throw ERenderError(kInvalidJobHeader);
  // Enumerations are kept as plain integers until their range is checked, and cast at the end.
  const auto format = Get<std::int32_t>(fixed, 76);
  const auto mode = Get<std::int32_t>(fixed, 84);
  const auto subdivisions = Get<std::int32_t>(fixed, 56);
  const auto kind = Get<std::int32_t>(fixed, 40);
  const auto options = Get<std::uint32_t>(fixed, 96);
  const std::int32_t lengths[4] = {Get<std::int32_t>(fixed, 68), Get<std::int32_t>(fixed, 72),
                                   Get<std::int32_t>(fixed, 100), Get<std::int32_t>(fixed, 120)};
  const std::int32_t windowWidth = Get<std::int32_t>(fixed, 16), windowHeight = Get<std::int32_t>(fixed, 20);
  const std::int32_t blockHeight = Get<std::int32_t>(fixed, 24), blockCount = Get<std::int32_t>(fixed, 28);
  // The last frame must stay below INT32_MAX because the scans form the number one past it in 32
  // bits. The limit on the span bounds the size of the directories made from it.
  const std::int32_t beginFrame = Get<std::int32_t>(fixed, 32), endFrame = Get<std::int32_t>(fixed, 36);
  // A layout the job could not have computed would send the resume scan and the export astray.
  bool valid = format >= 0 && format < kExportFormatCount && (mode == 0 || mode == 1) &&
               (subdivisions == 0 || subdivisions == 1) && kind >= 0 && kind <= 2 && (options >> 16) == 0 &&
               windowWidth >= 0 && windowHeight >= 0 && blockCount >= 0 && beginFrame <= endFrame &&
               endFrame < INT32_MAX && std::int64_t{endFrame} - beginFrame < std::int64_t{1} << 28;
  // A job without blocks has no layout to check. Otherwise the count must be the height divided by
  // the block height, rounded up: 480 rows in blocks of 100 give 479 / 100 + 1 = 5.
  if (valid && blockCount > 0)
    valid = blockHeight >= 1 && blockHeight <= windowHeight && windowWidth >= 1 &&
            blockCount == (windowHeight - 1) / blockHeight + 1;
  // Summed in 64 bits, as four large lengths would overflow 32. The sum is compared with the bytes
  // left before a text is read, so a damaged length cannot ask for a huge buffer.
  std::int64_t textBytes = 0;
  for (std::int32_t length : lengths) {
    valid = valid && length >= 0;
    textBytes += length;
  }
  if (!valid || textBytes > stream.Size() - stream.Position()) throw ERenderError(kInvalidJobHeader);
  // A size the dialog would not have accepted would calculate for ever, or not fit in memory.
  const std::int32_t width = Get<std::int32_t>(fixed, 124), height = Get<std::int32_t>(fixed, 80);
  const TRect window{Get<std::int32_t>(fixed, 128), Get<std::int32_t>(fixed, 132), Get<std::int32_t>(fixed, 136),
                     Get<std::int32_t>(fixed, 140)};
  // The window's sides are subtracted in 64 bits because edges read from a file may lie far enough
  // apart to overflow 32.
  if (width > kMaxRenderSize || height > kMaxRenderSize ||
      !IsRenderWindowAllowed(std::int64_t{window.Right} - window.Left, std::int64_t{window.Bottom} - window.Top) ||
      !IsRenderWindowAllowed(windowWidth, windowHeight)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s: the image of %d x %d pixels, its window (%d, %d, %d, %d) or the layout of %d x %d pixels "
                  "exceeds %d pixels a side or 2 GB",
                  kInvalidJobHeader, width, height, window.Left, window.Top, window.Right, window.Bottom,
                  windowWidth, windowHeight, kMaxRenderSize);
    throw ERenderError(text);
  }
  std::string texts[4];
  for (int i = 0; i < 4; ++i) texts[i] = ReadAnsiText(stream, lengths[i]);
  // The export settings record: its configuration must lie within the file.
  const std::int64_t settingsStart = stream.Position();
  // Looks ahead at the fixed part of the settings, whose bytes 22 to 25 hold the length of what
  // follows. After the test the stream goes back, since Settings.LoadFromStream reads the record
  // from its start.
  std::uint8_t settingsFixed[26];
  if (!ReadExactly(stream, settingsFixed, sizeof settingsFixed) ||
      Get<std::int32_t>(settingsFixed, 22) > stream.Size() - stream.Position())
    throw ERenderError(kInvalidJobHeader);
  stream.SetPosition(settingsStart);
  Settings.LoadFromStream(stream);

  ParameterIndex = Get<std::int32_t>(fixed, 12);
  WindowWidth = windowWidth;
  WindowHeight = windowHeight;
  BlockHeight = blockHeight;
  BlockCount = blockCount;
  BeginFrame = beginFrame;
  EndFrame = endFrame;
  PostProcessKind = static_cast<TRenderPostProcessKind>(kind);
  PostProcessTotal = Get<double>(fixed, 44);
  AntiAliasing.SetDepth(Get<std::int32_t>(fixed, 52));
  AntiAliasing.SetSubdivisions(static_cast<TAntiAliasingSubdivisions>(subdivisions));
  AntiAliasing.SetThreshold(Get<double>(fixed, 60));
  Caption = std::move(texts[0]);
  Destination = std::move(texts[1]);
  Parameters = std::move(texts[2]);
  Source = std::move(texts[3]);
  Format = static_cast<TExportFormat>(format);
  Mode = static_cast<TRenderMode>(mode);
  MotionBlur = Get<double>(fixed, 88);
  Options = TRenderOptions::FromBits(options);
  RequestedBeginFrame = Get<std::int32_t>(fixed, 104);
  RequestedEndFrame = Get<std::int32_t>(fixed, 108);
  Resolution = Get<double>(fixed, 112);
  Width = width;
  Height = height;
  Window = window;
}

// ---- directory files ----

std::unique_ptr<TFileStream> OpenDataFile(const std::string& fileName, const std::uint8_t (&header)[16],
                                          std::int32_t slot, TRenderFileMode mode,
                                          std::span<const std::uint8_t> placeholder) {
  // The caller's header serves twice: it is written into a new file, and an existing file must
  // match it byte for byte. Its slot count also bounds the slot.
  const std::int32_t slots = Get<std::int32_t>(header, 12);
  if (slot < 0 || slot >= slots) throw ERenderError(kNoDataInDirectory);
  std::unique_ptr<TFileStream> file;
  if (mode == TRenderFileMode::rfCreate) {
    file = std::make_unique<TFileStream>(fileName, TFileMode::fmCreate, kJobFileLinks);
    // The vector starts as zeros, and a zero entry marks an unused slot.
    std::vector<std::uint8_t> start(static_cast<std::size_t>(EntryOffset(slots)));
    std::memcpy(start.data(), header, sizeof header);
    file->WriteBuffer(start.data(), static_cast<std::int64_t>(start.size()));
  } else {
    file = std::make_unique<TFileStream>(
        fileName, mode == TRenderFileMode::rfRead ? TFileMode::fmOpenRead : TFileMode::fmOpenReadWrite, kJobFileLinks);
    CheckDirectoryHeader(*file, header);
  }
  file->SetPosition(EntryOffset(slot));
  std::int64_t entry = 0;
  if (!ReadExactly(*file, &entry, sizeof entry)) throw ERenderError(kInvalidDirectoryHeader);
  // An unused slot is an error for a reader; a writer gets a new entry at the end of the file. A
  // slot already in use keeps its place, so writing it again starts at the old offset.
  if (entry == 0) {
    if (mode == TRenderFileMode::rfRead) throw ERenderError(kNoDataInDirectory);
    // The placeholder lands before the entry points at it: a process killed in between leaves an unused entry,
    // never one that points at the end of the file (which reads as data dropped after its use).
    entry = file->Size();
    file->SetPosition(entry);
    file->WriteBuffer(placeholder.data(), static_cast<std::int64_t>(placeholder.size()));
    file->SetPosition(EntryOffset(slot));
    RenderJobFilesWriteValue(*file, entry);
  }
  // An entry equal to the file's size is accepted: DeleteFrameBlocks leaves exported frames so,
  // and a new entry with an empty placeholder looks the same.
  if (entry < EntryOffset(slots) || entry > file->Size()) throw ERenderError(kInvalidDirectoryHeader);
  // Callers rely on the returned stream standing at the slot's data.
  file->SetPosition(entry);
  return file;
}

// ---- the job's files ----

TRenderJobFiles::TRenderJobFiles(const std::string& folder, std::int32_t id, const TRenderJobHeader& header)
    : FFolder(IncludeTrailingPathDelimiterOrEmpty(folder)), FId(id), FHeader(header) {}

std::string TRenderJobFiles::JobFileName(const std::string& suffix) const {
  // Job 26 and suffix "00003" give "001A-00003.zdr" in the job folder.
  return FFolder + HexNumber(static_cast<std::uint32_t>(FId), 4) + "-" + suffix + ".zdr";
}

std::string TRenderJobFiles::JobFileName(std::uint32_t fileNumber) const {
  return JobFileName(HexNumber(fileNumber, 5));
}

void TRenderJobFiles::SaveHeader() const {
  // Written through a temporary file that takes the header's name at Commit, so an error while
  // saving does not leave a half-written header under that name.
  TSafeFileStream file(JobFileName(kHeaderFileNumber), TFileMode::fmCreate, kJobFileLinks);
  FHeader.SaveToStream(file);
  file.Commit();
}

void TRenderJobFiles::LoadHeader(const std::string& fileName, TRenderJobHeader& header) {
  TFileStream file(fileName, TFileMode::fmOpenRead, kJobFileLinks);
  header.LoadFromStream(file);
}

std::unique_ptr<TFileStream> TRenderJobFiles::OpenBlockFile(std::int32_t block, std::int32_t frame,
                                                            TRenderFileMode mode,
                                                            std::span<const std::uint8_t> placeholder) const {
  TRenderJobHeaderBytes header;
  MakeDirectoryHeader("ZTRB", kBlockFileVersion, FHeader.FrameCount(), header);
  // Checked in 64 bits before it is narrowed for OpenDataFile, so a frame outside the range cannot
  // turn into a valid slot.
  const std::int64_t slot = FrameSlot(FHeader, frame);
  if (slot < 0 || slot >= FHeader.FrameCount()) throw ERenderError(kNoDataInDirectory);
  return OpenDataFile(JobFileName(static_cast<std::uint32_t>(block)), header, static_cast<std::int32_t>(slot),
                      mode, placeholder);
}

void TRenderJobFiles::SaveBlock(std::int32_t block, std::int32_t frame, const TRenderBlockRecord& record,
                                const std::function<void(TStream& stream)>& payload) const {
  // The first frame of the range creates the file, later frames append. A record of size 0 marks the frame's data
  // as being written until the payload is complete.
  TRenderBlockRecord stored = record;
  stored.Size = 0;
  std::uint8_t placeholder[TRenderBlockRecord::kSize];
  RecordBytes(stored, placeholder);
  // Saving the first frame starts the file afresh, so it must come before the later frames of the
  // block, which expect the file to exist.
  std::unique_ptr<TFileStream> file = OpenBlockFile(
      block, frame, frame == FHeader.BeginFrame ? TRenderFileMode::rfCreate : TRenderFileMode::rfReadWrite,
      placeholder);
  const std::int64_t start = file->Position();
  // Needed although OpenDataFile takes the placeholder as well: it writes it for a new entry, but
  // a slot in use would keep its old record, which would vouch for data now being overwritten.
  file->WriteBuffer(placeholder, sizeof placeholder);
  payload(*file);
  // The payload must leave the stream at the end of its data, for the position decides both the
  // size and where the file is cut.
  const std::int64_t end = file->Position();
  // Size is a 32-bit field in the record.
  if (end - start > INT32_MAX) throw ERenderError(kInvalidBlockImage);
  // Nothing is stored behind the frame being written.
  file->SetSize(end);
  // The size goes in last and counts the record too, so a payload of 1000 bytes gives 1000 plus
  // kSize. From then on ReadCompleteRecord accepts the frame.
  stored.Size = static_cast<std::int32_t>(end - start);
  file->SetPosition(start);
  WriteRecord(*file, stored);
}

std::unique_ptr<TFileStream> TRenderJobFiles::OpenBlockState(std::int32_t block, std::int32_t frame,
                                                             TRenderBlockRecord& record) const {
  // A missing file, an unused slot, a damaged record and a finished block all give nullptr, so the
  // caller sees one answer: no state to continue from. Otherwise the stream stands right behind
  // the record, at the payload.
  try {
    auto file = OpenBlockFile(block, frame, TRenderFileMode::rfRead);
    if (!ReadCompleteRecord(*file, record) || record.State == TRenderBlockState::bsFinished) return nullptr;
    return file;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TRenderJobFiles::DeleteFrameBlocks(std::int32_t frame) const {
  const std::int64_t next = FrameSlot(FHeader, frame) + 1;
  // Must follow a completed export. Once a block is cut, its scan reports no finished record, and
  // ScanResumePoint no longer marks the frame as waiting for export.
  for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
    auto file = OpenBlockFile(block, frame, TRenderFileMode::rfReadWrite);
    // The exported frame's entry keeps pointing at the (new) end of the file: the frame is done.
    file->SetSize(file->Position());
    // The cut also removed what the next frame had stored. Its entry is cleared so that it reads
    // as unused; left alone it could point at the new end and pass for an exported frame.
    if (next < FHeader.FrameCount()) {
      file->SetPosition(EntryOffset(static_cast<std::int32_t>(next)));
      // The type is named because a plain 0 is an int and would clear four of the entry's eight
      // bytes.
      RenderJobFilesWriteValue<std::int64_t>(*file, 0);
    }
  }
}

void TRenderJobFiles::DeleteWorkFiles() const {
  // Besides the job's files, what a safe save left when the program ended during it: its temporary file is named
  // like the file it replaces with ".$" and six characters in place of the extension.
  const std::string header = JobFileName(kHeaderFileNumber);
  std::string temporaries = JobFileName("*");
  temporaries.replace(temporaries.size() - 4, 4, ".$??????");
  // Names are gathered first so that the folder does not change while it is being enumerated.
  std::vector<std::string> names;
  for (const std::string& pattern : {JobFileName("*"), temporaries}) {
    TFileEnumerator files(pattern, 0);
    while (files.FindNextFile())
      if (files.IsFile() && files.Path() != header) names.push_back(files.Path());
  }
  for (const std::string& name : names) {
    // A file that cannot be removed is passed over and the rest are still tried.
    std::error_code error;
    std::filesystem::remove(name, error);
  }
}

void TRenderJobFiles::DeleteJobFiles() const {
  // The header goes last: if the program ends in between, what remains still has a header to load
  // it by.
  DeleteWorkFiles();
  std::error_code error;
  std::filesystem::remove(JobFileName(kHeaderFileNumber), error);
}

bool TRenderJobFiles::ScanBlockFile(std::int32_t block, TBlockScan& scan) const {
  // The answer for a block with nothing usable: start at the first frame, with no time spent. The
  // early returns of false leave it so.
  scan = TBlockScan{FHeader.BeginFrame, 0, false};
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(JobFileName(static_cast<std::uint32_t>(block)), TFileMode::fmOpenRead,
                                         kJobFileLinks);
  } catch (const EStreamError&) {
    return false;
  }
  TRenderJobHeaderBytes expected, stored;
  MakeDirectoryHeader("ZTRB", kBlockFileVersion, FHeader.FrameCount(), expected);
  const std::int64_t size = file->Size();
  // The directory must lie wholly within the file before its entries are read.
  if (!ReadExactly(*file, stored, sizeof stored) || std::memcmp(stored, expected, sizeof stored) != 0 ||
      EntryOffset(FHeader.FrameCount()) > size)
    return false;
  std::vector<std::int64_t> directory(static_cast<std::size_t>(FHeader.FrameCount()));
  if (!ReadExactly(*file, directory.data(), 8 * std::int64_t{FHeader.FrameCount()})) return false;
  // The last entry of the leading run of used ones.
  std::int32_t slot = -1;
  while (slot + 1 < FHeader.FrameCount() && directory[static_cast<std::size_t>(slot + 1)] != 0) ++slot;
  // The first slot is unused, so the block has stored no frame yet.
  if (slot < 0) return false;
  const std::int64_t offset = directory[static_cast<std::size_t>(slot)];
  // With BeginFrame 10 and slot 2, frame 12 is done and the block goes on with 13. FinishedRecord
  // stays false, since no image is left to export.
  if (offset == size) {
    // The frame was exported and its data dropped.
    scan.NextFrame = FHeader.BeginFrame + slot + 1;
    return true;
  }
  TRenderBlockRecord record;
  // The comma expression moves the stream only after the offset has passed both range tests.
  if (offset < EntryOffset(FHeader.FrameCount()) || offset > size ||
      (file->SetPosition(offset), !ReadCompleteRecord(*file, record))) {
    // Stopped while writing this frame: the block starts it again.
    scan.NextFrame = FHeader.BeginFrame + slot;
    // True when an earlier slot was used, so that at slot 0 the block counts as having nothing
    // stored.
    return slot > 0;
  }
  // Decompresses the whole image, so a damaged block is found now, while it can still be
  // calculated again, and not at export.
  if (record.State == TRenderBlockState::bsFinished && !FinishedImageIntact(*file, offset, block)) {
    // Its image fails its checks: the block calculates the frame again.
    scan.NextFrame = FHeader.BeginFrame + slot;
    return slot > 0;
  }
  scan.Elapsed = record.Elapsed;
  scan.FinishedRecord = record.State == TRenderBlockState::bsFinished;
  // A finished frame sends the block on to the next one; an unfinished state keeps the block on
  // the same frame, to be continued from what OpenBlockState returns.
  scan.NextFrame = FHeader.BeginFrame + slot + (scan.FinishedRecord ? 1 : 0);
  return true;
}

// Takes the lowest next frame over the blocks, then decides from the kind of post-processing
// whether that frame is calculated, post-processed or preceded by one still to export.
TRenderResumePoint TRenderJobFiles::ScanResumePoint() const {
  TRenderResumePoint point;
  point.FrameIndex = FHeader.BeginFrame;
  // Every block holds the finished image of the same frame, FrameIndex - 1.
  bool sameFinishedFrame = FHeader.BlockCount > 0;
  std::int32_t firstNext = 0;
  for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
    TBlockScan scan;
    const bool stored = ScanBlockFile(block, scan);
    // The largest time found in the blocks' records is taken, not their sum.
    point.Elapsed = std::max(point.Elapsed, scan.Elapsed);
    if (block == 0) firstNext = scan.NextFrame;
    // The strict comparison keeps the first block at the lowest frame: next frames 5, 5, 4, 4 give
    // block 2, frame 4.
    if (block == 0 || scan.NextFrame < point.FrameIndex) {
      point.BlockIndex = block;
      point.FrameIndex = scan.NextFrame;
    }
    // Fails for a block whose data was dropped after export, since that block has no finished
    // record.
    sameFinishedFrame = sameFinishedFrame && stored && scan.FinishedRecord && scan.NextFrame == firstNext;
    // Nothing comes before the range's first frame.
    if (scan.NextFrame == FHeader.BeginFrame) {
      sameFinishedFrame = false;
      break;
    }
  }
  sameFinishedFrame = sameFinishedFrame && point.FrameIndex > FHeader.BeginFrame;
  switch (FHeader.PostProcessKind) {
    case TRenderPostProcessKind::ppNone:
      break;
    case TRenderPostProcessKind::ppNeeded:
      // The blocks of a frame are all finished before its post-processing begins, and only that phase's end (its
      // conversion of every block) lets the frame be exported: such a frame goes through the phase again, from
      // the item the phase's files say.
      if (sameFinishedFrame) {
        // Next frames of 8 in every block mean frame 7 is finished; the job steps back to 7 and
        // its last block, so calculation does not start on 8 before the phase is done.
        point.PostProcessing = true;
        --point.FrameIndex;
        point.BlockIndex = FHeader.BlockCount - 1;
      }
      break;
    case TRenderPostProcessKind::ppOnly:
      // Blocks are only written by the phase's conversion: a frame finished in every block is done; otherwise the
      // lowest frame is in the phase.
      if (!sameFinishedFrame && point.FrameIndex <= FHeader.EndFrame) {
        point.PostProcessing = true;
        point.BlockIndex = 0;
      }
      break;
  }
  if (point.PostProcessing) {
    TDateTime elapsed = 0;
    point.ItemIndex = ScanPostProcessItem(elapsed);
    // Without a completed item, the time from the block files stands.
    if (point.ItemIndex > 0) point.Elapsed = elapsed;
  }
  // The frame to export is FrameIndex - 1: its images are still in every block file, so
  // DeleteFrameBlocks has not run for it. When FrameIndex lies past the last frame the flag stays
  // false.
  point.ExportPending = sameFinishedFrame && !point.PostProcessing && point.FrameIndex <= FHeader.EndFrame &&
                        FHeader.Format != TExportFormat::efMovie;
  return point;
}

// ---- single layers ----

namespace {

void LayerFileHeader(const char (&magic)[5], std::int32_t version, std::int32_t itemCount, TRenderJobHeaderBytes& header) {
  // Bounds the directory made from the count, for writing and for reading.
  if (itemCount < 1 || itemCount > TRenderJobFiles::kMaxItems) throw ERenderError(kInvalidDirectoryHeader);
  MakeDirectoryHeader(magic, version, itemCount, header);
}

void WriteRows(TStream& stream, TCompressionLevel level, const TLayerRowsWriter& write) {
  TCompressionStream zip(level, stream);
  write(zip);
  // Writes out what the compressor still holds; without it the stream would have no proper end.
  // When the writer throws, this is skipped and the data stays incomplete.
  zip.Finish();
}

void ReadRows(TStream& stream, const TLayerRowsReader& read) {
  // Each item is a compressed stream of its own, so reading can begin at its offset without the
  // items before it.
  TDecompressionStream zip(stream);
  read(zip);
}

void PostProcessRecordBytes(const TRenderPostProcessRecord& record,
                            std::uint8_t (&bytes)[TRenderPostProcessRecord::kSize]) {
  // A 4-byte size, then the time at byte 4, without padding.
  Put<std::int32_t>(bytes, 0, record.Size);
  Put<double>(bytes, 4, record.Elapsed);
}

// The record at the stream's position when it is whole and the file holds the data it counts.
bool ReadCompletePostProcessRecord(TStream& stream, TRenderPostProcessRecord& record) {
  const std::int64_t start = stream.Position();
  std::uint8_t bytes[TRenderPostProcessRecord::kSize];
  if (!ReadExactly(stream, bytes, sizeof bytes)) return false;
  record.Size = Get<std::int32_t>(bytes, 0);
  record.Elapsed = Get<double>(bytes, 4);
  // The size must exceed the record's own, so at least one byte of data is needed and the
  // placeholder's 0 is refused.
  return record.Size > TRenderPostProcessRecord::kSize && start + record.Size <= stream.Size();
}

}  // namespace

void TRenderJobFiles::SaveLayerBlocks(std::int32_t block, std::int32_t itemCount,
                                      const std::vector<std::int32_t>& items,
                                      const std::function<void(std::int32_t item, TStream& stream)>& write) const {
  TRenderJobHeaderBytes header;
  LayerFileHeader("ZTRL", kLayerBlockFileVersion, itemCount, header);
  TSafeFileStream file(JobFileName(kLayerBlockFileBase + static_cast<std::uint32_t>(block)), TFileMode::fmCreate,
                       kJobFileLinks);
  // Written as zeros first to reserve the room, then again with the offsets once they are known.
  // An item not in the list keeps 0, which LoadLayerBlock reports as no data.
  std::vector<std::int64_t> directory(static_cast<std::size_t>(itemCount), 0);
  file.WriteBuffer(header, sizeof header);
  file.WriteBuffer(directory.data(), 8 * std::int64_t{itemCount});
  for (std::int32_t item : items) {
    if (item < 0 || item >= itemCount) throw ERenderError(kNoDataInDirectory);
    // Noted before the rows are written, so the entry points at the start of the item's compressed
    // stream.
    directory[static_cast<std::size_t>(item)] = file.Position();
    WriteRows(file, TCompressionLevel::clDefault, [&](TStream& stream) { write(item, stream); });
  }
  file.SetPosition(kDirectoryStart);
  file.WriteBuffer(directory.data(), 8 * std::int64_t{itemCount});
  // The file takes its final name here. A reader thus finds all the listed items, which is why no
  // size record is kept per item as in SavePostProcessBlock.
  file.Commit();
}

void TRenderJobFiles::LoadLayerBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount,
                                     const TLayerRowsReader& read) const {
  TRenderJobHeaderBytes header;
  LayerFileHeader("ZTRL", kLayerBlockFileVersion, itemCount, header);
  // OpenDataFile checks the item against itemCount, which must be the count used for saving, as it
  // is part of the header compared.
  auto file = OpenDataFile(JobFileName(kLayerBlockFileBase + static_cast<std::uint32_t>(block)), header, item,
                           TRenderFileMode::rfRead);
  ReadRows(*file, read);
}

void TRenderJobFiles::SavePostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount,
                                           bool create, TDateTime elapsed, const TLayerRowsWriter& write) const {
  TRenderJobHeaderBytes header;
  LayerFileHeader("ZTRP", kPostProcessFileVersion, itemCount, header);
  // Size 0 marks the item as incomplete until its rows are written, in the same way as in
  // SaveBlock.
  TRenderPostProcessRecord record{0, elapsed};
  std::uint8_t placeholder[TRenderPostProcessRecord::kSize];
  PostProcessRecordBytes(record, placeholder);
  // Creating gives an empty directory and so forgets the items stored before; later items must
  // pass false to be added to the file.
  auto file = OpenDataFile(JobFileName(kPostProcessBlockFileBase + static_cast<std::uint32_t>(block)), header,
                           item, create ? TRenderFileMode::rfCreate : TRenderFileMode::rfReadWrite, placeholder);
  const std::int64_t start = file->Position();
  file->WriteBuffer(placeholder, sizeof placeholder);
  WriteRows(*file, TCompressionLevel::clFastest, write);
  const std::int64_t end = file->Position();
  if (end - start > INT32_MAX) throw ERenderError(kInvalidBlockImage);
  // Writing an earlier item again drops what lay behind it. Entries left at or past the new end
  // are skipped by ScanPostProcessItem.
  file->SetSize(end);
  record.Size = static_cast<std::int32_t>(end - start);
  PostProcessRecordBytes(record, placeholder);
  file->SetPosition(start);
  file->WriteBuffer(placeholder, sizeof placeholder);
}

void TRenderJobFiles::LoadPostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount,
                                           const TLayerRowsReader& read) const {
  TRenderJobHeaderBytes header;
  LayerFileHeader("ZTRP", kPostProcessFileVersion, itemCount, header);
  auto file = OpenDataFile(JobFileName(kPostProcessBlockFileBase + static_cast<std::uint32_t>(block)), header,
                           item, TRenderFileMode::rfRead);
  TRenderPostProcessRecord record;
  // The record is read first both as a test and to bring the stream to the compressed rows behind
  // it.
  if (!ReadCompletePostProcessRecord(*file, record)) throw ERenderError(kInvalidBlockImage);
  ReadRows(*file, read);
}

void TRenderJobFiles::SavePostProcessLayer(std::int32_t item, const TLayerRowsWriter& write) const {
  TRenderJobHeaderBytes header;
  MakeDirectoryHeader("ZTRP", kPostProcessFileVersion, 1, header);
  // The item goes into the file's number, not its directory, which has one slot; OpenDataFile
  // therefore cannot check it.
  if (item < 0 || item >= kMaxItems) throw ERenderError(kInvalidDirectoryHeader);
  auto file = OpenDataFile(JobFileName(kPostProcessLayerFileBase + static_cast<std::uint32_t>(item)), header, 0,
                           TRenderFileMode::rfCreate);
  WriteRows(*file, TCompressionLevel::clFastest, write);
}

void TRenderJobFiles::LoadPostProcessLayer(std::int32_t item, const TLayerRowsReader& read) const {
  TRenderJobHeaderBytes header;
  MakeDirectoryHeader("ZTRP", kPostProcessFileVersion, 1, header);
  if (item < 0 || item >= kMaxItems) throw ERenderError(kNoDataInDirectory);
  auto file = OpenDataFile(JobFileName(kPostProcessLayerFileBase + static_cast<std::uint32_t>(item)), header, 0,
                           TRenderFileMode::rfRead);
  ReadRows(*file, read);
}

void TRenderJobFiles::DeletePostProcessBlocks() const {
  for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
    const std::string name = JobFileName(kPostProcessBlockFileBase + static_cast<std::uint32_t>(block));
    std::error_code error;
    std::filesystem::remove(name, error);
    // A file that does not exist is no error for remove. One that cannot be deleted must be
    // reported, unlike in DeleteWorkFiles, because ScanPostProcessItem would take its items for
    // finished ones.
    if (error) throw EWriteError("Cannot delete " + name + ": " + error.message());
  }
}

// Gives the item to go on with, which is the lowest over the blocks, as an item is done once every
// block has it. If the highest whole items are 4, 4 and 3, the result is 4. A block without a
// usable file or record makes it 0, and the phase starts over.
std::int32_t TRenderJobFiles::ScanPostProcessItem(TDateTime& elapsed) const {
  elapsed = 0;
  std::int32_t next = 0;
  for (std::int32_t block = 0; block < FHeader.BlockCount; ++block) {
    // The highest item whose record is whole: items are post-processed in order, groups hold nothing.
    std::int32_t blockNext = 0;
    TDateTime blockElapsed = 0;
    try {
      TFileStream file(JobFileName(kPostProcessBlockFileBase + static_cast<std::uint32_t>(block)),
                       TFileMode::fmOpenRead, kJobFileLinks);
      std::uint8_t header[16];
      if (!ReadExactly(file, header, sizeof header)) return 0;
      TRenderJobHeaderBytes expected;
      // The item count is not known here, so it is taken from the file, and checked against
      // kMaxItems and the file's size before the directory is allocated.
      const auto slots = Get<std::int32_t>(header, 12);
      if (slots < 1 || slots > kMaxItems || EntryOffset(slots) > file.Size()) return 0;
      MakeDirectoryHeader("ZTRP", kPostProcessFileVersion, slots, expected);
      if (std::memcmp(header, expected, sizeof header) != 0) return 0;
      std::vector<std::int64_t> directory(static_cast<std::size_t>(slots));
      if (!ReadExactly(file, directory.data(), 8 * std::int64_t{slots})) return 0;
      // Goes from the highest slot down and stops at the first whole record; an item cut off while
      // being written is passed over in favour of the one before it.
      for (std::int32_t slot = slots - 1; slot >= 0 && blockNext == 0; --slot) {
        const std::int64_t entry = directory[static_cast<std::size_t>(slot)];
        // An unused entry is 0 and fails the first test. An entry at the file's end has no record
        // behind it.
        if (entry < EntryOffset(slots) || entry >= file.Size()) continue;
        file.SetPosition(entry);
        TRenderPostProcessRecord record;
        if (!ReadCompletePostProcessRecord(file, record)) continue;
        blockNext = slot + 1;
        blockElapsed = record.Elapsed;
      }
    } catch (const EStreamError&) {
      return 0;
    }
    if (blockNext == 0) return 0;
    // The time is taken from the same block as the lowest item, so that the two belong together.
    if (block == 0 || blockNext < next) {
      next = blockNext;
      elapsed = blockElapsed;
    }
  }
  return next;
}

bool TRenderJobFiles::IsJobFileNumber(std::int64_t number) {
  // The four kinds of per-block and per-item files fill the numbers below the header's.
  return number >= 0 && number <= kHeaderFileNumber;
}

// ---- finished images ----

std::int64_t TBlockImages::Size() const {
  // Counts the bytes in memory, before compression.
  std::int64_t size = static_cast<std::int64_t>(Merged.size());
  for (const std::vector<std::uint8_t>& layer : Layers) size += static_cast<std::int64_t>(layer.size());
  return size;
}

void TRenderJobFiles::WriteFinishedImage(TStream& stream, const TBlockImages& images, TWorkerPool* workers) {
  const std::int64_t table = stream.Position();
  std::vector<std::int32_t> offsets(images.Layers.size() + 1, 0);
  // The merged image follows the table directly, so its offset is also the table's size: two
  // layers make three entries and 12. Readers use this entry to tell how many layers there are.
  offsets[0] = static_cast<std::int32_t>(4 * offsets.size());
  // Reserves the table; the layer offsets are still 0 and are filled in by the second write below.
  stream.WriteBuffer(offsets.data(), 4 * static_cast<std::int64_t>(offsets.size()));
  auto writeImage = [&](const std::vector<std::uint8_t>& image) {
    TParallelCompressionStream zip(TCompressionLevel::clDefault, stream, workers);
    zip.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    zip.Finish();
  };
  writeImage(images.Merged);
  for (std::size_t layer = 0; layer < images.Layers.size(); ++layer) {
    // Offsets count from the table and not from the file, so they hold wherever the block's record
    // lies.
    offsets[layer + 1] = static_cast<std::int32_t>(stream.Position() - table);
    writeImage(images.Layers[layer]);
  }
  const std::int64_t end = stream.Position();
  stream.SetPosition(table);
  stream.WriteBuffer(offsets.data(), 4 * static_cast<std::int64_t>(offsets.size()));
  // Back to the end, since SaveBlock takes the position after its payload as the end of the data.
  stream.SetPosition(end);
}

void TRenderJobFiles::ReadFinishedImage(std::int32_t block, std::int32_t frame, std::int32_t layer,
                                        std::int32_t bytesPerPixel, std::uint8_t* buffer) const {
  const std::string name = JobFileName(static_cast<std::uint32_t>(block));
  try {
    auto file = OpenBlockFile(block, frame, TRenderFileMode::rfRead);
    // The stream stands at the frame's record. The size is multiplied in 64 bits and must match
    // the stored image exactly, so a wrong bytesPerPixel is refused like damaged data.
    ReadFinishedBlockImage(*file, file->Position(), layer,
                           std::int64_t{bytesPerPixel} * FHeader.WindowWidth * FHeader.BlockRows(block), buffer);
  } catch (const std::exception& e) {
    // Nothing can calculate the block again at this point: the message says which file failed, and how.
    throw ERenderError("Block file " + name + ", frame " + std::to_string(frame) + ": " + e.what());
  }
}

bool TRenderJobFiles::FinishedImageIntact(TStream& file, std::int64_t start, std::int32_t block) const {
  const std::int64_t pixels = std::int64_t{FHeader.WindowWidth} * FHeader.BlockRows(block);
  try {
    file.SetPosition(start + TRenderBlockRecord::kSize);
    std::int32_t tableSize = 0;
    // Reading layer -1 below also tests the table's size fully, so the loop works with a checked
    // number.
    if (!ReadExactly(file, &tableSize, sizeof tableSize) || tableSize < 4) return false;
    // The merged image has 4 bytes a pixel with transparency and 3 without; 64,000 pixels must
    // give 256,000 or 192,000 bytes.
    ReadFinishedBlockImage(file, start, -1, pixels * (FHeader.Settings.SaveTransparency() ? 4 : 3), nullptr);
    // A table of 12 bytes gives 12 / 4 - 1 = 2 layers, each with 4 bytes a pixel.
    for (std::int32_t layer = 0; layer < tableSize / 4 - 1; ++layer)
      ReadFinishedBlockImage(file, start, layer, pixels * 4, nullptr);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zt
