#pragma once
// The program's settings store, a tree of keys with named values kept in one text file per root (the current
// user's settings, the machine-wide ones) under $XDG_CONFIG_HOME/zentrovarium/ (default ~/.config/zentrovarium/).
// Key and value names compare without regard to (ASCII) letter case and keep the case they were created with;
// string, 32-bit integer and binary values are distinct types.
//
// Two running instances (the program and a calculation server) share the file: every change is an Update that
// re-reads the file under an exclusive lock, applies the caller's edits to what is there now and replaces the
// file through the safe save, so neither loses the other's writes. The file is readable by its owner only,
// since it holds the server password.
//
// The file is line based and meant to be readable by other tools:
//   format 1
//   key ["Software","Zentrovarium","6.0","General"]
//   integer "TabSize" 2
//   string "Owner" "A. N. Other"
//   binary "Data" "0A1B"
// Names and texts are quoted with JSON escapes; a value line belongs to the key line above it. The file is
// UTF-8: a byte of a text that is not part of a UTF-8 character is written as \uDC80 .. \uDCFF (a lone low
// surrogate; decoders with a "surrogate escape" mode give the byte back).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zt::platform {

enum class TSettingsValueType { svString, svInteger, svBinary };

struct TSettingsValue {
  TSettingsValueType Type = TSettingsValueType::svString;
  std::string Text;                 // svString
  std::int32_t Integer = 0;         // svInteger
  std::vector<std::uint8_t> Bytes;  // svBinary

  static TSettingsValue OfString(std::string text);
  static TSettingsValue OfInteger(std::int32_t value);
  static TSettingsValue OfBinary(std::vector<std::uint8_t> bytes);
  bool operator==(const TSettingsValue&) const = default;
};

// One key with its values and sub-keys, both in creation order. A key owns its sub-keys.
class TSettingsKey {
 public:
  using TNamedValue = std::pair<std::string, TSettingsValue>;

  explicit TSettingsKey(std::string name = {}) : FName(std::move(name)) {}

  const std::string& Name() const { return FName; }
  const std::vector<std::unique_ptr<TSettingsKey>>& Keys() const { return FKeys; }
  const std::vector<TNamedValue>& Values() const { return FValues; }

  TSettingsKey* FindKey(std::string_view name) const;
  // The sub-key of that name, created when missing.
  TSettingsKey& CreateKey(std::string_view name);
  // Removes the sub-key with everything below it; false when there is none.
  bool DeleteKey(std::string_view name);

  const TSettingsValue* FindValue(std::string_view name) const;
  void SetValue(std::string_view name, TSettingsValue value);
  bool DeleteValue(std::string_view name);

  // The same on paths of key names separated by backslashes, relative to this key; empty components (a leading,
  // trailing or doubled backslash) are ignored, so "\Software\Zentrovarium\" names two levels.
  TSettingsKey* FindPath(std::string_view path) const;
  TSettingsKey& CreatePath(std::string_view path);
  // Removes the key at path; false when it is missing or path names this key itself.
  bool DeletePath(std::string_view path);

 private:
  std::string FName;
  std::vector<TNamedValue> FValues;
  std::vector<std::unique_ptr<TSettingsKey>> FKeys;
};

// The file text of a tree, and back. Parsing keeps every line it can read; it returns false and describes the
// first unreadable line in Problem when any line had to be skipped.
std::string FormatSettings(const TSettingsKey& root);
bool ParseSettings(std::string_view text, TSettingsKey& root, std::string& problem);

enum class TSettingsRoot { srCurrentUser, srLocalMachine };

// $XDG_CONFIG_HOME/zentrovarium/ (with the trailing slash), or ~/.config/zentrovarium/ when it is not set.
std::string SettingsFolder();

class ESettingsStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSettingsStore {
 public:
  struct TSnapshot {
    TSettingsKey Root{};
    bool Damaged = false;  // some lines could not be read and were left out
    std::string Problem;
  };

  // The store file of Root in SettingsFolder(), or an explicit file.
  explicit TSettingsStore(TSettingsRoot root);
  explicit TSettingsStore(std::string fileName);

  const std::string& FileName() const { return FFileName; }

  // Reads the file under a shared lock. A missing file or folder reads as an empty tree; a file that cannot be
  // read at all reads as an empty damaged tree. Never raises.
  TSnapshot Load() const;

  // Under an exclusive lock: re-reads the file, lets Changes edit the tree and replaces the file (mode 0600)
  // through the safe save. A damaged file is first kept beside as FileName + ".damaged", so nothing that could
  // not be read is lost. Raises ESettingsStoreError when the folder, the lock or the file cannot be written;
  // the old file is then unchanged.
  void Update(const std::function<void(TSettingsKey&)>& changes) const;

 private:
  std::string FFileName;
};

}  // namespace zt::platform
