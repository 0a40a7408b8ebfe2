#pragma once
// A movie compressor list for the export dialog's tests: "(Uncompressed)", Motion JPEG and a configurable test
// compressor ('TEST') whose configuration records each state it was handed and answers with NewState, or reports
// that the user cancelled.
//
// Main thread only. The list refers to this object: it must outlive every dialog given the list.

#include <cstdint>
#include <string>
#include <vector>

#include "document/VideoCompressors.h"

namespace zt::test {

class TTestCompressors {
 public:
  static const std::uint32_t kConfigurableCode;

  TTestCompressors();
  TTestCompressors(const TTestCompressors&) = delete;
  TTestCompressors& operator=(const TTestCompressors&) = delete;

  const TVideoCompressorList& List() const { return FList; }

  // The states handed to the configuration, as hexadecimal text ("" for none).
  std::vector<std::string> HandedStates;
  // The state the configuration answers with, as hexadecimal text.
  std::string NewState = "0102A0";
  // The configuration reports "cancelled".
  bool Cancel = false;

 private:
  TVideoCompressorList FList;
};

}  // namespace zt::test
