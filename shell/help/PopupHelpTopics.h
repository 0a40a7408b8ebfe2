#pragma once
// The popup help topics: short numbered help texts of controls and tool-window items, kept in a small binary file
// of their own (the popup help file) and looked up by number. The program carries one copy built in; a file beside
// the program replaces it.
//
// Popup help file, integers little-endian: "ZTPH", version 1, the number of topics N, the N topic numbers, then N
// text records (a 32-bit byte count, then the text in Windows-1252 without terminator), in table order. Numbers need
// not be sorted and may repeat; the first one wins. Number -2 holds the help viewer's link patterns.
//
// Texts are UTF-8 in memory. No user interface: the build's popup tool uses this unit too. Not thread-safe.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/streams/Stream.h"

namespace zt {

inline constexpr char kInvalidPopupHelpFile[] = "Invalid popup help file";
inline constexpr char kPopupHelpMagic[4] = {'Z', 'T', 'P', 'H'};
inline constexpr std::int32_t kPopupHelpVersion = 1;
// The topic that holds the help viewer's link patterns, one a line.
inline constexpr std::int32_t kPopupLinkPatternsTopic = -2;

// A wrong magic or version, or a count or length that does not fit the file.
class EPopupHelpError : public std::runtime_error {
 public:
  EPopupHelpError() : std::runtime_error(kInvalidPopupHelpFile) {}
};

class TPopupHelpTopics {
 public:
  // Appends one topic.
  void Add(std::int32_t id, std::string text);
  void Clear();
  // The text of the first topic numbered Id; empty when there is none.
  std::string GetTopic(std::int32_t id) const;

  std::size_t Count() const { return FIds.size(); }
  std::int32_t Id(std::size_t index) const { return FIds[index]; }
  const std::string& Text(std::size_t index) const { return FTopics[index]; }

  // Replace the table with the file's topics. A damaged file raises EPopupHelpError, or EReadError ("Stream read
  // error") where the stream ends inside a header, topic number or length; the table is kept as it was then.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  // Writes the table; texts the code page cannot hold lose those characters ('?').
  void SaveToFile(const std::string& fileName) const;
  void SaveToStream(TStream& stream) const;

 private:
  std::vector<std::int32_t> FIds;
  std::vector<std::string> FTopics;  // the text of FIds[i] at i
};

}  // namespace zt
