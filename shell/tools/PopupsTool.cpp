// zt_popups: makes the popup help file that the program carries from its text form.
//   zt_popups <popups.txt> <output.pht>
// One topic a line: the number, a tab, the text (UTF-8), where "\n" stands for a line break and "\\" for a
// backslash. Empty lines and lines that begin with '#' are skipped. Topics keep the order of the lines.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "foundation/streams/Stream.h"
#include "shell/help/PopupHelpTopics.h"

namespace {

std::string Unescape(const std::string& text, int lineNumber) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    const char next = i + 1 < text.size() ? text[++i] : '\0';
    if (next == 'n')
      result += '\n';
    else if (next == '\\')
      result += '\\';
    else
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": unknown escape");
  }
  return result;
}

zt::TPopupHelpTopics ReadTopics(const std::string& fileName) {
  std::ifstream input(fileName, std::ios::binary);
  if (!input) throw std::runtime_error("cannot open " + fileName);
  zt::TPopupHelpTopics topics;
  std::string line;
  for (int lineNumber = 1; std::getline(input, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab = line.find('\t');
    std::int32_t id = 0;
    const char* end = line.data() + (tab == std::string::npos ? line.size() : tab);
    const auto [stop, error] = std::from_chars(line.data(), end, id);
    if (tab == std::string::npos || error != std::errc() || stop != end)
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": expected a number, a tab and the text");
    topics.Add(id, Unescape(line.substr(tab + 1), lineNumber));
  }
  return topics;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zt_popups <popups.txt> <output.pht>\n");
    return 2;
  }
  try {
    ReadTopics(argv[1]).SaveToFile(argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zt_popups: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
