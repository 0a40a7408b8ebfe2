/*
 * Hands a document to the desktop or starts a program, and turns a non-zero result of the platform
 * call into an ESetupError naming what could not be started.
 */
#include "installer/setup/ProgramStart.h"

#include "installer/SetupData.h"
#include "platform/ProcessStart.h"

namespace zt::setup {
namespace {

void RaiseWhenFailed(int failed, const std::string& name) {
  if (failed != 0) throw ESetupError("Could not start '" + name + "'.");
}

}  // namespace

void OpenWithShell(const std::string& document) { RaiseWhenFailed(platform::OpenWithDesktop(document), document); }

void StartProgram(const std::string& program, const std::string& workingFolder) {
  RaiseWhenFailed(platform::StartProcess(program, {}, workingFolder, false), program);
}

}  // namespace zt::setup
