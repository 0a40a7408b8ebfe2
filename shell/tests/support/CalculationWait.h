#pragma once
// The wait for a document's calculation in tests with windows: events are processed while it lasts.
//
// Main thread only.

#include <functional>

namespace zt {
class TCustomFractal;
}

namespace zt::test {

// Processes events until Done holds (by default: until the document has finished calculating), for as long as the
// document's calculation gets on; false once its progress stood still for a minute.
bool WaitForCalculation(TCustomFractal& fractal, const std::function<bool()>& done = {});

}  // namespace zt::test
