/*
 * Runs the log against real files in a scratch folder and reads the bytes back to judge them. One
 * test walks through the prefixes for thread and time and the blank line between runs, others
 * cover logs that cannot or must not be written, and the last lets two threads share one log.
 * Lines splits the text for the content checks and also insists that the file ends with a complete
 * line.
 */
#include "foundation/files/LogFile.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

// Cuts at each CR LF and keeps empty lines, so "a\r\n\r\n" gives "a" and "". After the last line
// end start equals the text size; a rest without a line end makes the expectation fail.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the file ends inside a line";
  return lines;
}

TEST(LogFile, WritesLinesWithThreadAndTime) {
  const test::TScratchFolder scratch;
  TLogFile log(scratch.Path("server.log"));
  log.Start();  // no file yet: no blank line
  log.Log("first \xE2\x82\xAC");  // the euro sign is one byte in the file
  log.SetIncludeThreadId(true);
  log.LogFormat("port %d of %s", 8691, "server");
  log.SetIncludeThreadId(false);
  log.SetIncludeTime(TLogFileTime::lfTimePrecise);
  log.Log("precise");
  log.SetIncludeTime(TLogFileTime::lfTimeAndDate);
  log.Log("dated");
  // The file has content now, so Start adds the blank line found at index 4. Date and time are
  // still switched on here, yet that line stays empty: it gets no prefix.
  log.Start();
  log.SetIncludeTime(TLogFileTime::lfTimeOff);
  log.Log("second run");
  const std::vector<std::string> lines = Lines(test::ReadFile(log.FileName()));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "first \x80");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("Thread [0-9]+: port 8691 of server"))) << lines[1];
  // The precise form allows an hour of one digit and adds milliseconds; the dated form below has a
  // time of exactly eight characters.
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}: precise"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}: dated"))) << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "second run");

  log.Clear();
  EXPECT_FALSE(std::filesystem::exists(log.FileName()));
}

TEST(LogFile, DisabledOrUnwritableLogsDoNothing) {
  const test::TScratchFolder scratch;
  TLogFile log(scratch.Path("a.log"));
  log.SetEnabled(false);
  log.Log("x");
  EXPECT_FALSE(std::filesystem::exists(log.FileName()));
  // The folders in this path do not exist, so the log cannot create its file.
  TLogFile nowhere(scratch.Path("missing/folder/a.log"));
  nowhere.Log("lost");  // never raises
  TLogFile unnamed("");
  unnamed.Log("lost");
  unnamed.Start();
  unnamed.Clear();
}

// Logs lie under names anybody can foresee: a link planted at one gets no line appended to what it names.
TEST(LogFile, APlantedLinkIsNotWrittenThrough) {
  const test::TScratchFolder scratch;
  const std::string victim = scratch.Write("victim.txt", "keep");
  std::filesystem::create_symlink(victim, scratch.Path("render.log"));
  TLogFile log(scratch.Path("render.log"));
  log.Start();
  log.Log("line");
  EXPECT_EQ(test::ReadFile(victim), "keep");
}

TEST(LogFile, TwoThreadsWriteWholeLines) {
  constexpr int kLinesPerThread = 2000;
  const test::TScratchFolder scratch;
  TLogFile log(scratch.Path("threads.log"));
  const auto writer = [&log](char letter) {
    // 200 letters and a space put the number at index 201, where the check below cuts it out.
    // Lines mixed from both threads would fail the pattern.
    const std::string body(200, letter);
    for (int i = 0; i < kLinesPerThread; ++i) log.Log(body + " " + std::to_string(i));
  };
  std::thread first(writer, 'a');
  std::thread second(writer, 'b');
  first.join();
  second.join();
  std::map<char, int> next;
  for (const std::string& line : Lines(test::ReadFile(log.FileName()))) {
    ASSERT_TRUE(std::regex_match(line, std::regex("(a{200}|b{200}) [0-9]+"))) << line;
    // A new letter starts at 0 in the map, so each thread's numbers must run 0, 1, 2 and so on
    // without a gap.
    EXPECT_EQ(line.substr(201), std::to_string(next[line[0]]++));  // in order per thread, none lost
  }
  EXPECT_EQ(next['a'], kLinesPerThread);
  EXPECT_EQ(next['b'], kLinesPerThread);
}

}  // namespace
}  // namespace zt
