/*
 * Gathers the pieces of a message in one string of the record, which PrintEnd reports and empties,
 * so each message must be closed by PrintEnd before the next one starts. Arbitrary-precision
 * values come off the processor's stack instead of through pointers, and printing uses them up.
 * PrintError reports on its own and leaves text already gathered as it is.
 */
#include "compiler/runtime/PrintRoutines.h"

#include <atomic>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/runtime/StorageRoutines.h"
#include "formula/CompilerMessages.h"
#include "formula/ErrorManager.h"
#include "foundation/ExtendedText.h"
#include "values/HugeProcessor.h"

namespace zt {

namespace {

std::string DoubleText(double value) { return ExtendedToTextDigits(value, kPrintDoubleDigits); }

void AppendPair(PCommonFractalVars fv, const std::string& re, const std::string& im) {
  MessageText(fv) += "(" + re + ", " + im + ")";
}

std::string PopText(THugeProcessor& processor) {
  std::string text = processor.GetText();
  processor.Pop();
  return text;
}

// The engine sets Terminated from another thread to end a calculation; a terminated pixel reports nothing.
bool IsTerminated(PCommonFractalVars fv) {
  // The atomic view lets a plain bool field be read while another thread writes it. Relaxed order
  // is enough because the flag only decides whether to report and announces no other data.
  return std::atomic_ref<bool>(fv->Terminated).load(std::memory_order_relaxed);
}

}  // namespace

std::string& MessageText(PCommonFractalVars fv) {
  // The string is kept once made: PrintEnd clears it without freeing it, and later messages reuse
  // it.
  if (!fv->MessageText) fv->MessageText = new std::string;
  return *fv->MessageText;
}

ZT_MSABI void PrintDoubleComplex(PCommonFractalVars fv, const double* re, const double* im) {
  AppendPair(fv, DoubleText(*re), DoubleText(*im));
}

ZT_MSABI void PrintExtendedComplex(PCommonFractalVars fv, const long double* re, const long double* im) {
  AppendPair(fv, ExtendedToText(*re), ExtendedToText(*im));
}

ZT_MSABI void PrintDoubleFloat(PCommonFractalVars fv, const double* value) { MessageText(fv) += DoubleText(*value); }

ZT_MSABI void PrintExtendedFloat(PCommonFractalVars fv, const long double* value) {
  MessageText(fv) += ExtendedToText(*value);
}

ZT_MSABI void PrintInt(PCommonFractalVars fv, std::int32_t value) { MessageText(fv) += std::to_string(value); }

// The other bits are ignored: 3 prints "true" and 2 prints "false".
ZT_MSABI void PrintBool(PCommonFractalVars fv, std::int32_t value) { MessageText(fv) += (value & 1) ? "true" : "false"; }

ZT_MSABI void PrintColor(PCommonFractalVars fv, const TFloatColor* color) {
  MessageText(fv) += "(" + DoubleText(color->R) + ", " + DoubleText(color->G) + ", " + DoubleText(color->B) + ", " +
                     DoubleText(color->A) + ")";
}

ZT_MSABI void PrintString(PCommonFractalVars fv, const char* text) { MessageText(fv) += text; }

ZT_MSABI void PrintObject(PCommonFractalVars fv, void* obj) {
  if (!obj) {
    MessageText(fv) += "0";
    return;
  }
  const TObjectHeader* header = ObjectHeader(obj);
  MessageText(fv) += ClassNameOf(header->MethodTable) + " (" + std::to_string(header->RefCount) + ")";
}

ZT_MSABI void PrintEnd(PCommonFractalVars fv, TObject* sender, std::uint32_t errorPosId) {
  std::string& text = MessageText(fv);
  if (!IsTerminated(fv)) ErrorManager().ReportRunTimeMessage(sender, errorPosId, text);
  // Cleared even when nothing was reported, so that the text of a terminated pixel does not run
  // into the next message.
  text.clear();
}

ZT_MSABI void PrintError(PCommonFractalVars fv, TObject* sender, std::uint32_t errorPosId, std::int32_t code) {
  if (!IsTerminated(fv)) ErrorManager().ReportRunTimeMessage(sender, errorPosId, static_cast<TRunTimeError>(code));
}

ZT_MSABI void HugePrintComplex(PCommonFractalVars fv) {
  // Separate statements fix the order: the real part is on top and must be popped first. As
  // arguments of a single call the two pops could run in either order.
  std::string re = PopText(*fv->Processor);
  std::string im = PopText(*fv->Processor);
  AppendPair(fv, re, im);
}

ZT_MSABI void HugePrintFloat(PCommonFractalVars fv) { MessageText(fv) += PopText(*fv->Processor); }

}  // namespace zt
