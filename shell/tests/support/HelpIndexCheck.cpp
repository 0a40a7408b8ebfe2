/*
 * Checks help pages as plain text, with substring searches and regular expressions instead of an
 * HTML parser. Both public functions return an empty string on success and the first problem found
 * otherwise. The index check finds one keyword's entry and passes the links in it to the topic
 * check, so a single broken link fails the keyword. Folder and file name are joined as they stand,
 * with no separator added between them.
 */
#include "shell/tests/support/HelpIndexCheck.h"

#include <QFile>
#include <QRegularExpression>

#include "shell/help/HelpTopics.h"
#include "shell/help/HelpViewer.h"

namespace zt::test {

namespace {

// The file's text; false when it cannot be read.
bool ReadPage(const std::string& fileName, QString& text) {
  QFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  text = QString::fromUtf8(file.readAll());
  return true;
}

// The match is literal: the attribute must be written with double quotes and without spaces, and
// case counts.
bool HasId(const QString& page, const QString& id) { return page.contains("id=\"" + id + "\""); }

}  // namespace

std::string HelpTopicProblem(const std::string& helpFolder, const std::string& topic) {
  // "page.html#a" splits into "page.html" and "a"; without a '#' the position is npos and substr
  // keeps the entire topic.
  const std::size_t hash = topic.find('#');
  const std::string file = topic.substr(0, hash);
  QString page;
  if (!ReadPage(helpFolder + file, page)) return "no page " + file;
  if (!page.contains("<h1>")) return "no heading in " + file;
  if (hash != std::string::npos && !HasId(page, QString::fromStdString(topic.substr(hash + 1))))
    return "no anchor " + topic;
  return {};
}

std::string HelpIndexEntryProblem(const std::string& helpFolder, const std::string& keyword) {
  QString index;
  if (!ReadPage(helpFolder + kHelpIndexTopic, index)) return "no index";
  const QString anchor = QString::fromStdString(KeywordAnchor(keyword));
  // An entry is a term with the anchor and the description after it that holds its links.
  const QRegularExpression entry("<dt id=\"" + QRegularExpression::escape(anchor) + "\">.*?</dt>\\s*<dd>(.*?)</dd>",
                                 QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = entry.match(index);
  if (!match.hasMatch()) return "no index entry " + anchor.toStdString();
  static const QRegularExpression link("<a href=\"([^\"]+)\">");
  int links = 0;
  // The count rises after a link has passed, so 0 below means that the description held no link.
  for (QRegularExpressionMatchIterator it = link.globalMatch(match.captured(1)); it.hasNext(); ++links) {
    const std::string problem = HelpTopicProblem(helpFolder, it.next().captured(1).toStdString());
    if (!problem.empty()) return anchor.toStdString() + ": " + problem;
  }
  return links == 0 ? "no link in the index entry " + anchor.toStdString() : std::string();
}

}  // namespace zt::test
