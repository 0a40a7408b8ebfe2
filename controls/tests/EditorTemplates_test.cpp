/*
 * Checks that a template list finds entries by whole pattern without regard to case, copies on
 * Assign, and sorts and deletes by index.
 */
#include "controls/EditorTemplates.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(EditorTemplates, LookUpIsExactWithoutRegardToCaseAndTakesTheFirst) {
  TEditorTemplateList list;
  list.LoadDefaults();
  ASSERT_EQ(list.Count(), TEditorTemplateList::kDefaultCount);
  EXPECT_EQ(list.LookUp("IF"), "if |\r  \rendif");
  EXPECT_EQ(list.LookUp("sdt"), "default:\r  title = \"|\"");
  EXPECT_EQ(list.LookUp("i"), "");  // prefixes are the editor's business
  // This pattern equals the default one apart from case but comes later in the list, so the
  // default still wins.
  list.Add("If", "second", "other");
  EXPECT_EQ(list.LookUp("if"), "if |\r  \rendif");
}

TEST(EditorTemplates, AssignCopiesAndSortIgnoresCase) {
  TEditorTemplateList source;
  source.Add("b", "", "2");
  source.Add("C", "", "3");
  source.Add("a", "", "1");
  TEditorTemplateList list;
  list.LoadDefaults();
  list.Assign(source);
  source.Templates(0).SetTemplate("changed");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Templates(0).Template(), "2");  // a copy, not shared
  // An ordinal sort would put "C" before "a".
  list.Sort();
  EXPECT_EQ(list.Templates(0).Pattern(), "a");
  EXPECT_EQ(list.Templates(1).Pattern(), "b");
  EXPECT_EQ(list.Templates(2).Pattern(), "C");
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  // Two entries remain, so index 2 is just past the end.
  EXPECT_THROW(list.Delete(2), std::out_of_range);
}

}  // namespace
}  // namespace zt
