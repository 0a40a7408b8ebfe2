/*
 * Opens the input bytes as an archive held in memory and decompresses its entries one after
 * another; an entry that fails ends only its own step, while an error in opening the archive ends
 * the whole input. Exceptions of other types are not caught, so libFuzzer reports them as crashes.
 */
#include "editor/updates/fuzz/ZipFuzzTarget.h"

#include <string>

#include "editor/updates/ZipReader.h"
#include "foundation/streams/SafeFileStream.h"
#include "foundation/TextConversion.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

void DecompressEntry(const TZipEntry& entry) {
  FuzzCheck(entry.FileName().find_first_of("/\\:") == std::string::npos);
  // A folder that is not empty must keep its final separator: "sub/" passes, "sub" does not.
  FuzzCheck(entry.Folder().empty() || entry.Folder().find_last_of("/\\:") == entry.Folder().size() - 1);
  TMemoryStream destination;
  try {
    entry.Decompress(destination);
  } catch (const EZipError&) {
    return;
  } catch (const EReadError&) {
    return;
  }
  // Reached only when Decompress returned without an error.
  FuzzCheck(destination.Size() == entry.Size());
}

}  // namespace

int FuzzZipReader(const std::uint8_t* data, std::size_t size) {
  TAccessMemoryStream archive(const_cast<std::uint8_t*>(data), static_cast<std::int64_t>(size));
  try {
    const TZipReader reader(archive);
    for (int i = 0; i < reader.Count(); ++i) DecompressEntry(reader.Entries(i));
  } catch (const EZipError&) {
  } catch (const EConvertError&) {
  }
  return 0;
}

}  // namespace zt
