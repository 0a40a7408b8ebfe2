/*
 * Keeps the editor's code templates and moves them to and from the settings. The list owns its
 * templates and is searched from the front by pattern; it is empty until defaults, additions or a
 * read fill it. One Serialize method serves both directions: the serializer calls back with an
 * action, and the list clears, appends, counts or writes.
 */
#include "controls/EditorTemplates.h"

#include <algorithm>

#include "foundation/settings/SettingSerializer.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

struct TDefaultTemplate {
  const char* Pattern;
  const char* Description;
  const char* Text;
};

// Change kDefaultCount together with the rows. Extra rows do not compile, but missing ones would
// leave null pointers that LoadDefaults turns into strings.
constexpr TDefaultTemplate kDefaults[TEditorTemplateList::kDefaultCount] = {
    {"if", "if statement", "if |\r  \rendif"},
    {"ife", "if/else statement", "if |\r  \relse\r  \rendif"},
    {"ie", "elseif clause", "elseif |\r  "},
    {"lw", "while loop", "while |\r  \rendwhile"},
    {"lr", "repeat/until loop", "repeat\r  \runtil |"},
    {"sg", "global section", "global:\r  |"},
    {"si", "init section", "init:\r  |"},
    {"sl", "loop section", "loop:\r  |"},
    {"sb", "bailout section", "bailout:\r  |"},
    {"sf", "final section", "final:\r  |"},
    {"st", "transform section", "transform:\r  |"},
    {"sd", "default section", "default:\r  |"},
    {"sdt", "default section with title", "default:\r  title = \"|\""},
    {"ss", "switch section", "switch:\r  |"},
    {"db", "bool declaration", "bool |"},
    {"dba", "bool array declaration", "bool |[]"},
    {"di", "int declaration", "int |"},
    {"dia", "int array declaration", "int |[]"},
    {"df", "float declaration", "float |"},
    {"dfa", "float array declaration", "float |[]"},
    {"dc", "complex declaration", "complex |"},
    {"dca", "complex array declaration", "complex |[]"},
    {"p", "param/endparam block", "param |\r  caption = \"\"\rendparam"},
    {"f", "func/endfunc block", "func |\r  caption = \"\"\rendfunc"},
};

}  // namespace

TEditorTemplate::TEditorTemplate(std::string pattern, std::string description, std::string templateText)
    : FDescription(std::move(description)), FPattern(std::move(pattern)), FTemplate(std::move(templateText)) {}

// The members are still empty here, so empty strings are the defaults handed to the serializer.
TEditorTemplate::TEditorTemplate(TStructuredSerializer& serializer) { Serialize(serializer); }

void TEditorTemplate::Serialize(TStructuredSerializer& s) {
  FDescription = s.SerializeString("Description", FDescription);
  FPattern = s.SerializeString("Pattern", FPattern);
  FTemplate = s.SerializeString("Template", FTemplate);
}

void TEditorTemplateList::Add(const std::string& pattern, const std::string& description,
                              const std::string& templateText) {
  FList.push_back(std::make_unique<TEditorTemplate>(pattern, description, templateText));
}

void TEditorTemplateList::Assign(const TEditorTemplateList& source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FList) FList.push_back(std::make_unique<TEditorTemplate>(*item));
}

void TEditorTemplateList::Delete(int index) {
  // A negative index becomes a huge unsigned one and raises too. The check has to precede erase,
  // which makes none.
  FList.at(static_cast<std::size_t>(index));  // raises std::out_of_range for a wrong index
  FList.erase(FList.begin() + index);
}

void TEditorTemplateList::LoadDefaults() {
  Clear();
  for (const TDefaultTemplate& item : kDefaults) Add(item.Pattern, item.Description, item.Text);
}

std::string TEditorTemplateList::LookUp(const std::string& pattern) const {
  // With duplicate patterns the list order decides which template is found. A template with an
  // empty text gives the same result as no match.
  for (const auto& item : FList)
    if (SameTextAscii(item->Pattern(), pattern)) return item->Template();
  return {};
}

void TEditorTemplateList::Sort() {
  // std::sort is not stable, so templates whose patterns differ only in case may swap places,
  // which can change what LookUp finds.
  std::sort(FList.begin(), FList.end(),
            [](const auto& a, const auto& b) { return LessTextAscii(a->Pattern(), b->Pattern()); });
}

void TEditorTemplateList::Serialize(TStructuredSerializer& s) {
  s.SerializeList("Template", [this](TSerializeListAction action, TStructuredSerializer* item, std::int32_t index,
                                     std::int32_t& count) {
    switch (action) {
      case TSerializeListAction::slClear:
        Clear();
        break;
      case TSerializeListAction::slRead:
        // Appends without looking at index, so the list takes the order in which the items arrive.
        FList.push_back(std::make_unique<TEditorTemplate>(*item));
        break;
      case TSerializeListAction::slGetCount:
        count = Count();
        break;
      case TSerializeListAction::slWrite:
        // The same method that the reading constructor uses, which keeps the field names alike in
        // both directions.
        Templates(index).Serialize(*item);
        break;
    }
  });
}

}  // namespace zt
