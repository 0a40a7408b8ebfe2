#pragma once
// EAbortException: a load or a job the user (or a reader acting for the user) chose to abandon. The message says
// what could not be done; callers that started the whole operation catch it, undo what they began and show it.

#include <stdexcept>

namespace zt {

class EAbortException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zt
