#pragma once
// The exceptions of the entry-file model: reading, caching and writing entry files.

#include <stdexcept>

namespace zt {

class EEntryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file of an entry changed on disk between its scan and the read of the entry's body. The entry may well be
// there: reading it again (which rescans the file) is the answer, not looking for another one.
class EEntryChangedError : public EEntryError {
 public:
  using EEntryError::EEntryError;
};

}  // namespace zt
