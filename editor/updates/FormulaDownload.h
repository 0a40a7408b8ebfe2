#pragma once
// The download half of the formula library update. TDownloadFormulasThread fetches the index text of the formula
// library server and then the full, monthly or weekly archive, or one single file, over HTTPS into a local file,
// reporting status and progress under its lock. FormulaInstaller.h installs the result.
//
// The index is plain text; its lines are trimmed and empty lines dropped. Line 1 holds the URL of the full
// archive, line 2 the monthly and line 3 the weekly one, line 4 the URL template of a single file with "%s" where
// the name goes. Any further line "SHA256 <hex> <URL>" gives the checksum that the file of that URL must have.
//
// Threads: the dialog creates the thread suspended, starts it, reads Progress, Status, StatusMessage and Elapsed
// from its timer, and terminates it exactly once (after a final status, or when it closes); then it forgets the
// object, which frees itself once the thread has ended.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/threads/CommonThread.h"

namespace zt {

// The ordinal is the line of the index that gives the URL.
enum class TDownloadFormulasMode { dmFull, dmMonthly, dmWeekly, dmSingleFile };

enum class TDownloadFormulasStatus { dsConnecting, dsDownloading, dsSuccess, dsFileNotFound, dsError };

class EDownloadFormulasError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The formula library server ("host" or "host:port") and the file of trusted certificates (empty: the system's).
struct TFormulaLibraryServer {
  std::string Host;
  std::string CAFile;
};

// The server of the General settings ("FormulaLibraryServer", "FormulaLibraryCAFile"); the built-in server when
// there is no configuration.
TFormulaLibraryServer ConfiguredFormulaLibraryServer();

// "https://<host>/formuladb-v<major>.txt", the major version being the program's.
std::string FormulaIndexUrl(const std::string& host);

// True for a plain file name (no folder, not "." or "..") whose extension is a formula kind's: formulas,
// colorings, transformations and plug-in libraries.
bool IsFormulaFileName(std::string_view name);

// What the index names for a mode: the URL and the SHA-256 it must have (lower-case hex; empty when not given).
struct TFormulaDownloadSource {
  std::string Url;
  std::string Sha256;
};

// Raises EDownloadFormulasError "Formula database URL not found" for an index of fewer than four lines, and
// "Invalid formula file name: '<name>'" in single-file mode for a name that IsFormulaFileName refuses; the name is
// percent-encoded into the URL in place of every "%s" (in any letter case).
TFormulaDownloadSource SelectFormulaSource(std::string_view indexText, TDownloadFormulasMode mode,
                                           const std::string& singleFileName);

class TDownloadFormulasThread : public TGeneralLockedThread {
 public:
  // The largest index text and downloaded file that are accepted.
  static constexpr std::int64_t kMaxIndexSize = std::int64_t{1} << 20;
  static constexpr std::int64_t kMaxDownloadSize = std::int64_t{512} << 20;

  // A suspended thread that downloads into FileName and frees itself once it has been terminated.
  static TDownloadFormulasThread* Create(std::string fileName, TDownloadFormulasMode mode,
                                         std::string singleFileName,
                                         TFormulaLibraryServer server = ConfiguredFormulaLibraryServer());

  // Notes the start time, then lets the thread run.
  void Start();
  // Asks the thread to stop: a transfer is aborted, the waiting after the result ends, and the thread frees
  // itself. Call it exactly once and forget the object afterwards. Also ends a thread that was never started.
  void Terminate() override;

  // Milliseconds since Start; 0 before.
  std::int64_t Elapsed() const;
  const std::string& FileName() const { return FFileName; }
  TDownloadFormulasMode Mode() const { return FMode; }
  // Fraction 0 to 1 of the current download, read under the lock.
  double Progress();
  TDownloadFormulasStatus Status();
  // The error text and the URL or file it concerns, on two lines; empty unless the status is dsError.
  std::string StatusMessage();

 protected:
  TDownloadFormulasThread(std::string fileName, TDownloadFormulasMode mode, std::string singleFileName,
                          TFormulaLibraryServer server);
  void Execute() override;

 private:
  void Download(std::string& source);
  void SetStatus(TDownloadFormulasStatus status, const std::string& message);
  bool ReportProgress(std::int64_t received, std::int64_t total);

  std::string FCAFile;
  std::string FFileName;
  std::string FMainUrl;
  TDownloadFormulasMode FMode;
  double FProgress = 0;
  std::string FSingleFileName;
  std::int64_t FSize = 0;  // of the current download; the thread's own
  bool FStarted = false;
  std::uint32_t FStartTime = 0;
  TDownloadFormulasStatus FStatus = TDownloadFormulasStatus::dsConnecting;
  std::string FStatusMessage;

  std::mutex FWaitLock;
  std::condition_variable FTerminating;
};

}  // namespace zt
