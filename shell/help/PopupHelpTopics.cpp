/*
 * Keeps numbered help texts in two parallel lists and reads and writes them as a binary stream.
 * The stream holds the magic, the version, the count, all ids and then each text as a length and
 * its ANSI bytes; integers are four bytes, lowest first. In memory the texts are UTF-8, so loading
 * and saving convert them. FIds and FTopics must keep the same length and order, because an index
 * found in one is used in the other.
 */
#include "shell/help/PopupHelpTopics.h"

#include <cstring>

#include "foundation/AnsiCodePage.h"
#include "foundation/streams/SafeFileStream.h"

namespace zt {
namespace {

constexpr std::int64_t kIntegerSize = 4;

std::int32_t ReadInteger(TStream& stream) {
  std::uint8_t bytes[kIntegerSize];
  stream.ReadBuffer(bytes, kIntegerSize);
  // The bytes 2C 01 00 00 give 300. Widening to unsigned first keeps the shift by 24 from running
  // into the sign bit of an int.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

void AppendInteger(std::string& data, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<char>(bits >> shift & 0xFF));
}

// A count or length read from the file must fit the bytes that are left: a damaged or hostile file would otherwise
// have the reader allocate whatever it names.
void CheckFits(std::int64_t count, std::int64_t bytesEach, TStream& stream) {
  // With 100 bytes left, 25 ids of 4 bytes fit and 26 are refused. The product is computed in 64
  // bits, so a large 32-bit count cannot overflow it.
  if (count < 0 || count * bytesEach > stream.Size() - stream.Position()) throw EPopupHelpError();
}

}  // namespace

void TPopupHelpTopics::Add(std::int32_t id, std::string text) {
  FIds.push_back(id);
  FTopics.push_back(std::move(text));
}

void TPopupHelpTopics::Clear() {
  FIds.clear();
  FTopics.clear();
}

std::string TPopupHelpTopics::GetTopic(std::int32_t id) const {
  // The first entry wins when an id occurs twice. An unknown id gives an empty string, the same as
  // a topic with an empty text.
  for (std::size_t i = 0; i < FIds.size(); ++i)
    if (FIds[i] == id) return FTopics[i];
  return {};
}

void TPopupHelpTopics::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  LoadFromStream(stream);
}

void TPopupHelpTopics::LoadFromStream(TStream& stream) {
  char magic[sizeof kPopupHelpMagic];
  stream.ReadBuffer(magic, sizeof magic);
  const std::int32_t version = ReadInteger(stream);
  const std::int32_t count = ReadInteger(stream);
  if (std::memcmp(magic, kPopupHelpMagic, sizeof magic) != 0 || version != kPopupHelpVersion)
    throw EPopupHelpError();
  // Must come before the reserve calls, which allocate according to the count. It covers the ids
  // only; each text length gets its own check in the loop.
  CheckFits(count, kIntegerSize, stream);

  // Built aside: the table changes only once the whole file was read.
  TPopupHelpTopics table;
  table.FIds.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) table.FIds.push_back(ReadInteger(stream));
  table.FTopics.reserve(static_cast<std::size_t>(count));
  std::string ansi;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t length = ReadInteger(stream);
    CheckFits(length, 1, stream);
    // The buffer is reused for each text; resizing sets it to exactly the length that is read
    // next.
    ansi.resize(static_cast<std::size_t>(length));
    stream.ReadBuffer(ansi.data(), length);
    table.FTopics.push_back(AnsiToUtf8(ansi));
  }
  FIds = std::move(table.FIds);
  FTopics = std::move(table.FTopics);
}

void TPopupHelpTopics::SaveToFile(const std::string& fileName) const {
  TSafeFileStream stream(fileName, TFileMode::fmCreate);
  SaveToStream(stream);
  // Reached only when SaveToStream returned without an error.
  stream.Commit();
}

void TPopupHelpTopics::SaveToStream(TStream& stream) const {
  std::string data(kPopupHelpMagic, sizeof kPopupHelpMagic);
  AppendInteger(data, kPopupHelpVersion);
  AppendInteger(data, static_cast<std::int32_t>(FIds.size()));
  for (const std::int32_t id : FIds) AppendInteger(data, id);
  for (const std::string& text : FTopics) {
    const std::string ansi = Utf8ToAnsi(text);
    // The length counts the converted bytes, not the UTF-8 ones: "ü" takes two bytes in UTF-8 but
    // one in Windows-1252.
    AppendInteger(data, static_cast<std::int32_t>(ansi.size()));
    data += ansi;
  }
  // Everything is collected first and written in one call, so a conversion that throws leaves the
  // stream untouched.
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

}  // namespace zt
