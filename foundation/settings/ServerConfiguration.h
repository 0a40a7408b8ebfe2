#pragma once
// The calculation server's section of the configuration. It is a locked object: the network server's threads
// and the options dialog lock it around their use (Serialize locks it itself).

#include <cstdint>
#include <string>

#include "foundation/threads/CommonThread.h"
#include "foundation/threads/LockedObject.h"
#include "foundation/NetworkAddressFilterList.h"

namespace zt {

class TStructuredSerializer;

// ProductVersion (the program's major version) names the folder of the default log file.
class TServerConfiguration : public TLockedObject {
 public:
  static constexpr std::int32_t kDefaultPort = 8691;
  // A memory budget of 0 MiB stands for this share of the physical memory.
  static constexpr std::int32_t kDefaultMemoryBudgetPercent = 50;

  explicit TServerConfiguration(std::int32_t productVersion = 0) : FProductVersion(productVersion) {}

  void Serialize(TStructuredSerializer& serializer);

  TNetworkAddressFilterList& Filters() { return FFilters; }
  void SetProductVersion(std::int32_t productVersion) { FProductVersion = productVersion; }

  bool FilterEnabled() const { return FFilterEnabled; }
  void SetFilterEnabled(bool value) { FFilterEnabled = value; }
  bool LogEnabled() const { return FLogEnabled; }
  void SetLogEnabled(bool value) { FLogEnabled = value; }
  const std::string& LogFileName() const { return FLogFileName; }
  void SetLogFileName(const std::string& value) { FLogFileName = value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& value) { FPassword = value; }
  bool PasswordRequired() const { return FPasswordRequired; }
  void SetPasswordRequired(bool value) { FPasswordRequired = value; }
  // What the images of all strips the server holds at once may take, in MiB; 0 for kDefaultMemoryBudgetPercent of
  // the physical memory. A strip beyond it is refused.
  std::int32_t MemoryBudget() const { return FMemoryBudget; }
  void SetMemoryBudget(std::int32_t value) { FMemoryBudget = value; }
  // MemoryBudget in bytes, with 0 resolved.
  std::int64_t MemoryBudgetBytes() const;
  std::int32_t Port() const { return FPort; }
  void SetPort(std::int32_t value) { FPort = value; }
  TThreadPriority Priority() const { return FPriority; }
  void SetPriority(TThreadPriority value) { FPriority = value; }

 private:
  // The file "Server.log" in the folder "Zentrovarium <ProductVersion>" of the application data folder.
  std::string DefaultLogFileName() const;

  bool FFilterEnabled = false;
  bool FLogEnabled = false;
  std::string FLogFileName;
  std::int32_t FMemoryBudget = 0;
  std::string FPassword;
  bool FPasswordRequired = false;
  std::int32_t FPort = 0;
  TThreadPriority FPriority = TThreadPriority::tpIdle;
  TNetworkAddressFilterList FFilters;
  std::int32_t FProductVersion;
};

}  // namespace zt
