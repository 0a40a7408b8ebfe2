/*
 * Loads the bytes as a popup topic table and aborts when an accepted table does not come back with
 * equal ids and texts after a save and reload.
 */
#include "shell/fuzz/PopupHelpFuzzTarget.h"

#include <cstdlib>
#include <vector>

#include "foundation/streams/SafeFileStream.h"
#include "shell/help/PopupHelpTopics.h"

namespace zt {

int FuzzPopupHelpFile(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  TAccessMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TPopupHelpTopics table;
  try {
    table.LoadFromStream(stream);
  } catch (const EPopupHelpError&) {
    return 0;
  } catch (const EReadError&) {
    return 0;
  }
  // From here on nothing is caught: an error while reading back the table's own output escapes and
  // counts as a failure.
  TMemoryStream written;
  table.SaveToStream(written);
  written.SetPosition(0);
  TPopupHelpTopics again;
  again.LoadFromStream(written);
  if (again.Count() != table.Count()) std::abort();
  for (std::size_t i = 0; i < table.Count(); ++i)
    if (again.Id(i) != table.Id(i) || again.Text(i) != table.Text(i)) std::abort();
  return 0;
}

}  // namespace zt
