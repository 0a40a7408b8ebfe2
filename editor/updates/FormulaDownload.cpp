/*
 * Fetches a file of the formula library over HTTPS on a thread of its own and writes it to a local
 * file. The thread reads a text index from the server, picks the URL for the wanted mode with its
 * checksum, streams the body to disk and compares the digest. Create comes first, then Start, and
 * in the end Terminate. Meanwhile the owner polls status, message and progress, which both threads
 * reach under the object's lock. A finished thread keeps its result until Terminate and then frees
 * itself.
 */
#include "editor/updates/FormulaDownload.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "editor/updates/HttpsClient.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/FileTypes.h"
#include "foundation/threads/IntervalTimer.h"
#include "foundation/ProgramVersion.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// The first four non-blank lines of the index are the sources, picked by mode; checksum lines are
// looked for only after them.
constexpr int kSourceLines = 4;
constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kNamePlaceholder = "%s";
constexpr std::string_view kChecksumKeyword = "SHA256";

// Blank lines are dropped, so positions count only lines with text: "a\r\n\n b" gives "a" and "b".
// At the last line start becomes size + 1, which ends the loop.
std::vector<std::string> IndexLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start), kBlanks);
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Every "%s" of Text, in any letter case, replaced by Value.
std::string ReplacePlaceholders(const std::string& text, const std::string& value) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (StartsWithTextAscii(std::string_view(text).substr(i), kNamePlaceholder)) {
      // The inserted value is not scanned again, so a "%s" within it stays as it is.
      result += value;
      i += kNamePlaceholder.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

// The hex of a line "SHA256 <hex> <URL>" that names Url, in lower case; empty when no such line follows.
std::string ChecksumOf(const std::vector<std::string>& lines, const std::string& url) {
  for (std::size_t i = kSourceLines; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string keyword, hex, named;
    // The keyword matches in any letter case, the URL only exactly. Words after the third are
    // ignored, and the first matching line wins.
    if (!(words >> keyword >> hex >> named) || !SameTextAscii(keyword, kChecksumKeyword) || named != url) continue;
    for (char& c : hex) c = LowerAscii(c);
    return hex;
  }
  return {};
}

}  // namespace

TFormulaLibraryServer ConfiguredFormulaLibraryServer() {
  const TConfigManager* config = ConfigManager();
  if (config == nullptr) return {kDefaultFormulaLibraryServer, {}};
  return {config->General().FormulaLibraryServer(), config->General().FormulaLibraryCAFile()};
}

// Only the major version enters the name, so all releases of one major version read the same
// index.
std::string FormulaIndexUrl(const std::string& host) {
  return "https://" + host + "/formuladb-v" + std::to_string(ProgramInformation().Version().Major()) + ".txt";
}

// Accepts a bare file name whose extension belongs to a file type kept in the formula folder. The
// extension runs from the last point: "a.b.zfm" is looked up as ".zfm". The cast to unsigned keeps
// bytes from 128 up, as in UTF-8 names, from counting as control characters where char is signed.
bool IsFormulaFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < ' ') return false;
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos) return false;
  const TFileType* type = FileTypeList().Find(name.substr(point));
  return type != nullptr && type->DefaultFolder() == TFolderType::foFormula;
}

TFormulaDownloadSource SelectFormulaSource(std::string_view indexText, TDownloadFormulasMode mode,
                                           const std::string& singleFileName) {
  const std::vector<std::string> lines = IndexLines(indexText);
  if (lines.size() < kSourceLines) throw EDownloadFormulasError("Formula database URL not found");
  // The mode's numeric value is the line's position, so the order of the enum must match the order
  // of the index and stay below kSourceLines.
  std::string url = lines[static_cast<std::size_t>(mode)];
  if (mode == TDownloadFormulasMode::dmSingleFile) {
    if (!IsFormulaFileName(singleFileName))
      throw EDownloadFormulasError("Invalid formula file name: '" + singleFileName + "'");
    url = ReplacePlaceholders(url, THttpsClient::Escape(singleFileName));
  }
  // Looked up with the final URL: for a single file the checksum line must name the address with
  // the escaped file name already in it.
  return {url, ChecksumOf(lines, url)};
}

// ---- TDownloadFormulasThread ----

TDownloadFormulasThread* TDownloadFormulasThread::Create(std::string fileName, TDownloadFormulasMode mode,
                                                         std::string singleFileName, TFormulaLibraryServer server) {
  // The caller gets a pointer it must not delete. The object lives until Terminate, so every
  // created thread needs that call, even one never started.
  auto* thread = new TDownloadFormulasThread(std::move(fileName), mode, std::move(singleFileName), std::move(server));
  thread->SetFreeOnTerminate(true);
  thread->AfterConstruction();
  return thread;
}

TDownloadFormulasThread::TDownloadFormulasThread(std::string fileName, TDownloadFormulasMode mode,
                                                 std::string singleFileName, TFormulaLibraryServer server)
    : TGeneralLockedThread(true),
      FCAFile(std::move(server.CAFile)),
      FFileName(std::move(fileName)),
      FMainUrl(FormulaIndexUrl(server.Host)),
      FMode(mode),
      FSingleFileName(std::move(singleFileName)) {}

void TDownloadFormulasThread::Start() {
  FStartTime = MillisecondTick();
  FStarted = true;
  Resume();
}

void TDownloadFormulasThread::Terminate() {
  // Read before the lock, because a started thread may have freed the object by the time the lock
  // is released.
  const bool started = FStarted;
  {
    // Notified under the lock: once it is released the thread may end and free the object at any moment.
    std::lock_guard lock(FWaitLock);
    TGeneralLockedThread::Terminate();
    FTerminating.notify_all();
  }
  // A thread that never ran waits at its start gate until it may run and end.
  if (!started) Resume();
}

std::int64_t TDownloadFormulasThread::Elapsed() const { return FStarted ? ElapsedMilliseconds(FStartTime) : 0; }

double TDownloadFormulasThread::Progress() {
  TLockGuard guard(*this);
  return FProgress;
}

TDownloadFormulasStatus TDownloadFormulasThread::Status() {
  TLockGuard guard(*this);
  return FStatus;
}

std::string TDownloadFormulasThread::StatusMessage() {
  TLockGuard guard(*this);
  return FStatusMessage;
}

void TDownloadFormulasThread::SetStatus(TDownloadFormulasStatus status, const std::string& message) {
  TLockGuard guard(*this);
  FStatus = status;
  FStatusMessage = message;
}

// Serves as the client's progress callback and returns false once the thread is terminated. With
// 250 of 1000 bytes received, progress is 0.25; an unknown total of 0 leaves it unchanged and
// avoids a division by zero.
bool TDownloadFormulasThread::ReportProgress(std::int64_t received, std::int64_t total) {
  // The index reports no progress: only the download proper moves the bar.
  if (total > 0 && Status() == TDownloadFormulasStatus::dsDownloading) {
    FSize = total;
    TLockGuard guard(*this);
    FProgress = static_cast<double>(received) / static_cast<double>(FSize);
  }
  return !Terminated();
}

void TDownloadFormulasThread::Execute() {
  if (!Terminated()) {
    // Download updates this as it goes, so an error message ends with the index URL, the local
    // file or the download URL, whichever was in use when it failed.
    std::string source = FMainUrl;
    try {
      Download(source);
    } catch (const EHttpError& error) {
      const bool notFound = error.StatusCode() == 404 || error.StatusCode() == 410;
      if (FMode == TDownloadFormulasMode::dmSingleFile && notFound)
        SetStatus(TDownloadFormulasStatus::dsFileNotFound, {});
      else
        SetStatus(TDownloadFormulasStatus::dsError, error.what() + ("\n" + source));
    } catch (const std::exception& error) {
      SetStatus(TDownloadFormulasStatus::dsError, error.what() + ("\n" + source));
    }
  }
  // The owner's timer still reads the result: the object stays until the owner terminates the thread.
  std::unique_lock lock(FWaitLock);
  // The condition is tested before waiting, so a Terminate that came during the download is not
  // missed.
  FTerminating.wait(lock, [this] { return Terminated(); });
}

void TDownloadFormulasThread::Download(std::string& source) {
  THttpsClient client(FCAFile);
  client.OnProgress = [this](std::int64_t received, std::int64_t total) { return ReportProgress(received, total); };
  const TFormulaDownloadSource target =
      SelectFormulaSource(client.GetText(FMainUrl, kMaxIndexSize), FMode, FSingleFileName);
  // Must precede the transfer, since ReportProgress ignores calls in any other status.
  SetStatus(TDownloadFormulasStatus::dsDownloading, {});
  source = FFileName;
  TFileStream file(FFileName, TFileMode::fmCreate);
  // An owner that gave up may have removed the file just before it was made here; what it removed stays removed.
  if (Terminated()) {
    std::remove(FFileName.c_str());
    return;
  }
  source = target.Url;
  const std::string checksum = client.GetToStream(target.Url, file, kMaxDownloadSize);
  // The digest is known only after the whole body is written, so the file counts as complete only
  // at dsSuccess. ChecksumOf has lowered the expected hex for this exact comparison.
  if (!target.Sha256.empty() && checksum != target.Sha256)
    throw EDownloadFormulasError("The downloaded file does not match the checksum of the formula library");
  {
    TLockGuard guard(*this);
    // Set before dsSuccess, so an owner that sees success also reads full progress, even when the
    // server gave no total.
    FProgress = 1;
  }
  SetStatus(TDownloadFormulasStatus::dsSuccess, {});
}

}  // namespace zt
