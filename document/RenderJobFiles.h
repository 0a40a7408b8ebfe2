#pragma once
// The files of a render job: everything a pause or a restart of the program must not lose, kept in the system
// folder under the job's id. The header file holds the job's settings; one block file per block holds, for every
// frame, a block record followed either by the layers' resume data (an interrupted block) or by the finished
// image (the merged rows and, on request, each normal layer's rows, each a zlib stream). From these the job is
// taken up again where it stopped: the resume scan finds the first block with the lowest frame still to do.
//
// Beside them: per block, the layer-block file with the images of single layers (kept for later frames that reuse
// unchanged layers, and for the post-processing phase), and the intermediate results of that phase: per block the
// post-processed rows of each layer, per layer its whole-window image kept for the next frame.
//
// Names: <folder><id as 4 hex digits>-<file number as 5 hex digits>.zdr; the header is file number FFFFF, block b
// is file b, its layer-block file 40000 + b and its post-processing block file C0000 + b; the post-processing
// layer file of item i is 80000 + i. Every number is little-endian; texts are Windows-1252 with byte lengths.
//
// A TRenderJobFiles works on one job's files for one set of settings (the header it is given, which must outlive
// it); only the job's own threads use it, one step at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ExportSettings.h"
#include "engine/calculation/Compute.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "values/Animation.h"

namespace zt {

class TWorkerPool;

// A job file that cannot be read as one.
class ERenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidDirectoryHeader = "Invalid directory header";
inline constexpr const char* kNoDataInDirectory = "No data found in directory";
inline constexpr const char* kInvalidJobHeader = "Invalid render job header";
inline constexpr const char* kInvalidBlockImage = "Invalid block image";

// The largest images the render dialog accepts, and a job header with them: each side of the image and of the
// rendered window (the whole image, a portion or a tile) at most kMaxRenderSize pixels, and the window below
// kMaxRenderImageBytes at 4 bytes a pixel.
inline constexpr std::int32_t kMaxRenderSize = 100000;
inline constexpr std::int64_t kMaxRenderImageBytes = 2147483647;
inline constexpr std::int64_t kRenderImageBytesPerPixel = 4;
// Whether a rendered window of Width x Height pixels stays within those limits (sides of 0 or less count as
// empty: such a parameter set is skipped, not refused).
bool IsRenderWindowAllowed(std::int64_t width, std::int64_t height);

// Job files lie under names anybody can foresee in the system folder: a link planted at one is an error, never
// followed.
inline constexpr platform::TLinkAtName kJobFileLinks = platform::TLinkAtName::lnRefuse;

enum class TRenderMode : std::uint8_t { rmParameters, rmParameterFile };

// Stored as a 16-bit set, bit n standing for the option of ordinal n.
enum class TRenderOption : std::uint8_t {
  roGenerateLog,
  roOpenFinished,
  roOriginalAspectRatio,
  roSingleFrame,
  roEntireAnimation,
  roOnlyStills,
  roOnlyAnimations,
  roForceLinear,
  roIsAnimation,
};
using TRenderOptions = TFlagSet<TRenderOption>;

// The header file's kind of post-processing.
enum class TRenderPostProcessKind : std::int32_t { ppNone = 0, ppNeeded = 1, ppOnly = 2 };

// The settings a job is created with and the layout it computed for its current parameter set: what the header
// file holds. Texts are UTF-8 here.
struct TRenderJobHeader {
  static constexpr std::int32_t kVersion = 5;
  static constexpr std::int32_t kFixedSize = 144;

  // Anti-aliasing is off (depth 0) until the job asks for it.
  TRenderJobHeader() { AntiAliasing.SetDepth(0); }

  std::int32_t ParameterIndex = 0;
  std::int32_t WindowWidth = 0;
  std::int32_t WindowHeight = 0;
  std::int32_t BlockHeight = 0;
  std::int32_t BlockCount = 0;
  std::int32_t BeginFrame = 1;
  std::int32_t EndFrame = 1;
  TRenderPostProcessKind PostProcessKind = TRenderPostProcessKind::ppNone;
  double PostProcessTotal = 0;
  TAntiAliasingSettings AntiAliasing;
  std::string Caption;
  std::string Destination;
  TExportFormat Format = TExportFormat::efPNG;
  std::int32_t Height = 0;
  TRenderMode Mode = TRenderMode::rmParameters;
  double MotionBlur = 0;
  TRenderOptions Options;
  std::string Parameters;
  std::int32_t RequestedBeginFrame = 1;
  std::int32_t RequestedEndFrame = 1;
  double Resolution = 300;
  std::string Source;
  std::int32_t Width = 0;
  TRect Window;
  TExportSettings Settings;

  // Rows of block Block: the block height, the rest of the window for the last block.
  std::int32_t BlockRows(std::int32_t block) const {
    return block == BlockCount - 1 ? WindowHeight - block * BlockHeight : BlockHeight;
  }
  std::int32_t FrameCount() const { return EndFrame - BeginFrame + 1; }

  void SaveToStream(TStream& stream) const;
  // Raises ERenderError when the magic, the version or a field cannot be what a job wrote, or when the image,
  // its window or the stored layout is larger than the render dialog allows.
  void LoadFromStream(TStream& stream);
};

// The 8-bit images of a finished block as they are stored, rows of the window's width one after another: the
// merged image (3 bytes a pixel, 4 with transparency) and, when the layers are saved, each normal item's image
// (4 bytes a pixel).
struct TBlockImages {
  std::vector<std::uint8_t> Merged;
  std::vector<std::vector<std::uint8_t>> Layers;

  std::int64_t Size() const;
};

// What a block file holds for a frame, in front of the frame's data.
enum class TRenderBlockState : std::int32_t { bsFirstPass = 0, bsAntiAliasingPass = 1, bsFinished = 2 };

struct TRenderBlockRecord {
  static constexpr std::int32_t kSize = 20;

  // Bytes of the frame's data, this record included; 0 while it is being written.
  std::int32_t Size = 0;
  // The item of the document's flat list being calculated.
  std::int32_t ItemIndex = 0;
  TRenderBlockState State = TRenderBlockState::bsFinished;
  // The job timer's elapsed time, in days.
  TDateTime Elapsed = 0;
};

// In front of a layer's rows in a post-processing block file.
struct TRenderPostProcessRecord {
  static constexpr std::int32_t kSize = 12;

  // Bytes of the item's data, this record included; 0 while it is being written.
  std::int32_t Size = 0;
  TDateTime Elapsed = 0;
};

// Writes a layer's pixel rows into a zlib stream; reads them back from one.
using TLayerRowsWriter = std::function<void(TStream& stream)>;
using TLayerRowsReader = std::function<void(TStream& stream)>;

// What the resume scan found. FrameIndex > EndFrame: every frame is calculated, only the final export remains.
struct TRenderResumePoint {
  std::int32_t BlockIndex = 0;
  std::int32_t FrameIndex = 1;
  TDateTime Elapsed = 0;
  // Nothing stored at all.
  bool Empty = true;
  // Frame FrameIndex - 1 of an image sequence was calculated in every block but may not have been exported: its
  // blocks still hold it, and it is exported before the calculation goes on.
  bool ExportPending = false;
  // The job goes on in the post-processing phase of FrameIndex, at item ItemIndex.
  bool PostProcessing = false;
  std::int32_t ItemIndex = 0;
};

enum class TRenderFileMode : std::uint8_t { rfCreate, rfRead, rfReadWrite };

class TRenderJobFiles {
 public:
  static constexpr std::uint32_t kHeaderFileNumber = 0xFFFFF;
  static constexpr std::int32_t kBlockFileVersion = 2;
  static constexpr std::int32_t kMaxId = 0xFFFF;
  static constexpr std::uint32_t kLayerBlockFileBase = 0x40000;
  static constexpr std::uint32_t kPostProcessLayerFileBase = 0x80000;
  static constexpr std::uint32_t kPostProcessBlockFileBase = 0xC0000;
  static constexpr std::int32_t kLayerBlockFileVersion = 1;
  static constexpr std::int32_t kPostProcessFileVersion = 2;
  // More items than any document of a job holds (the slot count of the per-item files).
  static constexpr std::int32_t kMaxItems = 0x40000;

  // Whether Number is one a job file can have: the header, or a block, layer-block or post-processing file
  // (their four ranges fill the numbers below the header's).
  static bool IsJobFileNumber(std::int64_t number);

  // Folder: the system folder (a trailing delimiter is added when missing).
  TRenderJobFiles(const std::string& folder, std::int32_t id, const TRenderJobHeader& header);

  std::int32_t Id() const { return FId; }
  // <folder><id>-<suffix>.zdr; a file number as 5 upper-case hexadecimal digits.
  std::string JobFileName(const std::string& suffix) const;
  std::string JobFileName(std::uint32_t fileNumber) const;

  // The header file, replaced whole through a safe save.
  void SaveHeader() const;
  // Reads the header file into Header; raises (EFOpenError, ERenderError, EReadError) when it is missing or bad.
  static void LoadHeader(const std::string& fileName, TRenderJobHeader& header);

  // Block file Block positioned at the data of Frame (see OpenDataFile).
  std::unique_ptr<TFileStream> OpenBlockFile(std::int32_t block, std::int32_t frame, TRenderFileMode mode,
                                             std::span<const std::uint8_t> placeholder = {}) const;
  // Stores a frame's data of a block: the record (size 0 first, the true size once Payload has written the rest).
  // The first frame of the range creates the file, later frames append.
  void SaveBlock(std::int32_t block, std::int32_t frame, const TRenderBlockRecord& record,
                 const std::function<void(TStream& stream)>& payload) const;
  // The stored frame of a block, positioned behind its record, when the record is complete and holds resume data;
  // nullptr otherwise (also for a missing or bad file).
  std::unique_ptr<TFileStream> OpenBlockState(std::int32_t block, std::int32_t frame,
                                              TRenderBlockRecord& record) const;

  // After frame Frame was exported: each block file loses that frame's data; the frame's directory entry then
  // points at the end of the file (so the scan sees the frame as done), and the next frame's entry is cleared.
  void DeleteFrameBlocks(std::int32_t frame) const;
  // Every file of the job but its header, and what saves that never ended left (their temporary files).
  void DeleteWorkFiles() const;
  // Every file of the job, the header last: while anything else is left, the header is there to say whose it is.
  void DeleteJobFiles() const;

  // Where the job takes up its calculation again.
  TRenderResumePoint ScanResumePoint() const;

  // ---- single layers (items of a document of ItemCount items), each one zlib stream of raw rows ----
  // The layer-block file of Block anew, with the rows of Items (default compression), Write writing each one. It
  // replaces the old file whole once it is written, so a stop at any moment leaves the old file or the new one.
  void SaveLayerBlocks(std::int32_t block, std::int32_t itemCount, const std::vector<std::int32_t>& items,
                       const std::function<void(std::int32_t item, TStream& stream)>& write) const;
  // Raises when the file holds nothing (whole) for the item.
  void LoadLayerBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount,
                      const TLayerRowsReader& read) const;
  // Item's post-processed rows of Block (fastest compression) behind a record with the job's elapsed time;
  // Create starts the file afresh.
  void SavePostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount, bool create,
                            TDateTime elapsed, const TLayerRowsWriter& write) const;
  void LoadPostProcessBlock(std::int32_t block, std::int32_t item, std::int32_t itemCount,
                            const TLayerRowsReader& read) const;
  // Item's whole-window image, kept for the next frame (fastest compression).
  void SavePostProcessLayer(std::int32_t item, const TLayerRowsWriter& write) const;
  void LoadPostProcessLayer(std::int32_t item, const TLayerRowsReader& read) const;
  // The post-processing block files of every block (the layer files stay until the job's files go).
  void DeletePostProcessBlocks() const;
  // The first item that is not post-processed in every block, and the elapsed time stored with the item before
  // it; 0 when some block holds nothing.
  std::int32_t ScanPostProcessItem(TDateTime& elapsed) const;

  // ---- finished images ----
  // Writes the offset table, Images' merged rows and its layers' rows, each through one zlib stream that Workers
  // (nullptr: none) help to deflate.
  static void WriteFinishedImage(TStream& stream, const TBlockImages& images, TWorkerPool* workers = nullptr);
  // Reads the rows of image Layer (-1 the merged image) of Frame's finished block into Buffer (rows x width x
  // bytes a pixel). Raises ERenderError naming the file, the frame and what is wrong when the block holds no
  // such image whole.
  void ReadFinishedImage(std::int32_t block, std::int32_t frame, std::int32_t layer, std::int32_t bytesPerPixel,
                         std::uint8_t* buffer) const;

 private:
  // The block's next frame and whether it stopped inside that frame; false when the file holds nothing usable.
  struct TBlockScan {
    std::int32_t NextFrame = 0;
    TDateTime Elapsed = 0;
    // The last used entry holds a complete finished record (not an exported frame's end).
    bool FinishedRecord = false;
  };
  bool ScanBlockFile(std::int32_t block, TBlockScan& scan) const;
  // Every image of the finished block whose record starts at Start reads back whole, checksums included.
  bool FinishedImageIntact(TStream& file, std::int64_t start, std::int32_t block) const;

  std::string FFolder;
  std::int32_t FId;
  const TRenderJobHeader& FHeader;
};

// Opens a directory file (header: magic, version and slot count, 16 bytes) positioned at Slot's data. Create
// writes the header and an empty directory; otherwise the header must match (ERenderError
// kInvalidDirectoryHeader). An unused entry raises kNoDataInDirectory in read mode; in the other modes the slot's
// data is appended: Placeholder is written at the end of the file, then the entry points there.
std::unique_ptr<TFileStream> OpenDataFile(const std::string& fileName, const std::uint8_t (&header)[16],
                                          std::int32_t slot, TRenderFileMode mode,
                                          std::span<const std::uint8_t> placeholder = {});

}  // namespace zt
