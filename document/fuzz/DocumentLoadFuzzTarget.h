#pragma once
// Fuzz target over the loading of parameter entries into a document: the first byte chooses the load options and
// whether the reader animates, the rest is the text of an entry file whose first entry is read, with the formula,
// coloring, transformation and class entries it embeds. The embedded entries are installed into a scratch formula
// folder that is emptied for every input. Whatever the text, the load ends normally or with one of the reader's
// errors, nothing is written outside the formula folder, and the document stays whole; a text that loads is
// written, read into a new document and written again to the same text.
//
// The document has a size, but its items stay empty, so nothing is calculated. The settings and the compiler must
// be set up before the first input (the fuzz program's start and the tests' main do it).

#include <cstddef>
#include <cstdint>

namespace zt {

int FuzzDocumentLoads(const std::uint8_t* data, std::size_t size);

}  // namespace zt
