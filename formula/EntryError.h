#pragma once
// The one exception of the entry-file model: reading, caching and writing entry files.

#include <stdexcept>

namespace zt {

class EEntryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zt
