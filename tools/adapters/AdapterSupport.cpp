/*
 * Lets adapters join the current group and turns typed text into integers, with an exception for
 * unusable text.
 */
#include "tools/adapters/AdapterSupport.h"

#include <optional>

#include "controls/animation/IntegerText.h"
#include "foundation/TextConversion.h"

namespace zt {

void AddToCurrentAdapterGroup(const TInterfacePtr<IAnimationAdapter>& adapter) {
  // Without a current group the adapter simply stays ungrouped.
  if (TInterfacePtr<IAnimationAdapterGroup> group = CurrentAdapterGroup()) group->Add(adapter);
}

std::int32_t AdapterTextToInt(const std::string& text) {
  const std::optional<std::int32_t> value = ParseInt32Text(text);
  if (!value) throw EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

}  // namespace zt
