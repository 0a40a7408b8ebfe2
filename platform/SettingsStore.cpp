/*
 * Keeps a tree of named keys and typed values in a text file that several processes may use. Load
 * takes a shared lock and parses the file into a snapshot; Update takes the exclusive lock, reads
 * the file again, lets the caller change the tree and replaces the file whole. FormatSettings and
 * ParseSettings are the two directions of the text form and have to agree on every escape and line
 * kind. Parsing goes on past a bad line, so a damaged file still yields what could be read, and
 * Update sets that file aside before writing over it.
 */
#include "platform/SettingsStore.h"

#include "platform/SafeSave.h"
#include "platform/AsciiCase.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {
namespace {

// ParseSettings compares this line whole, so changing it makes existing files count as an unknown
// format.
constexpr std::string_view kFormatLine = "format 1";
// Has to start with '#', which makes ParseSettings skip it before it looks for the format line.
constexpr std::string_view kHeaderComment =
    "# Zentrovarium settings. Written by the program; key and value names ignore letter case.";
constexpr mode_t kStoreFileMode = 0600;
constexpr mode_t kStoreFolderMode = 0700;
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kDamagedSuffix = ".damaged";
constexpr char kPathDelimiter = '\\';

// Splits a backslash path into its non-empty components.
std::vector<std::string_view> SplitPath(std::string_view path) {
  // Empty components vanish, so "\A\\B\" gives "A" and "B", and an empty path gives no parts. The
  // parts are views into the path and must not outlive its text.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(kPathDelimiter, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ---- file text ----

constexpr const char* kHexDigits = "0123456789ABCDEF";

// Bytes that are not UTF-8 are kept as the escapes \uDC80 .. \uDCFF (lone low surrogates, which no text
// holds), so the file stays UTF-8 for other tools and every byte reads back as it was.
constexpr unsigned kRawByteEscapeBase = 0xDC00;
// The escape is the base plus the byte. Only bytes from 0x80 to 0xFF can fail as UTF-8, which
// gives this range.
constexpr unsigned kFirstRawByteEscape = 0xDC80;
constexpr unsigned kLastRawByteEscape = 0xDCFF;

// The length of the well-formed UTF-8 sequence at the start of text (shortest form, no surrogates, at most
// U+10FFFF), or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
  // Text must not be empty, as the lead byte is read without a check.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    // Reached by continuation bytes (0x80 to 0xBF), by 0xC0 and 0xC1, which could only start
    // overlong forms, and by leads above 0xF4.
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is refused before its
  // second byte is read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendEscape(std::string& out, unsigned code) {
  out += "\\u";
  // Takes four bits at a time from the top: 0xDCE9 is written as D, C, E, 9.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code >> shift) & 15];
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        // A lone byte 0xE9 becomes 0xDC00 + 0xE9 = 0xDCE9, and Quoted subtracts the same base to
        // get the byte back.
        AppendEscape(out, kRawByteEscapeBase + byte);
      } else {
        out.append(text, i, length);
        // One less than the length, because the loop's own step moves past the last byte.
        i += length - 1;
      }
      continue;
    }
    // Line breaks must be escaped because ParseSettings cuts the text at '\n' without regard to
    // quotes; a bare quote or backslash would mislead Quoted.
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendEscape(out, byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Writes a key line with the full path from the root, then the key's values, then its subkeys by
// recursion. The root is written as "key []", and a key without values still gets its line, so
// empty keys survive a save. Path is shared by the whole recursion and must be back to its old
// length when a call returns.
void FormatKey(const TSettingsKey& key, std::vector<std::string_view>& path, std::string& out) {
  out += "key [";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ',';
    AppendQuoted(out, path[i]);
  }
  out += "]\n";
  // Values must come before the subkeys: a value line belongs to the last key line above it.
  for (const auto& [name, value] : key.Values()) {
    switch (value.Type) {
      case TSettingsValueType::svString:
        out += "string ";
        AppendQuoted(out, name);
        out += ' ';
        AppendQuoted(out, value.Text);
        break;
      case TSettingsValueType::svInteger:
        out += "integer ";
        AppendQuoted(out, name);
        out += ' ';
        out += std::to_string(value.Integer);
        break;
      case TSettingsValueType::svBinary:
        out += "binary ";
        AppendQuoted(out, name);
        out += " \"";
        // Two digits for each byte, the high half first, as ParseHex expects: 0x4A is written as
        // 4A.
        for (const std::uint8_t b : value.Bytes) {
          out += kHexDigits[b >> 4];
          out += kHexDigits[b & 15];
        }
        out += '"';
        break;
    }
    out += '\n';
  }
  for (const auto& sub : key.Keys()) {
    path.push_back(sub->Name());
    FormatKey(*sub, path, out);
    path.pop_back();
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Three bytes are enough, since four hex digits reach at most 0xFFFF. Quoted has already dealt
    // with the surrogate range, so none is encoded here.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads one line token by token; every reader returns false on malformed input.
class TLineReader {
 public:
  explicit TLineReader(std::string_view line) : FLine(line) {}

  void SkipBlanks() {
    while (FPos < FLine.size() && (FLine[FPos] == ' ' || FLine[FPos] == '\t')) ++FPos;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos == FLine.size();
  }
  bool Take(char c) {
    SkipBlanks();
    if (FPos < FLine.size() && FLine[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }
  // Takes lowercase letters only and may return an empty word, which ParseLine rejects like an
  // unknown one.
  std::string_view Word() {
    SkipBlanks();
    const std::size_t start = FPos;
    while (FPos < FLine.size() && FLine[FPos] >= 'a' && FLine[FPos] <= 'z') ++FPos;
    return FLine.substr(start, FPos - start);
  }
  // Undoes AppendQuoted and leaves the position after the closing quote. A line that ends before
  // that quote, or an unknown escape, is malformed; text then holds only the part read so far and
  // must not be used.
  bool Quoted(std::string& text) {
    text.clear();
    if (!Take('"')) return false;
    while (FPos < FLine.size()) {
      const char c = FLine[FPos++];
      if (c == '"') return true;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (FPos >= FLine.size()) return false;
      const char escape = FLine[FPos++];
      switch (escape) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'u': {
          // Checked once for all four digits, so the loop below can advance without looking for
          // the end of the line.
          if (FPos + 4 > FLine.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(FLine[FPos++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          if (code >= kFirstRawByteEscape && code <= kLastRawByteEscape)
            text += static_cast<char>(code - kRawByteEscapeBase);
          else if (code >= 0xD800 && code <= 0xDFFF)
            return false;  // we write no other surrogates
          else
            AppendUtf8(text, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Integer(std::int32_t& value) {
    SkipBlanks();
    const char* first = FLine.data() + FPos;
    const char* last = FLine.data() + FLine.size();
    // from_chars takes a minus but no plus sign, and reports a number outside 32 bits as an error,
    // so 2147483648 makes the line bad instead of wrapping.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first) return false;
    FPos += static_cast<std::size_t>(end - first);
    return true;
  }

 private:
  std::string_view FLine;
  std::size_t FPos = 0;
};

bool ParseHex(std::string_view text, std::vector<std::uint8_t>& bytes) {
  // An odd count would leave half a byte; the check also keeps text[i + 1] inside the text.
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

// Parses one line into the tree; Current is the key that value lines belong to (nullptr after a bad key line).
bool ParseLine(std::string_view line, TSettingsKey& root, TSettingsKey*& current) {
  TLineReader reader(line);
  const std::string_view word = reader.Word();
  std::string name;
  if (word == "key") {
    current = nullptr;  // the values after an unreadable key line have no home
    if (!reader.Take('[')) return false;
    // The names are collected and the line checked to its end before the tree is touched, so a bad
    // key line creates no keys.
    std::vector<std::string> names;
    if (!reader.Take(']')) {
      do {
        // SplitPath drops empty parts and cuts at backslashes, so a key with such a name could not
        // be reached by a path.
        if (!reader.Quoted(name) || name.empty() || name.find(kPathDelimiter) != std::string::npos) return false;
        names.push_back(name);
      } while (reader.Take(','));
      if (!reader.Take(']')) return false;
    }
    if (!reader.AtEnd()) return false;
    current = &root;
    // Missing parents are created on the way, and a key that appears twice in the file is merged
    // into one.
    for (const std::string& part : names) current = &current->CreateKey(part);
    return true;
  }
  TSettingsValue value;
  if (word == "string") {
    if (!reader.Quoted(name) || !reader.Quoted(value.Text)) return false;
    value.Type = TSettingsValueType::svString;
  } else if (word == "integer") {
    if (!reader.Quoted(name) || !reader.Integer(value.Integer)) return false;
    value.Type = TSettingsValueType::svInteger;
  } else if (word == "binary") {
    std::string hex;
    if (!reader.Quoted(name) || !reader.Quoted(hex) || !ParseHex(hex, value.Bytes)) return false;
    value.Type = TSettingsValueType::svBinary;
  } else {
    return false;
  }
  // Text after the value makes the whole line bad. This is tested before SetValue, so a rejected
  // line leaves the tree unchanged.
  if (!reader.AtEnd() || current == nullptr) return false;
  current->SetValue(name, std::move(value));
  return true;
}

// ---- files and locks ----

// An flock on a separate lock file: the store file itself is replaced by rename, so a lock on it would be
// held on a file that is no longer the store.
class TStoreLock {
 public:
  // Waits until the lock is granted. The constructor does not throw: a failure leaves the handle
  // at -1, and Held tells the caller.
  TStoreLock(const std::string& storeFile, bool exclusive) {
    const std::string name = storeFile + kLockSuffix;
    FHandle = OpenRegularFile(name, O_RDWR | O_CREAT, kStoreFileMode, TLinkAtName::lnRefuse);
    if (FHandle < 0 && errno != ELOOP)  // a read-only folder
      FHandle = OpenRegularFile(name, O_RDONLY, 0, TLinkAtName::lnRefuse);
    if (FHandle < 0) return;
    int result;
    // A signal can interrupt the wait for another process's lock; the request is then made again.
    do {
      result = ::flock(FHandle, exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      ::close(FHandle);
      FHandle = -1;
    }
  }
  ~TStoreLock() {
    if (FHandle >= 0) ::close(FHandle);  // closing releases the lock
  }
  TStoreLock(const TStoreLock&) = delete;
  TStoreLock& operator=(const TStoreLock&) = delete;
  bool Held() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
};

// Reads the whole file; false with errno when it cannot be read.
bool ReadFile(const std::string& fileName, std::string& content) {
  const int handle = OpenRegularFile(fileName, O_RDONLY);
  if (handle < 0) return false;
  content.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(handle, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, and ReadSnapshot builds its message from the error of the read.
      const int error = errno;
      ::close(handle);
      errno = error;
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(handle);
  return true;
}

// Turns each outcome of reading into a snapshot instead of an exception. When parsing fails, Root
// still holds the lines that could be read, and Problem says what went wrong.
TSettingsStore::TSnapshot ReadSnapshot(const std::string& fileName) {
  TSettingsStore::TSnapshot snapshot;
  std::string content;
  if (!ReadFile(fileName, content)) {
    // A store that does not exist yet is an empty one, not a damaged one.
    if (errno != ENOENT && errno != ENOTDIR) {
      snapshot.Damaged = true;
      snapshot.Problem = "Cannot read \"" + fileName + "\": " + OpenErrorText(errno);
    }
    return snapshot;
  }
  std::string problem;
  if (!ParseSettings(content, snapshot.Root, problem)) {
    snapshot.Damaged = true;
    snapshot.Problem = "\"" + fileName + "\": " + problem;
  }
  return snapshot;
}

// mkdir -p, new folders private to the user.
bool CreateFolders(const std::string& folder) {
  // Starts at 1 to pass over a leading slash. For "/a/b" it makes "/a" at position 2 and "/a/b" at
  // the end; folders that exist already are accepted.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), kStoreFolderMode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string SystemError(const std::string& action, const std::string& fileName, int error) {
  return action + " \"" + fileName + "\": " + std::strerror(error);
}

}  // namespace

// ---- values and keys ----

TSettingsValue TSettingsValue::OfString(std::string text) {
  // Type decides which field counts: FormatKey writes Text, Integer or Bytes accordingly and
  // ignores the other two.
  TSettingsValue value;
  value.Type = TSettingsValueType::svString;
  value.Text = std::move(text);
  return value;
}

TSettingsValue TSettingsValue::OfInteger(std::int32_t integer) {
  TSettingsValue value;
  value.Type = TSettingsValueType::svInteger;
  value.Integer = integer;
  return value;
}

TSettingsValue TSettingsValue::OfBinary(std::vector<std::uint8_t> bytes) {
  TSettingsValue value;
  value.Type = TSettingsValueType::svBinary;
  value.Bytes = std::move(bytes);
  return value;
}

// Looks only at direct subkeys, ignoring ASCII letter case, and returns null when there is none.
// FindPath goes deeper by calling this once for each part.
TSettingsKey* TSettingsKey::FindKey(std::string_view name) const {
  for (const auto& key : FKeys)
    if (SameTextAscii(key->Name(), name)) return key.get();
  return nullptr;
}

// An existing key is returned with the spelling it already has. Each key is allocated on its own,
// so references to it stay valid when more keys are added.
TSettingsKey& TSettingsKey::CreateKey(std::string_view name) {
  if (TSettingsKey* key = FindKey(name)) return *key;
  FKeys.push_back(std::make_unique<TSettingsKey>(std::string(name)));
  return *FKeys.back();
}

bool TSettingsKey::DeleteKey(std::string_view name) {
  for (auto it = FKeys.begin(); it != FKeys.end(); ++it) {
    if (SameTextAscii((*it)->Name(), name)) {
      // Destroys the key with everything below it; pointers into that part of the tree are invalid
      // afterwards.
      FKeys.erase(it);
      return true;
    }
  }
  return false;
}

// The pointer leads into the key's own list and must not be used once that value has been deleted.
const TSettingsValue* TSettingsKey::FindValue(std::string_view name) const {
  for (const auto& [valueName, value] : FValues)
    if (SameTextAscii(valueName, name)) return &value;
  return nullptr;
}

// A value that exists is replaced where it stands, type included, and keeps its spelling and
// place; a new one goes to the end. When a file names a value twice under one key, the later line
// therefore wins.
void TSettingsKey::SetValue(std::string_view name, TSettingsValue value) {
  for (auto& [valueName, stored] : FValues) {
    if (SameTextAscii(valueName, name)) {
      stored = std::move(value);
      return;
    }
  }
  FValues.emplace_back(std::string(name), std::move(value));
}

bool TSettingsKey::DeleteValue(std::string_view name) {
  for (auto it = FValues.begin(); it != FValues.end(); ++it) {
    if (SameTextAscii(it->first, name)) {
      FValues.erase(it);
      return true;
    }
  }
  return false;
}

// An empty path names this key itself. The walk only reads, so the method is const, yet the key it
// returns may be changed.
TSettingsKey* TSettingsKey::FindPath(std::string_view path) const {
  const TSettingsKey* key = this;
  for (const std::string_view part : SplitPath(path)) {
    key = key->FindKey(part);
    if (key == nullptr) return nullptr;
  }
  return const_cast<TSettingsKey*>(key);
}

TSettingsKey& TSettingsKey::CreatePath(std::string_view path) {
  TSettingsKey* key = this;
  for (const std::string_view part : SplitPath(path)) key = &key->CreateKey(part);
  return *key;
}

bool TSettingsKey::DeletePath(std::string_view path) {
  const std::vector<std::string_view> parts = SplitPath(path);
  // A key cannot delete itself, so a path without parts is refused.
  if (parts.empty()) return false;
  TSettingsKey* parent = this;
  // Stops before the last part: for "A\B\C" it walks to B, which then deletes C. No missing parent
  // is created.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->FindKey(parts[i]);
    if (parent == nullptr) return false;
  }
  return parent->DeleteKey(parts.back());
}

// ---- text form ----

std::string FormatSettings(const TSettingsKey& root) {
  std::string out;
  out += kHeaderComment;
  out += '\n';
  // Must be the first line that is neither empty nor a comment, or ParseSettings rejects the whole
  // text.
  out += kFormatLine;
  out += '\n';
  std::vector<std::string_view> path;
  FormatKey(root, path, out);
  return out;
}

// Adds what it reads to root without clearing it first. An unknown format ends the parsing at
// once, while a bad line is skipped and the rest is still read; both return false. Text with
// nothing but comments and empty lines counts as complete.
bool ParseSettings(std::string_view text, TSettingsKey& root, std::string& problem) {
  // Value lines before the first key line belong to the root.
  TSettingsKey* current = &root;
  bool sawFormat = false;
  bool complete = true;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counts skipped lines too, so the number in a message matches the one a text editor shows.
    ++lineNumber;
    // Lets a file saved with CR LF line ends be read; the format line would not match otherwise.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    bool good;
    if (!sawFormat) {
      // Lines of a format we do not know are not guessed at.
      good = sawFormat = line == kFormatLine;
      if (!good) {
        problem = "line " + std::to_string(lineNumber) + ": not a settings file of a known format";
        return false;
      }
      continue;
    }
    good = ParseLine(line, root, current);
    // Only the first bad line is reported; later ones are passed over silently.
    if (!good && complete) {
      problem = "line " + std::to_string(lineNumber) + " cannot be read";
      complete = false;
    }
  }
  return complete;
}

// ---- the store ----

std::string SettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  // The folder is not empty here, since it either starts with a slash or ends in "/.config", so
  // back() has a character to look at.
  if (folder.back() != '/') folder += '/';
  return folder + "zentrovarium/";
}

TSettingsStore::TSettingsStore(TSettingsRoot root)
    : FFileName(SettingsFolder() +
                (root == TSettingsRoot::srCurrentUser ? "CurrentUser.settings" : "LocalMachine.settings")) {}

TSettingsStore::TSettingsStore(std::string fileName) : FFileName(std::move(fileName)) {}

TSettingsStore::TSnapshot TSettingsStore::Load() const {
  // Nothing to read makes nothing, not even the lock file: writes replace the store whole, so a store made just
  // after this look is read as if this read came first.
  struct stat info {};
  if (::stat(FFileName.c_str(), &info) != 0 && errno == ENOENT) return TSnapshot();
  const TStoreLock lock(FFileName, false);
  return ReadSnapshot(FFileName);
}

// Reads, changes and writes under one exclusive lock, so that two processes updating at once do
// not lose each other's changes. The folder comes first because the lock file lies in it. The
// callback must not call Update on the same store: flock treats each opening of the lock file
// separately, so the inner call would wait for the outer one for ever.
void TSettingsStore::Update(const std::function<void(TSettingsKey&)>& changes) const {
  if (!CreateFolders(FolderOf(FFileName)))
    throw ESettingsStoreError(SystemError("Cannot create the settings folder for", FFileName, errno));
  const TStoreLock lock(FFileName, true);
  if (!lock.Held()) throw ESettingsStoreError(SystemError("Cannot lock", FFileName + kLockSuffix, errno));
  TSnapshot snapshot = ReadSnapshot(FFileName);
  // Nothing has been written to the store yet, so an exception from the callback leaves it as it
  // was and the lock's destructor releases the lock.
  changes(snapshot.Root);
  // The copy kept from an earlier damage is removed first, because link does not replace an
  // existing name; only the latest one is kept. A file that has vanished meanwhile (ENOENT) leaves
  // nothing to keep and does not stop the update.
  if (snapshot.Damaged) {
    // Keep the damaged file as it is before it is replaced: a second name for the same data. A link is moved
    // aside itself: what it names is no settings file, and the save must not write through it.
    const std::string kept = FFileName + kDamagedSuffix;
    ::unlink(kept.c_str());
    struct stat info {};
    const bool isLink = ::lstat(FFileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if ((isLink ? ::rename(FFileName.c_str(), kept.c_str()) : ::link(FFileName.c_str(), kept.c_str())) != 0 &&
        errno != ENOENT)
      throw ESettingsStoreError(SystemError("Cannot keep the damaged settings file", FFileName, errno));
  }
  const std::string text = FormatSettings(snapshot.Root);
  // Still under the lock. The save reports its error as a return value, which is turned into an
  // exception here.
  const int error = SaveFileSafely(FFileName, text.data(), text.size(), kStoreFileMode);
  if (error != 0) throw ESettingsStoreError(SystemError("Could not save file:", FFileName, error));
}

}  // namespace zt::platform
