#pragma once
// A render job copied into one file (a render job backup, ".zrj"), to be restored on this or another computer:
// the job's header file, then for each block b from 0 its block file (up to the first that is missing), each
// followed by the layer-block file of that block when there is one. Post-processing files are left out; a
// restored job redoes that work.
//
// File: "ZTBJ" as 4 UTF-16LE characters, version 2, the record count; then per record the job file number, the
// size as a signed 64-bit number and that many bytes of the file. Little-endian throughout.
//
// A backup from outside is not trusted: only the file numbers a backup writes, sizes within the bytes that
// remain and a count that a job can have are accepted; anything else is refused with kCouldNotReadBackup and
// leaves none of the job's files behind.

#include <cstdint>
#include <functional>
#include <string>

namespace zt {

class TStream;
struct TRenderJobHeader;

inline constexpr const char* kCouldNotReadBackup = "Could not read backup job";

class TRenderBackup {
 public:
  static constexpr std::int32_t kVersion = 2;
  static constexpr std::int32_t kHeaderSize = 16;
  static constexpr std::int32_t kRecordSize = 12;
  // The most files a backup can hold: the header and a block and a layer-block file for every block number.
  static constexpr std::int32_t kMaxRecords = 1 + 2 * 0x40000;

  // Folder: the system folder that holds the job files; JobId: the job whose files are read or written.
  TRenderBackup(std::string folder, std::int32_t jobId);

  // Writes the backup through a safe save. Raises the stream's errors.
  void SaveToFile(const std::string& fileName) const;
  // Writes the job files stored in FileName under the job id, replacing files that exist. Raises ERenderError
  // kCouldNotReadBackup for a file that is not a backup or is damaged, or the stream's errors; the job id then
  // has no files.
  void LoadFromFile(const std::string& fileName) const;
  // Reads only the job's header out of backup FileName (its caption and destination, to show before a restore);
  // writes nothing. Raises ERenderError kCouldNotReadBackup for a file that is not a backup, is damaged or holds no
  // header a job wrote, or the stream's errors.
  static void ReadHeader(const std::string& fileName, TRenderJobHeader& header);

 private:
  // Checks the file's header, then calls Record for each record with the stream at its bytes; Record reads or
  // skips exactly Size bytes and returns whether to go on.
  static void ReadRecords(const std::string& fileName,
                          const std::function<bool(TStream& backup, std::int32_t number, std::int64_t size)>& record);

  std::string FFolder;
  std::int32_t FJobId;
};

}  // namespace zt
