/*
 * Ties the log file, the connection manager and the listener into one server that is started and
 * stopped as a whole. Log lines from the manager, the listener's failure among them, end in
 * WriteLine, which passes them to the file and then to OnLog. Start opens the log before the port,
 * so connection threads find the file pointer settled. The helpers at the end find this computer's
 * name and address.
 */
#include "network/ServerHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/files/LogFile.h"
#include "foundation/settings/ServerConfiguration.h"
#include "network/ServerListener.h"

namespace zt {
namespace {

// Creates Folder and the folders above it that are missing, each readable by the user only. Returns errno or 0.
int CreateFolders(const std::filesystem::path& folder) {
  // A log file name without a folder gives an empty path, which needs no work.
  if (folder.empty()) return 0;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  // Parents come first: with only /a present, /a/b/c makes /a/b and then /a/b/c. The root is its
  // own parent, so the comparison ends the recursion there.
  if (folder.has_parent_path() && folder.parent_path() != folder)
    if (const int error = CreateFolders(folder.parent_path())) return error;
  // EEXIST counts as success because another process may create the folder between the stat and
  // this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string WithoutFinalStop(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

TServerHost::TServerHost(TServerConfiguration& configuration) : FConfiguration(configuration) {
  // Set before the listener exists, so its first log line already has a receiver.
  FManager.OnLog = [this](TObject*, const std::string& line) { WriteLine(line); };
  FManager.OnChange = [this](TObject*) {
    if (OnChange) OnChange();
  };
  FListener = std::make_unique<TServerListener>(FManager, FConfiguration);
}

TServerHost::~TServerHost() { Stop(); }

bool TServerHost::Start() {
  OpenLogFile();
  try {
    FListener->Start();
    return true;
  } catch (const std::exception& e) {
    std::int32_t port;
    {
      // The lock covers only the reading of the port and is released before the manager logs.
      const TLockGuard<TServerConfiguration> lock(FConfiguration);
      port = FConfiguration.Port();
    }
    FListenError = "Cannot listen on port " + std::to_string(port) + ": " + WithoutFinalStop(e.what()) + ".";
    // The manager adds its own full stop, so the stored message loses its one here.
    FManager.Log(WithoutFinalStop(FListenError));
    return false;
  }
}

void TServerHost::Stop() {
  if (FStopped) return;
  // Set before the listener stops, so Listening is false while clients are still being
  // disconnected, and the destructor's call after an explicit Stop does nothing.
  FStopped = true;
  // Logs "Server stopped" when it listened.
  FListener->Stop();
}

void TServerHost::UpdateScope() {
  if (!FStopped) FListener->UpdateScope();
}

void TServerHost::Log(const std::string& msg) { FManager.Log(msg); }

bool TServerHost::Listening() const { return FListener->Port() != 0 && !FStopped; }
std::uint16_t TServerHost::Port() const { return FListener->Port(); }
bool TServerHost::LoopbackOnly() const { return FListener->LoopbackOnly(); }

void TServerHost::OpenLogFile() {
  std::string fileName;
  {
    const TLockGuard<TServerConfiguration> lock(FConfiguration);
    if (!FConfiguration.LogEnabled()) return;
    fileName = FConfiguration.LogFileName();
  }
  if (fileName.empty()) return;
  int error = CreateFolders(std::filesystem::path(fileName).parent_path());
  if (error == 0) {
    // Opened only to learn whether appending works; O_APPEND without O_TRUNC leaves earlier runs'
    // lines intact.
    const int handle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (handle < 0)
      error = errno;
    else
      ::close(handle);
  }
  if (error != 0) {
    // FLogFile is still null here, so this line reaches OnLog alone.
    FManager.Log("Cannot write the log file " + fileName + ": " + std::strerror(error));
    return;
  }
  auto logFile = std::make_unique<TLogFile>(fileName);
  // The file was just created when it is empty: the blank line only separates runs.
  struct stat info {};
  if (::stat(fileName.c_str(), &info) == 0 && info.st_size > 0) logFile->Start();
  FLogFile = std::move(logFile);
}

void TServerHost::WriteLine(const std::string& line) {
  if (FLogFile) FLogFile->Log(line);
  if (OnLog) OnLog(line);
}

std::string LocalHostName() {
  char name[256] = {};
  // One byte is held back, so the zero-filled buffer stays terminated even when a long name is
  // cut.
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string LocalIPAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "127.0.0.1";
  std::string result = "127.0.0.1";
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list interfaces without an address, so the null test must precede the family
    // test.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
      result = text;
      break;
    }
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace zt
