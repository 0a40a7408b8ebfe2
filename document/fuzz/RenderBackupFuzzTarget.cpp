/*
 * Writes the input as a backup file, restores it into a fresh jobs folder and, if that left files
 * there, loads them as a job and cancels it. Both the folder and the backup are removed at the
 * end, so each input starts from an empty folder.
 */
#include "document/fuzz/RenderBackupFuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "document/RenderBackup.h"
#include "document/RenderJob.h"
#include "document/RenderJobFiles.h"
#include "foundation/fuzz/FuzzCheck.h"
#include "foundation/fuzz/FuzzScratchFolder.h"

namespace zt {
namespace {

constexpr std::int32_t kBackupJobId = 9;

const std::string& BackupFolder() {
  static const TFuzzScratchFolder scratch("zt_backup_fuzz");
  static const std::string folder = scratch.Path().string() + "/";
  return folder;
}

bool FolderIsEmpty() { return std::filesystem::is_empty(BackupFolder()); }

}  // namespace

int FuzzRenderBackups(const std::uint8_t* data, std::size_t size) {
  const std::string backup = BackupFolder() + "input.zrj";
  {
    std::ofstream file(backup, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string jobs = BackupFolder() + "jobs/";
  std::filesystem::create_directories(jobs);
  try {
    TRenderBackup(jobs, kBackupJobId).LoadFromFile(backup);
  } catch (const ERenderError& e) {
    // This handler must come before the general one, because only ERenderError has its message
    // checked.
    FuzzCheck(std::string(e.what()) == kCouldNotReadBackup);
    FuzzCheck(std::filesystem::is_empty(jobs));
  } catch (const std::exception&) {
    // the file system's errors
    FuzzCheck(std::filesystem::is_empty(jobs));
  }
  // What was restored is read as a job, as the queue reads it.
  if (!std::filesystem::is_empty(jobs)) {
    // The job is made outside the try so that Cancel also runs after a failed load.
    TRenderJob job(jobs);
    try {
      job.LoadFromDisk(kBackupJobId);
    } catch (const std::exception&) {
      // no header, or not one a job wrote
    }
    job.Cancel();
  }
  std::filesystem::remove_all(jobs);
  std::filesystem::remove(backup);
  // Anything written beside the jobs folder would still be here and fail the check.
  FuzzCheck(FolderIsEmpty());
  return 0;
}

}  // namespace zt
