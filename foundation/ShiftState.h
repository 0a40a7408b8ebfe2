#pragma once
// The modifier keys held with a mouse action, as the controls report them and the documents take them.

namespace zt {

struct TShiftState {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

}  // namespace zt
