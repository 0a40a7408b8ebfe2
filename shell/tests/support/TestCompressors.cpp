/*
 * Builds the compressor list by appending one scripted compressor to the standard ones.
 */
#include "shell/tests/support/TestCompressors.h"

#include "document/AVIMovie.h"

namespace zt::test {

const std::uint32_t TTestCompressors::kConfigurableCode = FourCharacterCode("TEST");

TTestCompressors::TTestCompressors() : FList(VideoCompressors()) {
  // The lambda reads Cancel and NewState when called, so a test may change them later; a cancelled
  // call is recorded too.
  FList.push_back({kConfigurableCode, "Test compressor", [this](TBinaryData& state) {
                     HandedStates.push_back(state.Text());
                     if (Cancel) return false;
                     state.SetText(NewState);
                     return true;
                   }});
}

}  // namespace zt::test
