#pragma once
// TParReader: reads parameter text setting by setting. ReadSetting moves to the next item and returns its name
// in lower case (empty for a section label, then ReadLabel names it, and at the end); the typed reads convert
// the value just read. Every value that does not convert raises EInvalidParFile with the reader's position, so
// a caller rejects the whole text at the first error. Settings and labels that a caller does not know are
// its own to skip.
//
// The readers of collections, of the interactive program, of render jobs and of the network server derive
// from it and override the hooks at the end. Names and values are UTF-8 at the interface. One thread at a time.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "foundation/Color.h"
#include "formula/EntryStream.h"

namespace zt {

class IColorValue;
class IComplexValue;
class IFloatValue;
class IInterface;
class IOrdinalValue;

// Any invalid parameter text; the message names the position of the first error.
class EInvalidParFile : public std::runtime_error {
 public:
  explicit EInvalidParFile(TCodePosition position);
};

class TParReader : public TEntryStream {
 public:
  // Over the same body, entry and position as Source.
  explicit TParReader(const TEntryStream& source);
  virtual ~TParReader() = default;

  // Over the first entry of a text taken from the clipboard; EInvalidParFile when it holds none.
  static std::unique_ptr<TParReader> CreateFromClipboard(std::string_view clipboardText);

  // While set, an animated value reads as its value at the current frame only (the keys are dropped).
  bool Animating() const { return FAnimating; }
  void SetAnimating(bool value) { FAnimating = value; }
  // The last value was quoted.
  bool StringValue() const { return FStringValue; }

  // The next setting's name in lower case; empty for a label and at the end of the entry.
  std::string ReadSetting();
  // The label just read in lower case; empty at the end of the entry.
  std::string ReadLabel() const;

  std::string ReadString() const;
  // The value in lower case.
  std::string ReadIdentifier() const;
  // "yes" or "no", in any case.
  bool ReadBool() const;
  std::int32_t ReadInt() const;
  double ReadFloat() const;
  // An integer colour.
  std::int32_t ReadColor() const;
  TRGBAColor ReadRGBAColor() const;

  // Assign the value to a value object; an animated one takes it through AssignParValue. A value that the
  // object's own validity test rejects (for an animated text: any key's value or the static value) raises
  // EInvalidParFile and leaves the object as it was.
  void ReadFloat(IFloatValue& dest) const;
  void ReadComplex(IComplexValue& dest) const;
  void ReadOrdinal(IOrdinalValue& dest) const;
  void ReadColor(IColorValue& dest) const;
  // Raises EInvalidParFile unless Dest would take Text (a value, or an animated text whose every value fits), as
  // ReadOrdinal checks before it assigns; for a value read now and assigned later.
  void CheckOrdinalText(IOrdinalValue& dest, const std::string& text) const;
  // Hands Text to an animated value object: its value at the current frame while Animating, else its whole
  // animated text. Returns false (and does nothing) for any other object.
  bool AssignParValue(IInterface& dest, const std::string& text) const;

  [[noreturn]] void InvalidEntry() const;

  // Called with a formula file name read from the text before the file is opened; may replace it.
  virtual void AdjustEntryFile(std::string& fileName);
  // Called when a referenced entry cannot be found; true after replacing file and entry by ones to use.
  virtual bool GetValidEntry(std::string& fileName, std::string& entry, TFileTypeId fileType,
                             const std::string& restriction);
  // Called when a referenced formula does not compile.
  virtual void InvalidFormula(const std::string& fileName, const std::string& entry);
  // Called when a parameter value of a formula cannot be applied.
  virtual void InvalidParameter(const std::string& fileName, const std::string& entry, const std::string& param);

 private:
  // The value texts that Dest takes from Text: each key's and the static value of an animated text, or the
  // text itself.
  std::vector<std::string> ValueTexts(IInterface& dest, const std::string& text) const;

  bool FAnimating = false;
  std::string FSetting;
  bool FStringValue = false;
  std::string FValue;
};

}  // namespace zt
