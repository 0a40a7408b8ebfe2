#pragma once
// The code templates of the formula editor: a pattern typed before the caret expands into a template text. The
// list is kept in the user's order and stored with the editor settings as the settings list "Template".
//
// Template text: a carriage return alone separates lines (later lines take the indent of the line the template
// is inserted on), one vertical bar marks the caret (the last one wins), two vertical bars are a literal bar.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace zt {

class TStructuredSerializer;

class TEditorTemplate {
 public:
  TEditorTemplate(std::string pattern, std::string description, std::string templateText);
  // A template read from Serializer.
  explicit TEditorTemplate(TStructuredSerializer& serializer);

  // "Description", "Pattern" and "Template", each with the current value as default.
  void Serialize(TStructuredSerializer& serializer);

  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& value) { FDescription = value; }
  const std::string& Pattern() const { return FPattern; }
  void SetPattern(const std::string& value) { FPattern = value; }
  const std::string& Template() const { return FTemplate; }
  void SetTemplate(const std::string& value) { FTemplate = value; }

 private:
  std::string FDescription;
  std::string FPattern;
  std::string FTemplate;
};

class TEditorTemplateList {
 public:
  static constexpr int kDefaultCount = 24;

  void Add(const std::string& pattern, const std::string& description, const std::string& templateText);
  // Replaces the list by copies of Source's templates, in their order.
  void Assign(const TEditorTemplateList& source);
  void Clear() { FList.clear(); }
  void Delete(int index);
  int Count() const { return static_cast<int>(FList.size()); }
  TEditorTemplate& Templates(int index) const { return *FList.at(static_cast<std::size_t>(index)); }

  // Replaces the list by the built-in templates.
  void LoadDefaults();
  // The text of the first template whose pattern equals Pattern without regard to case; empty when none does.
  std::string LookUp(const std::string& pattern) const;
  // Orders the templates by pattern without regard to case.
  void Sort();
  // The settings list "Template": reading replaces the list by the stored items.
  void Serialize(TStructuredSerializer& serializer);

 private:
  std::vector<std::unique_ptr<TEditorTemplate>> FList;
};

}  // namespace zt
