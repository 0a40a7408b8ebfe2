/*
 * Packs what an uninstaller needs into one block and unpacks it again. WriteUninstallData and
 * ReadUninstallData go through the same sequence of fields, so a change to one needs the same
 * change in the other. Both lengths stand before the texts, which lets the reader compare them
 * with the stream's size before it takes in either text.
 */
#include "installer/UninstallData.h"

#include <array>
#include <cstring>

#include "foundation/streams/Stream.h"
#include "installer/SetupData.h"

namespace zt {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

void WriteInt32(TStream& stream, std::int32_t value) {
  std::uint8_t bytes[4];
  PutInt32(bytes, value);
  stream.WriteBuffer(bytes, 4);
}

std::int32_t ReadInt32(TStream& stream) {
  std::uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  return GetInt32(bytes);
}

}  // namespace

void WriteUninstallData(TStream& stream, const TProgramVersion& version, const std::vector<std::string>& log,
                        const std::string& extraData) {
  std::string text;
  for (const std::string& line : log) text.append(line).append(kLineBreak);
  // Zeroed first, so that the bytes behind the signature are written as zeros.
  std::array<std::uint8_t, kBundleHeaderSize> header{};
  std::memcpy(header.data(), kUninstallSignature.data(), kSignatureSize);
  stream.WriteBuffer(header.data(), kBundleHeaderSize);
  version.SaveToStream(stream);
  // The lengths are signed 32-bit values, so neither text may exceed 2147483647 bytes.
  WriteInt32(stream, static_cast<std::int32_t>(text.size()));
  WriteInt32(stream, static_cast<std::int32_t>(extraData.size()));
  stream.WriteBuffer(text.data(), std::ssize(text));
  stream.WriteBuffer(extraData.data(), std::ssize(extraData));
}

TUninstallData ReadUninstallData(TStream& data) {
  std::array<std::uint8_t, kBundleHeaderSize> header;
  data.SetPosition(0);
  data.ReadBuffer(header.data(), kBundleHeaderSize);
  if (std::memcmp(header.data(), kUninstallSignature.data(), kSignatureSize) != 0)
    throw ESetupError(kInvalidUninstallSignatureMessage);
  TUninstallData result;
  result.Version->LoadFromStream(data);
  // Held in 64 bits so that the sum below cannot overflow.
  const std::int64_t logLength = ReadInt32(data);
  const std::int64_t extraLength = ReadInt32(data);
  if (logLength < 0 || extraLength < 0 || kUninstallHeaderSize + logLength + extraLength > data.Size())
    throw EReadError("Stream read error");
  std::string text(static_cast<std::size_t>(logLength), '\0');
  data.ReadBuffer(text.data(), logLength);
  result.ExtraData.resize(static_cast<std::size_t>(extraLength));
  data.ReadBuffer(result.ExtraData.data(), extraLength);
  // A text of "Fa", CR LF, "Db", CR LF gives two lines, with no empty one after the last break; a
  // final piece without a break is kept as well.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find(kLineBreak, start);
    result.Log.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + kLineBreak.size();
  }
  return result;
}

}  // namespace zt
