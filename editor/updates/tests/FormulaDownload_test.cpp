/*
 * Checks how a URL and checksum are picked from the text of the index, then runs real download
 * threads against a local HTTPS server. The thread tests serve an index and files, start a thread,
 * poll its status and progress, and call Terminate, after which the thread deletes itself. A
 * promise fulfilled in the destructor of the test's thread class lets them wait for that end.
 * Nothing may be read from a thread once Terminate has been called.
 */
#include "editor/updates/FormulaDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "editor/updates/HttpsClient.h"
#include "editor/updates/tests/UpdatesTestTools.h"
#include "foundation/settings/Configuration.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

using enum TDownloadFormulasMode;
using enum TDownloadFormulasStatus;

// Blank lines, surrounding blanks and both line ends; the fifth line and later are not URLs.
constexpr const char* kIndex =
    "\r\n  https://server/full.zip  \r\n\r\n\thttps://server/monthly.zip\n   \n"
    "https://server/weekly.zip\r\nhttps://server/files/%s?again=%S\r\nhttps://server/more.zip\r\n";

// The lines are counted without the blank ones, so the second URL belongs to dmMonthly although it
// is the fourth line of the text.
TEST(FormulaDownload, PicksTheUrlOfEachModeFromTheIndex) {
  EXPECT_EQ(SelectFormulaSource(kIndex, dmFull, "").Url, "https://server/full.zip");
  EXPECT_EQ(SelectFormulaSource(kIndex, dmMonthly, "").Url, "https://server/monthly.zip");
  EXPECT_EQ(SelectFormulaSource(kIndex, dmWeekly, "").Url, "https://server/weekly.zip");
  // Both %s and %S are replaced, each time with the escaped name: the blank becomes %20 and the
  // plus sign %2B.
  EXPECT_EQ(SelectFormulaSource(kIndex, dmSingleFile, "my spiral+1.zfm").Url,
            "https://server/files/my%20spiral%2B1.zfm?again=my%20spiral%2B1.zfm");
  EXPECT_EQ(SelectFormulaSource(kIndex, dmFull, "").Sha256, "");
  try {
    // Five lines, but two are blank, which leaves three URLs. The index is refused as a whole,
    // even though the line that dmFull needs is there.
    SelectFormulaSource("https://a\n\nhttps://b\nhttps://c\n  \n", dmFull, "");
    ADD_FAILURE() << "three lines were enough";
  } catch (const EDownloadFormulasError& error) {
    EXPECT_STREQ(error.what(), "Formula database URL not found");
  }
}

TEST(FormulaDownload, ChecksumLinesAfterTheFourNameTheirUrl) {
  // The index already ends with a fifth URL that is no checksum line, and it must not disturb the
  // ones added here. The keyword is matched in either case, and "00AAbb" comes back in lower case
  // as "00aabb".
  const std::string index = std::string(kIndex) +
                            "SHA256 00AAbb https://server/weekly.zip\n"
                            "sha256 11cc https://server/files/a.zfm?again=a.zfm\n"
                            "SHA256 22dd\nSHA1 33ee https://server/full.zip\n";
  EXPECT_EQ(SelectFormulaSource(index, dmWeekly, "").Sha256, "00aabb");
  // The checksum line names the finished URL, with a.zfm already in place of both placeholders,
  // not the pattern of the fourth line.
  EXPECT_EQ(SelectFormulaSource(index, dmSingleFile, "a.zfm").Sha256, "11cc");
  // The line "SHA256 22dd" has no URL and the SHA1 line has another keyword, so neither gives a
  // checksum, and the result stays empty rather than being an error.
  EXPECT_EQ(SelectFormulaSource(index, dmFull, "").Sha256, "");
  EXPECT_EQ(SelectFormulaSource(index, dmMonthly, "").Sha256, "");
}

TEST(FormulaDownload, OnlyPlainNamesOfFormulaKindsAreTaken) {
  // Case does not matter in the extension, and blanks inside the name are allowed.
  for (const char* name : {"a.zfm", "B.ZCL", "c.zxf", "d.zlb", "old.frm", "with blank.zfm"})
    EXPECT_TRUE(IsFormulaFileName(name)) << name;
  // Separators, drive prefixes and control characters are refused even when the extension is
  // right, and only the last extension counts, so "a.zfm.exe" fails.
  for (const char* name : {"", ".", "..", "../a.zfm", "sub/a.zfm", "sub\\a.zfm", "c:a.zfm", "a.txt", "Ratings.txt",
                           "a.zpr", "a.zfm.exe", "noextension", "a.zfm\n", "tab\t.zfm"})
    EXPECT_FALSE(IsFormulaFileName(name)) << name;
  // SelectFormulaSource throws for such names itself, so a caller that skipped the check still
  // gets no URL for them.
  for (const char* name : {"../a.zfm", "a.exe"})
    EXPECT_THROW(SelectFormulaSource(kIndex, dmSingleFile, name), EDownloadFormulasError) << name;
}

TEST(FormulaDownload, TheIndexLiesOnTheServerUnderTheMajorVersion) {
  EXPECT_EQ(FormulaIndexUrl("localhost:8443"), "https://localhost:8443/formuladb-v6.txt");
  // Without settings the built-in server is asked and the system's certificates are trusted.
  const TFormulaLibraryServer server = ConfiguredFormulaLibraryServer();
  EXPECT_EQ(server.Host, kDefaultFormulaLibraryServer);
  EXPECT_EQ(server.CAFile, "");
}

// What a download thread ended with.
struct TDownloadResult {
  TDownloadFormulasStatus Status;
  // Empty after a success and after dsFileNotFound; otherwise the error, a line break and the URL
  // or file it concerns.
  std::string Message;
  std::vector<double> Progress;  // as the dialog's timer saw it
};

// A download thread whose end the test can see.
class TWatchedDownload : public TDownloadFormulasThread {
 public:
  TWatchedDownload(std::promise<void>& freed, std::string fileName, TDownloadFormulasMode mode,
                   std::string singleFileName, TFormulaLibraryServer server)
      : TDownloadFormulasThread(std::move(fileName), mode, std::move(singleFileName), std::move(server)),
        FFreed(freed) {}
  // Runs before the destructor of the base class, so the future becomes ready as the object starts
  // to go. The promise is held by reference and has to outlive the thread.
  ~TWatchedDownload() override { FFreed.set_value(); }

  // The caller does not own the returned object. FreeOnTerminate is set before anything else
  // happens to the thread, so it deletes itself even if it is terminated without ever being
  // started.
  static TWatchedDownload* Create(std::promise<void>& freed, std::string fileName, TDownloadFormulasMode mode,
                                  std::string singleFileName, TFormulaLibraryServer server) {
    auto* thread = new TWatchedDownload(freed, std::move(fileName), mode, std::move(singleFileName), std::move(server));
    thread->SetFreeOnTerminate(true);
    thread->AfterConstruction();
    return thread;
  }

 private:
  std::promise<void>& FFreed;
};

// Upper limit for each wait, so that a hanging thread gives a failed expectation instead of a test
// run that never ends.
constexpr auto kPatience = std::chrono::seconds(30);

class FormulaDownloadThreads : public ::testing::Test {
 protected:
  // Pairs the host with the server's own CA file; without that file its certificate does not
  // verify.
  TFormulaLibraryServer Trusted() const { return {FServer.Host(), FServer.CAFile()}; }
  // The same path for each download of a test, so a later one has to replace the earlier content
  // completely.
  std::string Downloaded() const { return FScratch.Path("Ztdb.tmp"); }

  // Runs a download as the dialog does: start, watch the status until it is final, read it, terminate; and
  // checks that the thread then frees itself.
  TDownloadResult Download(TDownloadFormulasMode mode, const std::string& singleFileName = {},
                           const TFormulaLibraryServer* server = nullptr, const std::string& fileName = {}) {
    // A null server stands for Trusted() and an empty file name for Downloaded().
    std::promise<void> freed;
    TDownloadFormulasThread* thread = TWatchedDownload::Create(
        freed, fileName.empty() ? Downloaded() : fileName, mode, singleFileName, server ? *server : Trusted());
    EXPECT_EQ(thread->Elapsed(), 0);
    thread->Start();
    TDownloadResult result{};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // On a timeout the loop is left with a status that is not final, and the caller's check of the
    // status then fails.
    for (result.Status = thread->Status(); result.Status == dsConnecting || result.Status == dsDownloading;
         result.Status = thread->Status()) {
      result.Progress.push_back(thread->Progress());
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The thread outlives its final status and stays until Terminate, which is why the message and
    // the last progress are read before that call.
    result.Message = thread->StatusMessage();
    // Taken after the loop, so there is at least one sample even when the download ended before
    // the first poll.
    result.Progress.push_back(thread->Progress());
    EXPECT_GE(thread->Elapsed(), 0);
    thread->Terminate();
    EXPECT_EQ(freed.get_future().wait_for(kPatience), std::future_status::ready);
    return result;
  }

  test::TScratchFolder FScratch;
  // Declared after FScratch because its folder lies in there; it is therefore also destroyed
  // first.
  test::TTestHttpsServer FServer{FScratch.Path("server")};
};

TEST_F(FormulaDownloadThreads, FetchesTheArchiveOfEachModeWithRisingProgress) {
  const std::string index = "\r\n  " + FServer.Url("/full.zip") + "  \r\n\r\n\t" + FServer.Url("/monthly.zip") +
                            "\n   \n" + FServer.Url("/weekly.zip") + "\r\n" + FServer.Url("/files/%S") + "\r\n";
  FServer.Serve("formuladb-v6.txt", index);
  std::string big;
  // Running numbers ("0,7919,15838,") make a lost or repeated block visible. The products pass two
  // billion before the text reaches three million bytes, hence the 64-bit counter.
  for (std::int64_t i = 0; big.size() < 3000000; ++i) big += std::to_string(i * 7919) + ",";
  FServer.Serve("full.zip", big);
  FServer.Serve("monthly.zip", "monthly archive");
  FServer.Serve("weekly.zip", "weekly archive");
  FServer.Serve("files/my spiral.zfm", "a single file");

  const TDownloadResult full = Download(dmFull);
  EXPECT_EQ(full.Status, dsSuccess) << full.Message;
  EXPECT_EQ(full.Message, "");
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(test::ReadFile(Downloaded()) == big);
  // Equal neighbours are allowed: the timer may see the same progress twice.
  EXPECT_TRUE(std::is_sorted(full.Progress.begin(), full.Progress.end()));
  EXPECT_EQ(full.Progress.back(), 1.0);
  EXPECT_EQ(full.Progress.front(), 0.0);

  const struct {
    TDownloadFormulasMode mode;
    std::string singleFileName;
    std::string content;
  } cases[] = {{dmMonthly, "", "monthly archive"}, {dmWeekly, "", "weekly archive"},
               {dmSingleFile, "my spiral.zfm", "a single file"}};
  for (const auto& [mode, name, content] : cases) {
    const TDownloadResult result = Download(mode, name);
    EXPECT_EQ(result.Status, dsSuccess) << result.Message;
    EXPECT_EQ(test::ReadFile(Downloaded()), content);
  }
  const std::string requests = FServer.RequestLog();
  EXPECT_NE(requests.find("/formuladb-v6.txt Mozilla/5.0\n"), std::string::npos) << requests;
  // The name travels escaped in the request, while the server finds the file under its plain name
  // with the blank.
  EXPECT_NE(requests.find("/files/my%20spiral.zfm Mozilla/5.0\n"), std::string::npos) << requests;
}

TEST_F(FormulaDownloadThreads, FollowsRedirectsToHttpsAndChecksTheChecksum) {
  const std::string archive = "the full archive";
  // SHA-256 of the archive, as sha256sum prints it.
  const std::string checksum = test::RunCommand("printf %s " + test::Quoted(archive) + " | sha256sum").substr(0, 64);
  // The target is escaped to fit into the path of the redirecting URL.
  const std::string redirect = FServer.Url("/redirect/" + THttpsClient::Escape(FServer.Url("/full.zip")));
  FServer.Serve("full.zip", archive);
  // The three "x" lines only fill up the required four. The checksum is tied to the URL as the
  // index gives it, not to the address the redirect leads to.
  FServer.Serve("formuladb-v6.txt", redirect + "\nx\nx\nx\nSHA256 " + checksum + " " + redirect + "\n");
  TDownloadResult result = Download(dmFull);
  EXPECT_EQ(result.Status, dsSuccess) << result.Message;
  EXPECT_EQ(test::ReadFile(Downloaded()), archive);

  // The index and its checksum stay as they were, so only the changed content can cause the error.
  FServer.Serve("full.zip", archive + " changed on the way");
  result = Download(dmFull);
  EXPECT_EQ(result.Status, dsError);
  EXPECT_EQ(result.Message, "The downloaded file does not match the checksum of the formula library\n" + redirect);
}

TEST_F(FormulaDownloadThreads, FailuresGiveTheMessageAndWhatItConcerns) {
  const std::string indexUrl = FormulaIndexUrl(FServer.Host());
  const std::string httpUrl = "http://" + FServer.Host() + "/full.zip";
  const std::string toHttp = FServer.Url("/redirect/" + THttpsClient::Escape(httpUrl));
  // The same HTTP status means different things by mode: 404 for the full archive is an error with
  // a message, while 404 or 410 for a single file is dsFileNotFound without one. A 500 is an error
  // in both. The last two cases show that plain http is refused both as a direct URL and as the
  // target of a redirect, where the message names the URL from the index.
  const struct {
    std::string index;
    TDownloadFormulasMode mode;
    TDownloadFormulasStatus status;
    std::string message;  // the first line
    std::string concerns;
  } cases[] = {
      {"https://a\nhttps://b\n\nhttps://c\n", dmFull, dsError, "Formula database URL not found", indexUrl},
      {FServer.Url("/status/500") + "\nx\nx\nx\n", dmFull, dsError, "HTTP/1.0 500 Internal Server Error",
       FServer.Url("/status/500")},
      {FServer.Url("/status/404") + "\nx\nx\nx\n", dmFull, dsError, "HTTP/1.0 404 Not Found",
       FServer.Url("/status/404")},
      {"x\nx\nx\n" + FServer.Url("/status/410/%s") + "\n", dmSingleFile, dsFileNotFound, "", ""},
      {"x\nx\nx\n" + FServer.Url("/files/%s") + "\n", dmSingleFile, dsFileNotFound, "", ""},
      {"x\nx\nx\n" + FServer.Url("/status/500/%s") + "\n", dmSingleFile, dsError,
       "HTTP/1.0 500 Internal Server Error", FServer.Url("/status/500/a.zfm")},
      {httpUrl + "\nx\nx\nx\n", dmFull, dsError, "Protocol \"http\" not supported or disabled in libcurl", httpUrl},
      {toHttp + "\nx\nx\nx\n", dmFull, dsError, "Protocol \"http\" not supported or disabled in libcurl", toHttp},
  };
  for (const auto& [index, mode, status, message, concerns] : cases) {
    FServer.Serve("formuladb-v6.txt", index);
    const TDownloadResult result = Download(mode, mode == dmSingleFile ? "a.zfm" : "");
    EXPECT_EQ(result.Status, status) << index;
    EXPECT_EQ(result.Message, message.empty() ? "" : message + "\n" + concerns) << index;
  }
}

TEST_F(FormulaDownloadThreads, UntrustedServersAndUnwritableFilesAreErrors) {
  FServer.Serve("formuladb-v6.txt", FServer.Url("/full.zip") + "\nx\nx\nx\n");
  FServer.Serve("full.zip", "archive");
  // With an empty CA file the system's certificates decide, and the test server's is not among
  // them.
  const TFormulaLibraryServer systemStore{FServer.Host(), ""};
  TDownloadResult result = Download(dmFull, "", &systemStore);
  EXPECT_EQ(result.Status, dsError);
  // The wording of the first line is left open and only the second is compared exactly. It names
  // the index because that is the first request. Without a line break substr would throw and fail
  // the test.
  EXPECT_EQ(result.Message.substr(result.Message.find('\n')), "\n" + FormulaIndexUrl(FServer.Host()));
  EXPECT_NE(result.Message.find("certificate"), std::string::npos) << result.Message;

  // The folder "missing" does not exist, so the file cannot be created; the message then names the
  // path instead of a URL.
  const std::string unwritable = FScratch.Path("missing/Ztdb.tmp");
  result = Download(dmFull, "", nullptr, unwritable);
  EXPECT_EQ(result.Status, dsError);
  EXPECT_EQ(result.Message.substr(result.Message.find('\n')), "\n" + unwritable);
}

TEST_F(FormulaDownloadThreads, ATerminatedSlowDownloadEndsAndFreesItself) {
  FServer.Serve("formuladb-v6.txt", FServer.Url("/slow/100000") + "\nx\nx\nx\n");
  std::promise<void> freed;
  TDownloadFormulasThread* thread = TWatchedDownload::Create(freed, Downloaded(), dmFull, "", Trusted());
  thread->Start();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Waits for the first bytes, so that Terminate meets a transfer that is under way and not one
  // still connecting.
  while (thread->Progress() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread->Status(), dsDownloading);
  EXPECT_GT(thread->Progress(), 0);
  EXPECT_LT(thread->Progress(), 1);
  thread->Terminate();
  EXPECT_EQ(freed.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST_F(FormulaDownloadThreads, AThreadTerminatedBeforeItStartsEndsWithoutDownloading) {
  std::promise<void> freed;
  TDownloadFormulasThread* thread = TWatchedDownload::Create(freed, Downloaded(), dmFull, "", Trusted());
  thread->Terminate();
  EXPECT_EQ(freed.get_future().wait_for(kPatience), std::future_status::ready);
  // An empty log shows that not even the index was requested.
  EXPECT_EQ(FServer.RequestLog(), "");
}

TEST_F(FormulaDownloadThreads, AnAnnouncedOversizedFileIsRefusedBeforeAnythingIsWritten) {
  FServer.Serve("big.zip", std::string(5000, 'b'));
  THttpsClient client(FServer.CAFile());
  TMemoryStream destination;
  try {
    // One byte below the size of the file. The empty destination afterwards shows that the refusal
    // came before the first write.
    client.GetToStream(FServer.Url("/big.zip"), destination, 4999);
    ADD_FAILURE() << "downloaded";
  } catch (const EHttpError& error) {
    EXPECT_STREQ(error.what(), "The file is larger than 4999 bytes");
  }
  EXPECT_EQ(destination.Size(), 0);
  // The limit is inclusive: 5000 bytes pass a limit of 5000.
  EXPECT_EQ(client.GetText(FServer.Url("/big.zip"), 5000), std::string(5000, 'b'));
}

}  // namespace
}  // namespace zt
