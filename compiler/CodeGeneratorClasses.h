#pragma once
// The platform's code generator class and executable assembler class: one of each exists (x86-64). They carry
// the class-level functions the rest of the back end asks of them before any generator or assembler is created;
// creating generators and assemblers is added to them with those classes.

#include <cstdint>

namespace zt {

class TExecutableCodeAssemblerClass {
 public:
  virtual ~TExecutableCodeAssemblerClass() = default;
  // Bytes between a compiled function's frame pointer and its first argument.
  virtual std::int32_t GetLocalFunctionReservedSpace() const = 0;
};

const TExecutableCodeAssemblerClass& ExecutableCodeAssemblerClass();

}  // namespace zt
