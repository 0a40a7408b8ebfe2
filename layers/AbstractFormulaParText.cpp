// The formula object's sections of parameter text: the "formula", "inside", "outside" or "transform" section of
// the object itself and the "plugin" section of one plug-in parameter, with every parameter value under a "p_"
// (or, for functions, "f_") key; parameters of plug-in parameters nest with points (p_outer.inner), and the
// panels' expanded state goes under "#expanded". Also the panels' parameter identifiers (outer/inner/name).

#include <string_view>

#include "compiler/runtime/ImageClass.h"
#include "formula/entries/EntryNames.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "formula/parameters/Params.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/files/Paths.h"
#include "foundation/UpdateBracket.h"
#include "layers/AbstractFormula.h"

namespace zt {

namespace {

const char* const kPlugInLabel = "plugin";
// Follows the point of a plug-in's or heading's key, as in p_outer.#expanded. ReadParamValue
// compares the text after a point with it, so the writer and the reader must keep the same
// spelling.
const char* const kExpandedKey = "#expanded";

const char* SectionLabel(TFileTypeId fileType) {
  switch (fileType) {
    case TFileTypeId::fiTransform: return "transform";
    case TFileTypeId::fiFormula: return "formula";
    case TFileTypeId::fiInside: return "inside";
    default: return "outside";
  }
}

bool IsColoring(TFileTypeId fileType) {
  return fileType == TFileTypeId::fiInside || fileType == TFileTypeId::fiOutside;
}

// Looks for both kinds of separator, whichever the platform uses. A path without one comes back
// whole.
std::string FileNameWithoutFolder(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FileNameText(const std::string& path, TFormulaSaveOptions options) {
  return options.Contains(TFormulaSaveOption::fsSaveRelativePaths) ? FileNameWithoutFolder(path) : path;
}

// Pictures outside the image folder keep their full path: their name alone would not find them again.
std::string ImageFileNameText(const std::string& path, TFormulaSaveOptions options) {
  // Without a configuration manager the folder stays empty, and the test below then keeps the full
  // path instead of taking an empty prefix as a match.
  const std::string folder =
      ConfigManager() ? IncludeTrailingPathDelimiterOrEmpty(ConfigManager()->Folder().Folders(TFolderType::foImage))
                      : std::string();
  return !folder.empty() && StartsWithTextAscii(path, folder) ? FileNameText(path, options) : path;
}

// Reads the label the reader stands at, if any: it must be one Accept takes. The first setting's name after it.
// A reader that has just read a label (the caller's dispatch on it) stands inside the section already: a label next
// is the following section's, and this one is empty.
template <class TAccept>
std::string ReadSectionStart(TParReader& reader, TAccept accept) {
  // Asked before ReadSetting, because it tells the two cases of an empty name apart: a label still
  // to be read here, or an empty section whose following label belongs to someone else. In the
  // second case the empty name ends the callers' loops at once.
  const bool insideSection = !reader.ReadLabel().empty();
  std::string name = reader.ReadSetting();
  if (name.empty() && !insideSection) {
    const std::string label = reader.ReadLabel();
    if (!label.empty()) {
      if (!accept(label)) reader.InvalidEntry();
      name = reader.ReadSetting();
    }
  }
  return name;
}

// Prefix is empty at the top level and otherwise ends with a point. For parameter x of plug-in
// inner within plug-in outer it is "outer.inner.", which gives the key p_outer.inner.x, or
// f_outer.inner.x for a function.
void WriteParams(TParWriter& writer, TParamList& list, TFormulaSaveOptions options, const std::string& prefix) {
  const bool uiState = options.Contains(TFormulaSaveOption::fsSaveFormulaUIState);
  for (int i = 0; i < list.Count(); ++i) {
    TParam& param = list.GetParam(i);
    const std::string& name = param.Info().Name();
    const std::string key = "p_" + prefix + name;
    switch (param.Specifier()) {
      case tyComplex: writer.WriteComplex(key, static_cast<TComplexParam&>(param).Value()); break;
      case tyFloat: writer.WriteFloat(key, static_cast<TFloatParam&>(param).Value()); break;
      case tyInt: writer.WriteOrdinal(key, static_cast<TIntParam&>(param).Value()); break;
      case tyBool: writer.WriteOrdinal(key, static_cast<TBoolParam&>(param).Value()); break;
      case tyColor: writer.WriteColor(key, static_cast<TColorParam&>(param).Value()); break;
      case tyFunction:
      case tyColorFunction:
        writer.WriteOrdinal("f_" + prefix + name, static_cast<TFuncParam&>(param).Value());
        break;
      case tyClass: {
        auto& plugIn = static_cast<TClassParam&>(param);
        if (IsImageClassParam(plugIn)) {
          TSystemImageClass* image = GetImageParamClass(plugIn);
          // An image parameter without a file leaves no key at all. With or without one, the break
          // below skips the expanded state and the nested parameters.
          if (image && !image->ImageFileName().empty()) {
            writer.WriteString(key, ImageFileNameText(image->ImageFileName(), options));
          }
          break;
        }
        // A plug-in that is not selectable gets no key for its class, but its nested parameters
        // are still written below.
        if (plugIn.ClassInfo().Selectable()) {
          TAbstractClassDeclaration* decl = plugIn.Value().ClassDecl();
          writer.WriteString(key, JoinFileAndIdentifier(FileNameText(decl->FileName(), options), decl->Identifier()));
        }
        if (uiState) writer.WriteBool(key + "." + kExpandedKey, plugIn.Expanded());
        // Must come after the plug-in's own key: when the text is read back, that key assigns the
        // class, and the nested names are then looked up in the parameters the plug-in has at that
        // moment.
        WriteParams(writer, plugIn.Params(), options, prefix + name + ".");
        break;
      }
      case tyHeading:
        if (uiState) writer.WriteBool(key + "." + kExpandedKey, static_cast<THeadingParam&>(param).Expanded());
        break;
      default: break;
    }
  }
}

// The identifier of Param below List ("inner/name"), or empty when it is not there.
std::string FindParamId(TParamList& list, const TParam& param) {
  for (int i = 0; i < list.Count(); ++i) {
    TParam& candidate = list.GetParam(i);
    // Compares addresses, not names, since parameters of different plug-ins may share a name.
    if (&candidate == &param) return candidate.Info().Name();
    if (auto* plugIn = dynamic_cast<TClassParam*>(&candidate)) {
      const std::string inner = FindParamId(plugIn->Params(), param);
      // An empty inner result means only that this plug-in does not hold the parameter, so the
      // search goes on with the next candidate.
      if (!inner.empty()) return candidate.Info().Name() + "/" + inner;
    }
  }
  return {};
}

}  // namespace

// ---- the object's own section ----

void TAbstractFormula::SaveToParEx(TParWriter& writer, TFormulaSaveOptions options) {
  writer.WriteLabel(SectionLabel(FFileType));
  // A caption equal to the entry's title can be left out, because LoadFromPar falls back to that
  // title when the section has none.
  if (options.Contains(TFormulaSaveOption::fsSaveCaption) || FCaption != FOriginalCaption) {
    writer.WriteString("caption", FCaption);
  }
  WriteParSettings(writer);
  // File name and entry have to precede the parameter values: until LoadFromPar has both, it hands
  // every other key to ReadParSetting, even a "p_" one. An empty object writes neither and so
  // loads as the default.
  if (!FileName().empty()) writer.WriteString("filename", FileNameText(FileName(), options));
  if (!Entry().empty()) writer.WriteString("entry", Entry());
  WriteParams(writer, Params(), options, {});
}

void TAbstractFormula::LoadFromPar(TParReader& reader) {
  // Runs before anything is read, so a setting the section does not mention ends up with its
  // default and not with the value of an earlier load.
  InitParSettings();
  std::string name = ReadSectionStart(reader, [this](const std::string& label) {
    // A coloring takes the label of either kind, so an "inside" section can be loaded into an
    // outside coloring and the reverse.
    return label == SectionLabel(FFileType) || (IsColoring(FFileType) && (label == "inside" || label == "outside"));
  });
  std::string caption, fileName, entry;
  bool hasCaption = false, hasFileName = false, hasEntry = false;
  {
    // The bracket covers the binding, the parameter values and the caption, and closes with this
    // block, before ApplyParSettings runs.
    TUpdateBracket bracket(*this);
    // Settings before both the file and the entry are known cannot be parameter values yet.
    for (; !name.empty() && !(hasFileName && hasEntry); name = reader.ReadSetting()) {
      if (name == "caption") {
        caption = reader.ReadString();
        hasCaption = true;
      } else if (name == "filename") {
        fileName = reader.ReadString();
        hasFileName = true;
      } else if (name == "entry") {
        entry = reader.ReadString();
        hasEntry = true;
      } else {
        ReadParSetting(reader, name);
      }
    }
    if (!(hasFileName && hasEntry)) {
      // An object that is empty already does not compile again: its caption is reset here.
      SetCaption(kNoFormulaCaption);
      LoadDefault();
    } else {
      // Stands outside the try block further down: an EAbortException for an entry that cannot be
      // found leaves the method, and ApplyParSettings is not reached.
      AssignFormula(&reader, fileName, entry, nullptr, TFormulaAssignContext::facFormulaParameters);
      // Has no start value because name already holds the setting after the later of file name and
      // entry: the first loop's step read it before its condition failed.
      for (; !name.empty(); name = reader.ReadSetting()) {
        // False means the name has neither prefix, so it is one of the kind's own settings. A
        // faulty parameter key returns true and does not get here.
        if (!ReadParamSetting(reader, name, nullptr)) ReadParSetting(reader, name);
      }
      // Only after AssignFormula, which binds the entry whose title serves as the fallback.
      SetCaption(hasCaption ? caption : FOriginalCaption);
    }
  }
  try {
    ApplyParSettings(reader);
  } catch (const std::exception&) {
    reader.InvalidEntry();
  }
}

// ---- the "plugin" section ----

void TAbstractFormula::SaveClassToPar(TParWriter& writer, TClassParam& param) {
  TAbstractClassDeclaration* decl = param.Value().ClassDecl();
  writer.WriteLabel(kPlugInLabel);
  writer.WriteString("filename", FileNameWithoutFolder(decl->FileName()));
  writer.WriteString("class", decl->Identifier());
  // The empty prefix makes the keys relative to the plug-in, matching LoadClassFromPar, which
  // looks them up in the plug-in's own list.
  WriteParams(writer, param.Params(),
              {TFormulaSaveOption::fsSaveRelativePaths, TFormulaSaveOption::fsSaveFormulaUIState}, {});
}

void TAbstractFormula::LoadClassFromPar(TParReader& reader, TClassParam& param) {
  std::string name = ReadSectionStart(reader, [](const std::string& label) { return label == kPlugInLabel; });
  TUpdateBracket bracket(*this);
  std::string fileName, className;
  bool hasFileName = false, hasClass = false;
  // Other names met before both parts are known are passed over without a report; after the
  // binding, a name without a parameter prefix goes to InvalidEntry.
  for (; !name.empty() && !(hasFileName && hasClass); name = reader.ReadSetting()) {
    if (name == "filename") {
      fileName = reader.ReadString();
      hasFileName = true;
    } else if (name == "class") {
      className = reader.ReadString();
      hasClass = true;
    }
  }
  // The loop can end with a part missing only when the settings have run out, so nothing of the
  // section is left to read here.
  if (!(hasFileName && hasClass)) {
    param.LoadDefault();
    return;
  }
  AssignFormula(&reader, fileName, className, &param, TFormulaAssignContext::facClassParameters);
  for (; !name.empty(); name = reader.ReadSetting()) {
    if (!ReadParamSetting(reader, name, &param.Params())) reader.InvalidEntry();
  }
}

// ---- parameter values ----

bool TAbstractFormula::ReadParamSetting(TParReader& reader, const std::string& name, TParamList* list) {
  TParamCategory category;
  if (name.starts_with("p_")) {
    category = pcParameter;
  } else if (name.starts_with("f_")) {
    category = pcFunction;
  } else {
    return false;
  }
  const std::string paramName = name.substr(2);
  bool handled = false;
  try {
    handled = ReadParamValue(reader, list ? *list : Params(), paramName, category);
  } catch (const EInvalidParFile&) {
    handled = false;
  }
  if (!handled) reader.InvalidParameter(FileName(), Entry(), paramName);
  // True even after a failure: the prefix marked the key as a parameter's, and the caller must not
  // try it as another setting.
  return true;
}

bool TAbstractFormula::ReadParamValue(TParReader& reader, TParamList& list, const std::string& name,
                                      TParamCategory category) {
  // Splits at the first point and descends one plug-in per call: "outer.inner.x" finds outer here,
  // then "inner.x" finds inner, then "x" is read as a plain name.
  if (const std::size_t point = name.find('.'); point != std::string::npos) {
    const std::string head = name.substr(0, point);
    const std::string rest = name.substr(point + 1);
    // The head is looked up as a parameter even for an "f_" key, since the category describes only
    // the last name of the chain.
    const int index = list.Find(head, {pcParameter});
    if (index < 0) return false;
    TParam& param = list.GetParam(index);
    if (auto* plugIn = dynamic_cast<TClassParam*>(&param)) {
      if (rest != kExpandedKey) return ReadParamValue(reader, plugIn->Params(), rest, category);
      plugIn->SetExpanded(reader.ReadBool());
      return true;
    }
    if (auto* heading = dynamic_cast<THeadingParam*>(&param); heading && rest == kExpandedKey) {
      heading->SetExpanded(reader.ReadBool());
      return true;
    }
    return false;
  }
  const int index = list.Find(name, {category});
  // A name missing under its category gets a second lookup through FindForward. The value is then
  // read by the type of the parameter found, not by the key's prefix.
  TParam* param = index >= 0 ? &list.GetParam(index) : list.FindForward(name);
  if (!param) return false;
  switch (param->Specifier()) {
    case tyComplex: reader.ReadComplex(static_cast<TComplexParam*>(param)->Value()); return true;
    case tyFloat: reader.ReadFloat(static_cast<TFloatParam*>(param)->Value()); return true;
    case tyInt: reader.ReadOrdinal(static_cast<TIntParam*>(param)->Value()); return true;
    case tyBool: reader.ReadOrdinal(static_cast<TBoolParam*>(param)->Value()); return true;
    case tyColor: reader.ReadColor(static_cast<TColorParam*>(param)->Value()); return true;
    case tyFunction:
    case tyColorFunction: reader.ReadOrdinal(static_cast<TFuncParam*>(param)->Value()); return true;
    case tyClass: {
      auto& plugIn = static_cast<TClassParam&>(*param);
      const std::string value = reader.ReadString();
      if (IsImageClassParam(plugIn)) {
        LoadImageParam(reader, value, plugIn);
      } else {
        // At the last colon: a drive letter stays with the path.
        std::string fileName, className;
        SplitFileAndIdentifier(value, fileName, className);
        AssignFormula(&reader, fileName, className, &plugIn, TFormulaAssignContext::facFormulaParameters);
      }
      return true;
    }
    // A heading has no value of its own, so a plain key naming one is reported as invalid; only
    // its expanded state can be read, in the branch for names with a point.
    default: return false;
  }
}

// ---- identifiers for the panels ----

std::string TAbstractFormula::GetIdFromParam(const TParam& param) { return FindParamId(Params(), param); }

TParam* TAbstractFormula::GetParamFromId(const std::string& id) {
  TParamList* list = &Params();
  std::string rest = id;
  for (;;) {
    // Without a slash the position is npos, and substr then takes the whole rest as the last name.
    const std::size_t slash = rest.find('/');
    const int index = list->Find(rest.substr(0, slash), {pcParameter, pcFunction});
    if (index < 0) return nullptr;
    TParam& param = list->GetParam(index);
    // Tested before the cast, so an identifier may end at a parameter of any type, a plug-in
    // included. Only the names before a slash must be plug-ins: "outer/x" fails when outer is a
    // number.
    if (slash == std::string::npos) return &param;
    auto* plugIn = dynamic_cast<TClassParam*>(&param);
    if (!plugIn) return nullptr;
    list = &plugIn->Params();
    rest = rest.substr(slash + 1);
  }
}

}  // namespace zt
