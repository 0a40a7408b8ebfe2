#pragma once
// What a test program of the layer content or of later libraries sets up before its first test, as the program's
// start-up does: the settings go to a temporary folder of their own (removed at exit), and the compiler is
// initialized before the first entry is read. Returns false when the folder cannot be made.

namespace zt::testing {

bool PrepareLayerTestEnvironment();

}  // namespace zt::testing
