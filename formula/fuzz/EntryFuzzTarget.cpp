#include "formula/fuzz/EntryFuzzTarget.h"

#include <string>

#include "foundation/streams/Stream.h"
#include "formula/entries/EntryCompression.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"

namespace zt {
namespace {

// Reads a stream to its end the way the tokenizer does, with a look-ahead to the next line once a line (more
// often, a long line would cost its length squared).
void ReadThrough(TEntryStream& stream) {
  std::int32_t lookedAheadOnRow = -1;
  while (!stream.EndOfEntry()) {
    const TCodePosition position = stream.Position();
    if (position.Row < stream.StartPosition().Row) __builtin_trap();
    if (stream.QueryChar() == '\0' && stream.Contents()[static_cast<std::size_t>(stream.Offset())] != '\0') {
      __builtin_trap();
    }
    if (position.Row != lookedAheadOnRow) {
      lookedAheadOnRow = position.Row;
      stream.PushState();
      stream.AdvanceLine();
      stream.PopState();
      if (stream.Position() != position) __builtin_trap();
    }
    static_cast<void>(stream.EndOfLine());
    stream.Advance();
  }
  static_cast<void>(stream.Comments());
}

}  // namespace

int FuzzEntryFile(const std::uint8_t* data, std::size_t size) {
  TMemoryStream memory;
  memory.WriteBuffer(data, static_cast<std::int64_t>(size));
  memory.SetPosition(0);
  TEntryReader reader(memory, 0);
  for (std::int32_t i = 0; i < reader.Count(); ++i) {
    TEntryData& entry = reader.GetEntryData(i);
    if (entry.CollectionOffset() + entry.CollectionSize() > static_cast<std::int64_t>(size)) __builtin_trap();
    auto stream = TEntryStream::Create(entry);
    ReadThrough(*stream);
    static_cast<void>(reader.FindEntry(entry.Identifier(), entry.Kind()));
  }
  // Loaded while scanning, the bodies must be the ones loaded on demand.
  memory.SetPosition(0);
  TEntryReader loaded(memory, elLoadContents);
  if (loaded.Count() != reader.Count()) __builtin_trap();
  for (std::int32_t i = 0; i < loaded.Count(); ++i) {
    if (loaded.GetEntryData(i).Contents() != reader.GetEntryData(i).Contents()) __builtin_trap();
  }
  // The whole input as one body: decompression must never fail loudly, and what compresses must come back.
  std::string body(reinterpret_cast<const char*>(data), size);
  TEntryDecompressor::Decompress(body);
  std::string packed = body;
  TEntryCompressor::Compress(packed);
  std::string unpacked = packed;
  if (!TEntryDecompressor::Decompress(unpacked) || unpacked != body) __builtin_trap();
  return 0;
}

}  // namespace zt
