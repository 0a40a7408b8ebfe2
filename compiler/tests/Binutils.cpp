/*
 * Runs the GNU tools as child processes on files in a scratch folder and turns their output into
 * bytes or instruction texts. Assemble goes through as, objcopy and nm, and cuts the raw text
 * section at the label offsets. The disassembling functions share ListInstructions, which parses
 * an objdump listing, and differ in how they group its entries. A tool that fails ends in an
 * exception from Run that carries the command and its output, and the scratch folder goes away on
 * that path too.
 */
#include "compiler/tests/Binutils.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/TextConversion.h"

namespace zt::test {

namespace {

namespace fs = std::filesystem;

// A scratch folder removed with everything in it.
class TScratchDir {
 public:
  TScratchDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer and the name is read back
    // from the same string afterwards.
    std::string pattern = (fs::temp_directory_path() / "zt-binutils-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    FPath = pattern;
  }
  ~TScratchDir() {
    // The overload with an error code reports a failed removal there instead of throwing, which in
    // a destructor would end the program.
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  fs::path operator/(const char* name) const { return FPath / name; }

 private:
  fs::path FPath;
};

// Error output is merged into the result, so a tool's complaint reaches the exception text;
// callers that parse the output must therefore skip lines they do not recognise. A shell that
// cannot find the tool also exits with a non-zero status and so throws.
std::string Run(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

TBytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string ToHex(const TBytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // High nibble first, with a space between bytes but none at the ends: {0x0F, 0xA2} gives "0F
  // A2", and no bytes give an empty string.
  for (std::uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

TBytes FromHex(const std::string& hex) {
  TBytes bytes;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return bytes;
}

std::vector<TBytes> Assemble(const std::vector<std::string>& snippets) {
  const std::string kLabel = "snippet";
  TScratchDir dir;
  {
    // The inner block closes the stream, so the source is completely written before the assembler
    // opens it.
    std::ofstream src(dir / "rows.s");
    // A global label in front of each snippet marks where its bytes begin.
    for (std::size_t i = 0; i < snippets.size(); ++i) src << kLabel << i << ":\n" << snippets[i] << "\n";
    // One label past the last snippet marks where that snippet ends, so n snippets need n + 1
    // labels.
    src << kLabel << snippets.size() << ":\n";
  }
  const std::string obj = (dir / "rows.o").string();
  const std::string bin = (dir / "rows.bin").string();
  Run("as --64 -msyntax=intel -mnaked-reg -o " + obj + " " + (dir / "rows.s").string());
  // The binary holds the text section alone, so a label's offset in the section is also its index
  // in the file.
  Run("objcopy -O binary -j .text " + obj + " " + bin);
  std::map<std::size_t, std::size_t> offsets;
  std::istringstream symbols(Run("nm " + obj));
  std::string line;
  while (std::getline(symbols, line)) {
    std::istringstream fields(line);
    std::string value, kind, name;
    // A line of nm without a value has fewer than three fields and fails the read, and other
    // symbols fail the prefix test. The number after the prefix is the snippet's index, which
    // makes the order of nm's lines irrelevant.
    if (fields >> value >> kind >> name && name.rfind(kLabel, 0) == 0)
      offsets[std::stoul(name.substr(kLabel.size()))] = std::stoul(value, nullptr, 16);
  }
  const TBytes all = ReadFile(bin);
  std::vector<TBytes> result;
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    // Labels at 0 and 3 give the first snippet bytes 0 to 2. An absent label makes at() throw, and
    // two equal offsets give an empty snippet.
    const std::size_t begin = offsets.at(i), end = offsets.at(i + 1);
    if (end > all.size()) throw std::runtime_error("assembled text is shorter than its labels say");
    result.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return result;
}

namespace {

// objdump's reading of raw machine code: (offset, instruction text) per instruction.
std::vector<std::pair<std::size_t, std::string>> ListInstructions(const TBytes& code) {
  TScratchDir dir;
  {
    std::ofstream out(dir / "code.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  }
  const std::string listing = Run("objdump -D -b binary -m i386:x86-64 -M intel " + (dir / "code.bin").string());
  std::vector<std::pair<std::size_t, std::string>> result;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // Instruction lines: "  addr:\tbytes\ttext"; continuation lines of long encodings have no text.
    const auto colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    // Searching starts behind the colon and its tab, so the tab found is the one between the byte
    // column and the text.
    const auto tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string compact;
    // Collapse objdump's column padding between mnemonic and operands.
    for (char c : std::string(Trim(line.substr(tab + 1)))) {
      if (c == ' ' && !compact.empty() && compact.back() == ' ') continue;
      compact += c;
    }
    result.emplace_back(std::stoul(std::string(Trim(line.substr(0, colon))), nullptr, 16), compact);
  }
  return result;
}

}  // namespace

std::vector<std::string> Disassemble(const std::vector<TBytes>& snippets) {
  // Each snippet starts at a multiple of kStride, padded with int3, so that jump targets print alike for two lists
  // of snippets whose encodings differ in length.
  constexpr std::size_t kStride = 32;
  TBytes code;
  for (const TBytes& snippet : snippets) {
    if (snippet.size() > kStride) throw std::runtime_error("snippet too long to disassemble: " + ToHex(snippet));
    code.insert(code.end(), snippet.begin(), snippet.end());
    // A 3-byte snippet gets 29 filler bytes, one of exactly 32 gets none.
    code.resize(code.size() + kStride - snippet.size(), 0xCC);
  }
  std::vector<std::string> result(snippets.size());
  for (const auto& [offset, text] : ListInstructions(code)) {
    // With a stride of 32, an instruction at offset 35 belongs to snippet 1. Filler is recognised
    // by its text, so an int3 in the snippet itself is dropped as well.
    const std::size_t snippet = offset / kStride;
    if (text == "int3" || snippet >= snippets.size()) continue;
    if (!result[snippet].empty()) result[snippet] += "; ";
    result[snippet] += text;
  }
  return result;
}

std::vector<std::string> DisassembleLines(const TBytes& code) {
  std::vector<std::string> lines;
  for (const auto& entry : ListInstructions(code)) lines.push_back(entry.second);
  return lines;
}

std::vector<TListedInstruction> DisassembleBlock(const TBytes& code) {
  std::vector<TListedInstruction> listed;
  for (const auto& [offset, text] : ListInstructions(code)) listed.push_back({offset, text});
  return listed;
}

std::string ObjdumpRelocated(const std::string& objectFile) { return Run("objdump -dr -M intel " + objectFile); }

}  // namespace zt::test
