#pragma once
// Formula ratings: recommended, average or not recommended, per formula file or entry. A private ratings file
// in the formula folder holds the user's ratings; a public one in the public formula folder is only read; an
// entry may also rate itself. Both files are "Ratings.txt", one "key=letter" line per rating (key: a file name,
// or file name, colon and entry; letter R, A or N), looked up ignoring ASCII case. A file read with a
// byte-order mark is written back in that encoding, otherwise in Windows-1252.
//
// Used from the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "formula/entries/FileStamp.h"

namespace zt {

enum class TFormulaRating : std::uint8_t { frRecommended, frAverage, frNotRecommended, frUnrated };

// How a text file was stored: without a byte-order mark in Windows-1252, or with one in a Unicode form.
enum class TTextEncoding : std::uint8_t { teAnsi, teUtf8, teUtf16LE, teUtf16BE };

class TFormulaRatingFile {
 public:
  static constexpr std::string_view kFileName = "Ratings.txt";

  // Reads the file when its name differs (ignoring ASCII case) from the one read last or it changed on disk;
  // a file that cannot be read leaves the list empty.
  void Update(const std::string& fileName);
  // The value of a key, empty when absent.
  std::string Value(const std::string& key) const;
  // Sets a key's value; an empty value removes its line.
  void SetValue(const std::string& key, const std::string& value);
  // Writes the list to the file it was read from, in the encoding it was read in (safe save).
  void Save() const;

  const std::vector<std::string>& Strings() const { return FStrings; }

 private:
  std::int32_t IndexOfName(const std::string& key) const;

  TFileStamp FFileAge;
  std::string FFileName;
  std::vector<std::string> FStrings;  // UTF-8
  TTextEncoding FEncoding = TTextEncoding::teAnsi;
  bool FRead = false;
};

class TFormulaRatings {
 public:
  // folders gives the current folder of a kind; by default the folder settings.
  explicit TFormulaRatings(std::function<std::string(TFolderType)> folders = {});

  // Reads both files again where their folders or contents changed.
  void UpdateRatings();
  // The private rating of the key; else the entry's own rating; else the public rating. Callers update first.
  TFormulaRating GetRating(const std::string& fileName, const std::string& entry, TFormulaRating entryRating);
  // Stores a private rating (frUnrated removes it) and writes the private file; write errors propagate.
  void SetRating(TFormulaRating value, const std::string& fileName, const std::string& entry);

 private:
  std::string RatingsFile(TFolderType folder) const;

  std::function<std::string(TFolderType)> FFolders;
  TFormulaRatingFile FPrivateRatings;
  TFormulaRatingFile FPublicRatings;
};

// The program's ratings, created on first use.
TFormulaRatings& FormulaRatings();

}  // namespace zt
