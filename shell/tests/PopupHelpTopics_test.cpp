// The popup help file against an independent Python reader and writer (tests/data/popup_help_tool.py), the
// rejection of damaged files (the table stays as it was), and the replay of the fuzz target's corpus.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "foundation/streams/SafeFileStream.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/support/CorpusReplay.h"
#include "shell/help/PopupHelpTopics.h"
#include "shell/fuzz/PopupHelpFuzzTarget.h"

namespace zt {
namespace {

using TTopicList = std::vector<std::pair<std::int32_t, std::string>>;

// Each test gets its own temporary folder, through which the C++ table and the Python helper
// exchange files. Topic lists are compared as ordered pairs of number and text, so a change of
// order fails as well as a changed text.
class PopupHelpTopics : public ::testing::Test {
 protected:
  std::string File(const char* name) const { return (FFolder.path() + "/" + name).toStdString(); }

  // Runs the helper as a separate process and returns what it printed. The EXPECT checks do not
  // end the test, so after a failed run the caller goes on with whatever output there was.
  static QByteArray Python(const QStringList& arguments) {
    QProcess process;
    process.start("/usr/bin/python3", QStringList{ZT_TEST_DATA "/popup_help_tool.py"} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
  }
  // The Python writer makes File from the topics, with the header fields given in Overrides.
  std::string PythonWrite(const TTopicList& topics, QJsonObject overrides = {}) const {
    QJsonArray list;
    for (const auto& [id, text] : topics) list.append(QJsonArray{id, QString::fromStdString(text)});
    // Set last, so the topic list replaces any "topics" entry in the overrides.
    overrides["topics"] = list;
    QFile request(FFolder.path() + "/topics.json");
    EXPECT_TRUE(request.open(QIODevice::WriteOnly));
    request.write(QJsonDocument(overrides).toJson());
    // Closing writes the buffered JSON to disk before the other process opens the file.
    request.close();
    // Each call returns the same path, so a file has to be loaded before the next one is written.
    const std::string file = File("python.pht");
    Python({"write", QString::fromStdString(file), request.fileName()});
    return file;
  }
  static TTopicList PythonRead(const std::string& file) {
    TTopicList topics;
    for (const QJsonValue& topic : QJsonDocument::fromJson(Python({"read", QString::fromStdString(file)})).array())
      topics.emplace_back(topic[0].toInt(), topic[1].toString().toStdString());
    return topics;
  }
  static TTopicList Topics(const TPopupHelpTopics& table) {
    TTopicList topics;
    for (std::size_t i = 0; i < table.Count(); ++i) topics.emplace_back(table.Id(i), table.Text(i));
    return topics;
  }
  static TPopupHelpTopics Table(const TTopicList& topics) {
    TPopupHelpTopics table;
    for (const auto& [id, text] : topics) table.Add(id, text);
    return table;
  }

  QTemporaryDir FFolder;
};

// The numbers are unsorted and partly negative, and the texts cover an empty one, multi-byte UTF-8
// and both kinds of line break. A reader that sorts, trims or converts line ends would fail the
// comparison.
const TTopicList kSample = {
    {-2, "See '$KEYWORD' in the help index.\nSee also '$KEYWORD' in the help index."},
    {3300, "Größe – 5 €, «naïve» Æsop"},
    {7, ""},
    {-100000, "Two\r\nlines"},
};

TEST_F(PopupHelpTopics, RoundTripsThroughTheIndependentReaderAndWriter) {
  // Each direction pairs our code with the Python code, since a mistake shared by our reader and
  // writer would cancel out in a round trip of our own.
  Table(kSample).SaveToFile(File("ours.pht"));
  EXPECT_EQ(PythonRead(File("ours.pht")), kSample);

  TPopupHelpTopics table;
  table.LoadFromFile(PythonWrite(kSample));
  EXPECT_EQ(Topics(table), kSample);
  EXPECT_EQ(table.GetTopic(3300), kSample[1].second);
  // Number 8 is not in the sample. The result equals that of topic 7, whose text is empty, so
  // GetTopic alone cannot tell the two cases apart.
  EXPECT_EQ(table.GetTopic(8), "");
}

TEST_F(PopupHelpTopics, EmptyFilesAndRepeatedNumbers) {
  // Starts filled, so that the empty file has to clear the old topics.
  TPopupHelpTopics table = Table(kSample);
  table.LoadFromFile(PythonWrite({}));
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.GetTopic(3300), "");
  EXPECT_EQ(table.GetTopic(0), "");

  // Of two topics with number 3300 the first in file order wins.
  table.LoadFromFile(PythonWrite({{3300, "first"}, {12, "other"}, {3300, "second"}}));
  EXPECT_EQ(table.GetTopic(3300), "first");
}

// Damaged files are refused and leave the table as it was.
TEST_F(PopupHelpTopics, DamagedFilesAreRefused) {
  const struct {
    const char* Name;
    QJsonObject Overrides;
  } kInvalid[] = {
      {"version 2", {{"version", 2}}},
      {"version 0", {{"version", 0}}},
      {"wrong magic", {{"magic", "ZTPh"}}},
      {"negative count", {{"count", -1}}},
      {"count beyond the file", {{"count", 0x7FFFFFFF}}},
  };
  for (const auto& [name, overrides] : kInvalid) {
    // A fresh filled table for each case: the comparison after the error would show topics that
    // were dropped or half loaded.
    TPopupHelpTopics table = Table(kSample);
    try {
      table.LoadFromFile(PythonWrite(kSample, overrides));
      ADD_FAILURE() << name << " was read";
    } catch (const EPopupHelpError& error) {
      EXPECT_STREQ(error.what(), "Invalid popup help file") << name;
    }
    EXPECT_EQ(Topics(table), kSample) << name;
  }

  TMemoryStream good;
  // The stream has 36 bytes: 12 of header, two topic numbers of 4 each, then 4 + 3 for "abc" and 4
  // + 5 for "defgh".
  Table({{1, "abc"}, {2, "defgh"}}).SaveToStream(good);
  const std::vector<std::uint8_t> bytes = good.Bytes();
  // Checks the untouched table first and then rethrows, so that EXPECT_THROW outside still sees
  // the type of the exception.
  const auto load = [&](std::vector<std::uint8_t> data) {
    TAccessMemoryStream stream(data.data(), static_cast<std::int64_t>(data.size()));
    TPopupHelpTopics table = Table(kSample);
    try {
      table.LoadFromStream(stream);
    } catch (...) {
      EXPECT_EQ(Topics(table), kSample);
      throw;
    }
  };
  // A length field of the second text: negative, and beyond the end.
  const std::size_t secondLength = 12 + 8 + 4 + 3;
  for (const std::uint8_t high : {0x80, 0x01}) {
    std::vector<std::uint8_t> data = bytes;
    // Offset 27 + 3 is the high byte of the little-endian length 5: 0x80 makes it negative, 0x01
    // makes it 16777221.
    data[secondLength + 3] = high;
    EXPECT_THROW(load(data), EPopupHelpError) << int(high);
  }
  // Cut inside the header, inside the topic numbers, before a length, and inside a text.
  EXPECT_THROW(load({bytes.begin(), bytes.begin() + 6}), EReadError);
  // With 17 bytes, 5 of the 8 bytes of topic numbers are left. A count or length that promises
  // more than the stream holds gives EPopupHelpError, while a stream that ends in the header or
  // before a length gives EReadError.
  EXPECT_THROW(load({bytes.begin(), bytes.begin() + 12 + 5}), EPopupHelpError);
  EXPECT_THROW(load({bytes.begin(), bytes.begin() + secondLength}), EReadError);
  EXPECT_THROW(load({bytes.begin(), bytes.end() - 1}), EPopupHelpError);
  // The uncut bytes load, so the errors above come from the cuts alone.
  EXPECT_NO_THROW(load(bytes));
}

// An empty string means success; otherwise the comparison prints the text that the replay
// returned.
TEST(PopupHelpFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("shell/fuzz/popup-help-corpus", FuzzPopupHelpFile), "");
}

}  // namespace
}  // namespace zt
