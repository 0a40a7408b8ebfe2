/*
 * Decides who answers an entry request, where a test's handler has the final word even when it
 * returns false, and clears the three editor services by registering null.
 */
#include "shell/tests/support/EditorTestDoubles.h"

#include "shell/tests/support/StandInBrowseForEntry.h"

namespace zt::test {

bool TTestBrowseDialogs::BrowseForEntry(TFileTypeId fileType, std::string& fileName, std::string& entry) {
  if (OnBrowseForEntry) return OnBrowseForEntry(fileType, fileName, entry);
  return StandInEntryPicker && BrowseForEntryStandIn(fileType, fileName, entry);
}

void UnregisterEditorServices() {
  Register<IFileHistory>(nullptr);
  Register<IBrowseDialogs>(nullptr);
  Register<IEditorWindows>(nullptr);
}

}  // namespace zt::test
