#pragma once
// The outcomes that a load of bad parameter text may have, which the fuzz targets accept: the reader's invalid
// text, an abandoned load (a missing entry), compile and entry errors, a full transformation list, the process's
// table of live code or its memory running out. Anything else leaves the load and is the fuzzer's find.

#include <functional>
#include <new>

#include "foundation/AbortException.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryError.h"
#include "formula/parameters/ParReader.h"
#include "layers/Transform.h"
#include "platform/GeneratedCode.h"

namespace zt {

// Runs Load; false when it ended in one of those outcomes.
inline bool LoadsCleanly(const std::function<void()>& load) {
  try {
    load();
  } catch (const EInvalidParFile&) {
    return false;
  } catch (const EAbortException&) {
    return false;
  } catch (const ECompileError&) {
    return false;
  } catch (const EEntryError&) {
    return false;
  } catch (const ETransformListError&) {
    return false;
  } catch (const platform::ELiveCodeLimit&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace zt
