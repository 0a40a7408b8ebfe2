/*
 * Builds the table of extensions and file kinds in one constructor and answers lookups and visitor
 * calls from it. Kinds point to extensions and to other kinds of the same list, which owns both,
 * so these pointers hold as long as the list lives. Find turns an extension into a kind, and the
 * kind's identifier then picks the visitor method from an array whose order must match
 * TFileTypeId. The open dialog's filter is put together last, from the finished kinds.
 */
#include "foundation/files/FileTypes.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// Starts with '|' because it is appended directly after the last kind's pattern.
constexpr const char* kAllFilesFilter = "|All files (*.*)|*.*";


using TVisitMethod = void (IFileTypeVisitor::*)(const TFileType*);

// Indexed by TFileTypeId.
constexpr TVisitMethod kVisitMethods[kFileTypeCount] = {
    &IFileTypeVisitor::VisitFractal,         &IFileTypeVisitor::VisitParameters,
    &IFileTypeVisitor::VisitGradient,        &IFileTypeVisitor::VisitTransform,
    &IFileTypeVisitor::VisitFormula,         &IFileTypeVisitor::VisitColoring,
    &IFileTypeVisitor::VisitInside,          &IFileTypeVisitor::VisitOutside,
    &IFileTypeVisitor::VisitClass,           &IFileTypeVisitor::VisitAlpha,
    &IFileTypeVisitor::VisitMapPalette,      &IFileTypeVisitor::VisitRenderJob,
    &IFileTypeVisitor::VisitLayerPreset,     &IFileTypeVisitor::VisitTransformPreset,
    &IFileTypeVisitor::VisitFormulaPreset,   &IFileTypeVisitor::VisitInsidePreset,
    &IFileTypeVisitor::VisitOutsidePreset,
};

}  // namespace

TFileExtension::TFileExtension(std::string text, std::string description, std::int32_t icon)
    : FDescription(std::move(description)), FIcon(icon), FText(std::move(text)) {}

// An empty entryCaption takes the caption, so "Fractal" with "" gives "Fractal" for both. This
// relies on FCaption being declared before FEntryCaption, and so being set first. The extensions
// must not be empty, since Extension() returns the first one.
TFileType::TFileType(TFileTypeId id, std::string caption, std::string entryCaption, TFolderType defaultFolder,
                     std::vector<const TFileExtension*> extensions, TFileTypeOptions options,
                     const TFileType* genericType)
    : FCaption(std::move(caption)),
      FDefaultFolder(defaultFolder),
      FEntryCaption(entryCaption.empty() ? FCaption : std::move(entryCaption)),
      FExtensions(std::move(extensions)),
      FGenericType(genericType),
      FId(id),
      FOptions(options) {}

std::string TFileType::ExtensionList() const {
  std::string list;
  for (const TFileExtension* extension : FExtensions) {
    if (!list.empty()) list += ';';
    list += extension->Mask();
  }
  return list;
}

// The masks are joined with "; " for the reader, while ExtensionList uses a bare ';' for the
// filter's pattern.
std::string TFileType::FileDescription() const {
  std::string masks;
  for (const TFileExtension* extension : FExtensions) {
    if (!masks.empty()) masks += "; ";
    masks += extension->Mask();
  }
  return FCaption + " files (" + masks + ")";
}

// The chain of generic types must end in a null pointer or the loop would not stop. In the table
// it is at most one step long, as from fiMapPalette to fiGradient.
const TFileType& TFileType::MostGenericType() const {
  const TFileType* type = this;
  while (type->FGenericType != nullptr) type = type->FGenericType;
  return *type;
}

bool TFileType::HasExtension(std::string_view text) const {
  for (const TFileExtension* extension : FExtensions)
    if (SameTextAscii(extension->Text(), text)) return true;
  return false;
}

// The test runs one way: fiColoring accepts fiInside, but fiInside does not accept fiColoring. A
// null fileType gives false.
bool TFileType::IsCompatible(const TFileType* fileType) const {
  return fileType == this || (fileType != nullptr && fileType->FGenericType == this);
}

void TFileType::Visit(IFileTypeVisitor& visitor) const {
  const auto index = static_cast<int>(FId);
  // An identifier outside the table would index past kVisitMethods, so it goes to VisitUnknown,
  // still with the kind itself.
  if (index < 0 || index >= kFileTypeCount) {
    visitor.VisitUnknown(this);
    return;
  }
  (visitor.*kVisitMethods[index])(this);
}

TFileTypeList::TFileTypeList() {
  const auto add = [this](const char* text, const char* description, std::int32_t icon) {
    // Each extension is a heap object of its own, so the returned pointer stays valid when the
    // vector grows.
    FExtensions.push_back(std::make_unique<TFileExtension>(text, description, icon));
    return FExtensions.back().get();
  };
  const TFileExtension* zfr = add(".zfr", "Fractal Image", 8);
  const TFileExtension* zpr = add(".zpr", "Fractal Parameters", 2);
  const TFileExtension* par = add(".par", "", 0);
  const TFileExtension* zgr = add(".zgr", "Fractal Gradients", 3);
  const TFileExtension* zal = add(".zal", "Fractal Gradients", 3);
  const TFileExtension* map = add(".map", "", 0);
  const TFileExtension* zxf = add(".zxf", "Fractal Transformations", 4);
  const TFileExtension* zfm = add(".zfm", "Fractal Formulas", 5);
  const TFileExtension* frm = add(".frm", "", 0);
  const TFileExtension* zcl = add(".zcl", "Fractal Coloring Algorithms", 6);
  const TFileExtension* zlb = add(".zlb", "Fractal Plug-In Library", 10);
  const TFileExtension* zrj = add(".zrj", "Fractal Render Job", 9);
  const TFileExtension* zps = add(".zps", "Fractal Presets", 0);

  using enum TFileTypeId;
  using enum TFolderType;
  constexpr auto kOpen = static_cast<TFileTypeOptions>(TFileTypeOption::fioInOpenDialog);
  const auto set = [this](TFileTypeId id, const char* caption, const char* entryCaption, TFolderType folder,
                          std::vector<const TFileExtension*> extensions, TFileTypeOptions options,
                          const TFileType* generic) {
    // The identifier chooses the slot, not the order of the calls. A generic kind must be set
    // before those that point to it, as fiColoring is before fiInside and fiOutside.
    FFileTypes[static_cast<std::size_t>(id)] =
        std::make_unique<TFileType>(id, caption, entryCaption, folder, std::move(extensions), options, generic);
    return FFileTypes[static_cast<std::size_t>(id)].get();
  };
  set(fiFractal, "Fractal", "", foFractal, {zfr}, kOpen, nullptr);
  set(fiParameters, "Parameter", "Parameter Set", foParameters, {zpr, par}, kOpen, nullptr);
  const TFileType* gradient = set(fiGradient, "Gradient", "", foGradient, {zgr, zal, map}, kOpen, nullptr);
  set(fiTransform, "Transformation", "", foFormula, {zxf}, kOpen, nullptr);
  set(fiFormula, "Formula", "", foFormula, {zfm, frm}, kOpen, nullptr);
  const TFileType* coloring = set(fiColoring, "Coloring", "Coloring Algorithm", foFormula, {zcl}, kOpen, nullptr);
  set(fiInside, "Inside Coloring", "Inside Coloring Algorithm", foFormula, {zcl}, 0, coloring);
  set(fiOutside, "Outside Coloring", "Outside Coloring Algorithm", foFormula, {zcl}, 0, coloring);
  set(fiClass, "Plug-In Library", "Plug-In", foFormula, {zlb}, kOpen, nullptr);
  set(fiAlpha, "", "", foGradient, {zal}, 0, gradient);
  set(fiMapPalette, "", "", foGradient, {map}, 0, gradient);
  set(fiRenderJob, "Render Job", "", foExport, {zrj}, kOpen, nullptr);
  set(fiLayerPreset, "Layer", "", foSystem, {zps}, 0, nullptr);
  set(fiTransformPreset, "Transformation", "", foSystem, {zps}, 0, nullptr);
  set(fiFormulaPreset, "Fractal Formula", "", foSystem, {zps}, 0, nullptr);
  set(fiInsidePreset, "Inside Coloring Algorithm", "", foSystem, {zps}, 0, nullptr);
  set(fiOutsidePreset, "Outside Coloring Algorithm", "", foSystem, {zps}, 0, nullptr);

  // Every slot must be filled by now, since each pointer is followed. The kinds come in identifier
  // order, and the second one adds "|Parameter files (*.zpr; *.par)|*.zpr;*.par".
  for (const auto& type : FFileTypes) {
    if (!type->HasOption(TFileTypeOption::fioInOpenDialog)) continue;
    if (!FOpenFilter.empty()) FOpenFilter += '|';
    FOpenFilter += type->FileDescription() + "|" + type->ExtensionList();
  }
  FOpenFilter += kAllFilesFilter;
}

const TFileType* TFileTypeList::Find(std::string_view extension) const {
  // Going down, ".zal" meets fiAlpha before fiGradient, and ".zps", shared by the five preset
  // kinds, gives fiOutsidePreset.
  for (int id = kFileTypeCount - 1; id >= 0; --id)
    if (FFileTypes[static_cast<std::size_t>(id)]->HasExtension(extension))
      return FFileTypes[static_cast<std::size_t>(id)].get();
  return nullptr;
}

void TFileTypeList::Visit(std::string_view extension, IFileTypeVisitor& visitor) const {
  const TFileType* type = Find(extension);
  if (type != nullptr)
    type->Visit(visitor);
  else
    visitor.VisitUnknown(nullptr);
}

const TFileTypeList& FileTypeList() {
  // Built at the first call; the language runs this initialisation once even when several threads
  // arrive together, and the list is const afterwards.
  static const TFileTypeList list;
  return list;
}

}  // namespace zt
