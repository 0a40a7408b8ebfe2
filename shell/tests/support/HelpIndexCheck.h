#pragma once
// Checks of what the help folder's keyword index promises: an entry for a keyword, whose links reach pages that
// exist and hold the anchors they name.

#include <string>

namespace zt::test {

// Empty when HelpFolder's index has an entry for Keyword (at KeywordAnchor's anchor) with at least one link and
// every link reaches an existing page and, when it names one, an element with that id; else what is wrong.
std::string HelpIndexEntryProblem(const std::string& helpFolder, const std::string& keyword);
// Empty when Topic ("page" or "page#anchor", relative to HelpFolder) is an existing page with a heading and the
// anchor's id; else what is wrong.
std::string HelpTopicProblem(const std::string& helpFolder, const std::string& topic);

}  // namespace zt::test
