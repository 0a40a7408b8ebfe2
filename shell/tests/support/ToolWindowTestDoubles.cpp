/*
 * Empties the tool window extension points by registering nullptr for each tool kind's class and
 * for four service interfaces.
 */
#include "shell/tests/support/ToolWindowTestDoubles.h"

namespace zt::test {

void UnregisterToolWindowServices() {
  for (int kind = 0; kind < kToolKindCount; ++kind) SetToolWindowClass(static_cast<TToolKind>(kind), nullptr);
  Register<IAnimationTools>(nullptr);
  Register<IColorDialogs>(nullptr);
  Register<IExploreWindow>(nullptr);
  Register<IRenderDialogs>(nullptr);
}

}  // namespace zt::test
