/*
 * Packs a render job's files into a single backup file and unpacks them again. Saving appends each
 * file behind a 16-byte header whose record count is only known at the end, so the header is
 * written twice. Restoring and peeking at the job header share one reader, which checks the file
 * header first and then each record's number and size before a callback gets the stream. The
 * callback must leave the stream at the end of its record, because the next one is read from
 * there.
 */
#include "document/RenderBackup.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "document/RenderJobFiles.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {

constexpr char kMagic[] = "ZTBJ";

using TRenderBackupHeaderBytes = std::uint8_t[TRenderBackup::kHeaderSize];

// Serves both writing and checking, so the two cannot drift apart. A count of 3 gives 5A 00 54 00
// 42 00 4A 00, then 02 00 00 00 and 03 00 00 00 on a little-endian machine.
void MakeHeader(std::int32_t count, TRenderBackupHeaderBytes& bytes) {
  std::memset(bytes, 0, sizeof bytes);
  for (int i = 0; i < 4; ++i) bytes[2 * i] = static_cast<std::uint8_t>(kMagic[i]);
  const std::int32_t version = TRenderBackup::kVersion;
  std::memcpy(bytes + 8, &version, 4);
  std::memcpy(bytes + 12, &count, 4);
}

void WriteHeader(TStream& stream, std::int32_t count) {
  TRenderBackupHeaderBytes bytes;
  MakeHeader(count, bytes);
  stream.WriteBuffer(bytes, sizeof bytes);
}

// The kinds of job file a backup carries: the header, block files and layer-block files.
bool IsBackupFileNumber(std::int32_t number) {
  return number == static_cast<std::int32_t>(TRenderJobFiles::kHeaderFileNumber) ||
         (number >= 0 && number < static_cast<std::int32_t>(TRenderJobFiles::kPostProcessLayerFileBase));
}

// Appends job file Number as a record when it exists; false when it does not.
bool AppendFile(TStream& backup, const TRenderJobFiles& files, std::uint32_t number) {
  const std::string name = files.JobFileName(number);
  std::error_code error;
  // With the error code passed in, a failed lookup counts as a missing file instead of throwing.
  if (!std::filesystem::is_regular_file(name, error)) return false;
  TFileStream file(name, TFileMode::fmOpenRead, kJobFileLinks);
  const std::int64_t size = file.Size();
  const auto fileNumber = static_cast<std::int32_t>(number);
  std::uint8_t record[TRenderBackup::kRecordSize];
  std::memcpy(record, &fileNumber, 4);
  std::memcpy(record + 4, &size, 8);
  backup.WriteBuffer(record, sizeof record);
  // The record already states the size, so a short copy would shift every later record; the save
  // fails instead.
  if (size > 0 && backup.CopyFrom(file, size) != size) throw EReadError("The job file " + name + " changed while it was copied");
  return true;
}

[[noreturn]] void Refuse() { throw ERenderError(kCouldNotReadBackup); }

}  // namespace

TRenderBackup::TRenderBackup(std::string folder, std::int32_t jobId) : FFolder(std::move(folder)), FJobId(jobId) {}

void TRenderBackup::SaveToFile(const std::string& fileName) const {
  const TRenderJobHeader names;
  const TRenderJobFiles files(FFolder, FJobId, names);
  TSafeFileStream backup(fileName, TFileMode::fmCreate);
  WriteHeader(backup, 0);
  std::int32_t count = AppendFile(backup, files, TRenderJobFiles::kHeaderFileNumber);
  for (std::uint32_t block = 0; block < TRenderJobFiles::kLayerBlockFileBase; ++block) {
    if (!AppendFile(backup, files, block)) break;
    ++count;
    // The bool adds 0 or 1. Header, blocks 0 and 1 and a layer-block file for block 0 alone give 1
    // + 2 + 1 = 4.
    count += AppendFile(backup, files, TRenderJobFiles::kLayerBlockFileBase + block);
  }
  backup.SetPosition(0);
  WriteHeader(backup, count);
  backup.Commit();
}

void TRenderBackup::LoadFromFile(const std::string& fileName) const {
  const TRenderJobHeader names;
  const TRenderJobFiles files(FFolder, FJobId, names);
  // Armed before reading starts, so a refusal at the third record also removes the two files
  // already written.
  TScopeExit deleteFiles([&] { files.DeleteJobFiles(); });
  ReadRecords(fileName, [&](TStream& backup, std::int32_t number, std::int64_t size) {
    TFileStream file(files.JobFileName(static_cast<std::uint32_t>(number)), TFileMode::fmCreate, kJobFileLinks);
    if (size > 0 && file.CopyFrom(backup, size) != size) Refuse();
    return true;
  });
  deleteFiles.Release();
}

void TRenderBackup::ReadHeader(const std::string& fileName, TRenderJobHeader& header) {
  bool found = false;
  ReadRecords(fileName, [&](TStream& backup, std::int32_t number, std::int64_t size) {
    if (number != static_cast<std::int32_t>(TRenderJobFiles::kHeaderFileNumber)) {
      backup.SetPosition(backup.Position() + size);
      return true;
    }
    // A separate copy keeps the header parser from running on into the next record.
    TMemoryStream bytes;
    if (size > 0 && bytes.CopyFrom(backup, size) != size) Refuse();
    bytes.SetPosition(0);
    try {
      header.LoadFromStream(bytes);
    } catch (const std::exception&) {
      Refuse();
    }
    found = true;
    return false;
  });
  if (!found) Refuse();
}

void TRenderBackup::ReadRecords(const std::string& fileName,
                                const std::function<bool(TStream&, std::int32_t, std::int64_t)>& record) {
  TFileStream backup(fileName, TFileMode::fmOpenRead);
  TRenderBackupHeaderBytes header, expected;
  std::int32_t count = 0;
  if (backup.Read(header, kHeaderSize) != kHeaderSize) Refuse();
  std::memcpy(&count, header + 12, 4);
  MakeHeader(count, expected);
  // The expected header contains the count just read, so the comparison tests only magic and
  // version; the count needs its own range check.
  if (std::memcmp(header, expected, kHeaderSize) != 0 || count <= 0 || count > kMaxRecords) Refuse();
  const std::int64_t backupSize = backup.Size();
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t bytes[kRecordSize];
    if (backup.Read(bytes, kRecordSize) != kRecordSize) Refuse();
    std::int32_t number = 0;
    std::int64_t size = 0;
    std::memcpy(&number, bytes, 4);
    std::memcpy(&size, bytes + 4, 8);
    // Subtracting avoids overflow from a huge size. In a 100-byte file the first record's data
    // starts at 28, so at most 72 bytes are accepted.
    if (!IsBackupFileNumber(number) || size < 0 || size > backupSize - backup.Position()) Refuse();
    if (!record(backup, number, size)) return;
  }
}

}  // namespace zt
