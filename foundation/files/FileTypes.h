#pragma once
// The seventeen kinds of files and entries the program handles, with their captions, default folders, file
// extensions and dialog filters. One table, built once, that everything deciding by file kind asks, usually
// through a visitor that turns a kind into a call of one of eighteen methods.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Interface.h"
#include "foundation/Object.h"

namespace zt {

enum class TFileTypeId {
  fiFractal,
  fiParameters,
  fiGradient,
  fiTransform,
  fiFormula,
  fiColoring,
  fiInside,
  fiOutside,
  fiClass,
  fiAlpha,
  fiMapPalette,
  fiRenderJob,
  fiLayerPreset,
  fiTransformPreset,
  fiFormulaPreset,
  fiInsidePreset,
  fiOutsidePreset,
};
inline constexpr int kFileTypeCount = 17;

// The standard folders of the folder configuration.
enum class TFolderType {
  foOpen,
  foFractal,
  foExport,
  foSystem,
  foParameters,
  foGradient,
  foFormula,
  foFormulaPublic,
  foFormulaHelp,
  foImage,
};
inline constexpr int kFolderTypeCount = 10;

enum class TFileTypeOption : std::uint32_t { fioInOpenDialog = 1 };
using TFileTypeOptions = std::uint32_t;  // a set of TFileTypeOption bits

class TFileExtension : public TObject {
 public:
  TFileExtension(std::string text, std::string description, std::int32_t icon);

  // The document type name the extension is registered under; empty for extensions only opened, not registered.
  const std::string& Description() const { return FDescription; }
  // Index of the program's document icon for the extension.
  std::int32_t Icon() const { return FIcon; }
  // The extension with its leading point: ".zpr".
  const std::string& Text() const { return FText; }
  std::string Mask() const { return "*" + FText; }

 private:
  std::string FDescription;
  std::int32_t FIcon;
  std::string FText;
};

class IFileTypeVisitor;

class TFileType : public TObject {
 public:
  TFileType(TFileTypeId id, std::string caption, std::string entryCaption, TFolderType defaultFolder,
            std::vector<const TFileExtension*> extensions, TFileTypeOptions options, const TFileType* genericType);

  const std::string& Caption() const { return FCaption; }
  TFolderType DefaultFolder() const { return FDefaultFolder; }
  const std::string& EntryCaption() const { return FEntryCaption; }
  const TFileType* GenericType() const { return FGenericType; }
  TFileTypeId Id() const { return FId; }
  TFileTypeOptions Options() const { return FOptions; }
  bool HasOption(TFileTypeOption option) const { return (FOptions & static_cast<std::uint32_t>(option)) != 0; }

  // The default (first) extension.
  const TFileExtension& Extension() const { return *FExtensions.front(); }
  int ExtensionCount() const { return static_cast<int>(FExtensions.size()); }
  const TFileExtension& Extensions(int index) const { return *FExtensions.at(static_cast<std::size_t>(index)); }
  // The masks joined by semicolons: "*.zpr;*.par".
  std::string ExtensionList() const;
  // "Parameter files (*.zpr; *.par)".
  std::string FileDescription() const;
  // The last kind along GenericType: the kind itself when it has none.
  const TFileType& MostGenericType() const;

  // True when one of the extensions equals Text without regard to case (the point included).
  bool HasExtension(std::string_view text) const;
  // True for this kind and for a kind whose GenericType is this kind (one level only).
  bool IsCompatible(const TFileType* fileType) const;
  // Calls the visitor's method of this kind with the kind itself.
  void Visit(IFileTypeVisitor& visitor) const;

 private:
  std::string FCaption;
  TFolderType FDefaultFolder;
  std::string FEntryCaption;
  std::vector<const TFileExtension*> FExtensions;  // owned by the file type list
  const TFileType* FGenericType;
  TFileTypeId FId;
  TFileTypeOptions FOptions;
};

// A visitor over file kinds; each method gets the kind (nullptr for an unknown one).
class IFileTypeVisitor : public virtual IInterface {
 public:
  virtual void VisitFractal(const TFileType* fileType) = 0;
  virtual void VisitParameters(const TFileType* fileType) = 0;
  virtual void VisitGradient(const TFileType* fileType) = 0;
  virtual void VisitTransform(const TFileType* fileType) = 0;
  virtual void VisitFormula(const TFileType* fileType) = 0;
  virtual void VisitColoring(const TFileType* fileType) = 0;
  virtual void VisitInside(const TFileType* fileType) = 0;
  virtual void VisitOutside(const TFileType* fileType) = 0;
  virtual void VisitClass(const TFileType* fileType) = 0;
  virtual void VisitAlpha(const TFileType* fileType) = 0;
  virtual void VisitMapPalette(const TFileType* fileType) = 0;
  virtual void VisitRenderJob(const TFileType* fileType) = 0;
  virtual void VisitLayerPreset(const TFileType* fileType) = 0;
  virtual void VisitTransformPreset(const TFileType* fileType) = 0;
  virtual void VisitFormulaPreset(const TFileType* fileType) = 0;
  virtual void VisitInsidePreset(const TFileType* fileType) = 0;
  virtual void VisitOutsidePreset(const TFileType* fileType) = 0;
  virtual void VisitUnknown(const TFileType* fileType) = 0;

 protected:
  ~IFileTypeVisitor() = default;
};

// Every per-kind method passes its kind on to VisitUnknown, which does nothing: a descendant overrides the
// kinds it handles and VisitUnknown for everything else.
class TFileTypeVisitor : public TInterfacedObject, public IFileTypeVisitor {
 public:
  void VisitFractal(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitParameters(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitGradient(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitTransform(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitFormula(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitColoring(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitInside(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitOutside(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitClass(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitAlpha(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitMapPalette(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitRenderJob(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitLayerPreset(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitTransformPreset(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitFormulaPreset(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitInsidePreset(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitOutsidePreset(const TFileType* fileType) override { VisitUnknown(fileType); }
  void VisitUnknown(const TFileType*) override {}
};

class TFileTypeList : public TObject {
 public:
  TFileTypeList();

  int ExtensionCount() const { return static_cast<int>(FExtensions.size()); }
  // The thirteen extensions in registration order.
  const TFileExtension& Extensions(int index) const { return *FExtensions.at(static_cast<std::size_t>(index)); }
  const TFileType& FileTypes(TFileTypeId id) const { return *FFileTypes[static_cast<std::size_t>(id)]; }
  // The open dialog's filter: "Fractal files (*.zfr)|*.zfr|...|All files (*.*)|*.*".
  const std::string& OpenFilter() const { return FOpenFilter; }

  // The kind with the extension (without regard to case, point included), searching from the last identifier
  // down, so a shared extension gives the most specific kind (".zcl" gives fiOutside); nullptr for none.
  const TFileType* Find(std::string_view extension) const;
  // Find, then the kind's Visit; VisitUnknown(nullptr) for an extension of no kind.
  void Visit(std::string_view extension, IFileTypeVisitor& visitor) const;

 private:
  std::vector<std::unique_ptr<TFileExtension>> FExtensions;
  std::array<std::unique_ptr<TFileType>, kFileTypeCount> FFileTypes;
  std::string FOpenFilter;
};

// The process's file type table.
const TFileTypeList& FileTypeList();

}  // namespace zt
