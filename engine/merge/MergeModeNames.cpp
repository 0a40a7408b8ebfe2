/*
 * Builds each mode list once, on first call, and returns a reference to it; the group list is
 * derived from the layer list.
 */
#include "engine/merge/MergeModeNames.h"

namespace zt {

const std::string& MergeModeDisplayNames() {
  static const std::string names =
      "Normal,Multiply,Screen,Overlay,\"Soft Light\",\"Hard Light\",Darken,Lighten,Difference,Hue,Saturation,Color,"
      "Luminance,Addition,Subtraction,\"HSL Addition\",Red,Green,Blue";
  return names;
}

const std::string& GroupMergeModeNames() {
  static const std::string names = "\"Pass Through\"," + MergeModeDisplayNames();
  return names;
}

}  // namespace zt
