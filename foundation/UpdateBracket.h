#pragma once
// TUpdateBracket holds one update bracket of a document, layer item, gradient, controller or any other object with
// a BeginUpdate/EndUpdate pair: the constructor opens it (or adopts one the caller opened), the end of the scope
// closes it, with the description that names the edit when the object's EndUpdate takes one.
//
// The bracket always closes, also when an exception leaves the scope: what changed before the error is processed
// as one edit. An error of the closing itself is dropped while another exception leaves the scope (the first
// error is the one the caller sees) and leaves the scope otherwise (the rule of TScopeExit).
//
//   TUpdateBracket bracket(fractal, "Paste Location");
//
// Single-threaded like the objects it brackets.

#include <string>
#include <utility>

#include "foundation/ScopeExit.h"

namespace zt {

// Tag: the bracket the caller opened is the one the guard closes.
struct TAdoptBracket {
  explicit TAdoptBracket() = default;
};
inline constexpr TAdoptBracket kAdoptBracket{};

template <class T>
class [[nodiscard]] TUpdateBracket {
 public:
  explicit TUpdateBracket(T& object, std::string description = {})
      : FObject(object), FDescription(std::move(description)) {
    object.BeginUpdate();
  }
  TUpdateBracket(T& object, TAdoptBracket, std::string description = {})
      : FObject(object), FDescription(std::move(description)) {}
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;
  ~TUpdateBracket() noexcept(false) {
    auto close = [this] { Close(); };
    RunAtScopeEnd(FExceptions, close);
  }

  // The description the closing passes on, when the edit is named inside the bracket.
  void SetDescription(std::string description) { FDescription = std::move(description); }

 private:
  void Close() {
    if constexpr (requires(T& object, const std::string& description) { object.EndUpdate(description); })
      FObject.EndUpdate(FDescription);
    else
      FObject.EndUpdate();
  }

  T& FObject;
  std::string FDescription;
  int FExceptions = std::uncaught_exceptions();
};

}  // namespace zt
