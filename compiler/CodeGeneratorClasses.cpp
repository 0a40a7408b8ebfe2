#include "compiler/CodeGeneratorClasses.h"

namespace zt {

namespace {

class TX86ExecutableCodeAssemblerClass final : public TExecutableCodeAssemblerClass {
 public:
  // Between a function's frame pointer and its first argument: six saved registers (48), the return address (8)
  // and the 32-byte home area of the calling convention.
  static constexpr std::int32_t kLocalFunctionReservedSpace = 88;

  std::int32_t GetLocalFunctionReservedSpace() const override { return kLocalFunctionReservedSpace; }
};

}  // namespace

const TExecutableCodeAssemblerClass& ExecutableCodeAssemblerClass() {
  static const TX86ExecutableCodeAssemblerClass instance;
  return instance;
}

}  // namespace zt
