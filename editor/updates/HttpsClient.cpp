/*
 * Fetches a URL over HTTPS with libcurl, either into a string or into a stream with a SHA-256
 * digest of the body. GetText and GetToStream differ only in the sink they put into a TTransfer;
 * Perform does the transfer, and its callbacks feed the sink, enforce the size limit and note the
 * status line. Failures end as exceptions once curl has returned. The handle is reused by
 * successive calls, so a client can run only one transfer at a time.
 */
#include "editor/updates/HttpsClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdio>
#include <mutex>

#include "foundation/streams/Stream.h"

namespace zt {
namespace {

constexpr const char* kOnlyHttps = "https";
// Redirects are followed, so a 3xx code that remains as the last answer is an error too.
constexpr int kFirstStatusBeyondSuccess = 300;

CURL* Curl(void* handle) { return static_cast<CURL*>(handle); }

// The library's global set-up is done once, before the first handle, whichever thread comes first.
void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Two lower-case digits per byte, so 0x0a gives "0a"; TFormulaDownloadSource holds its checksum in
// the same form.
std::string Hex(const unsigned char* bytes, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

std::string TooLarge(std::int64_t maxSize) {
  return "The file is larger than " + std::to_string(maxSize) + " bytes";
}

}  // namespace

// What one transfer collects: the status line of the last answer, the body's destination and its digest.
struct THttpsClient::TTransfer {
  std::function<void(const char* data, std::size_t size)> Sink;
  std::int64_t MaxSize = 0;
  // Counts only bytes that the sink has accepted.
  std::int64_t Received = 0;
  std::string StatusLine;
  long StatusCode = 0;
  bool Oversized = false;
};

THttpsClient::THttpsClient(std::string caFile) : FCAFile(std::move(caFile)) {
  InitializeCurl();
  FHandle = curl_easy_init();
  if (FHandle == nullptr) throw EHttpError("The network library could not be initialised", 0);
}

THttpsClient::~THttpsClient() { curl_easy_cleanup(Curl(FHandle)); }

std::string THttpsClient::Escape(const std::string& text) {
  InitializeCurl();
  // "a b" becomes "a%20b". For length 0 curl measures the text itself, so an empty text stays
  // empty.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw EHttpError("The network library is out of memory", 0);
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

std::string THttpsClient::GetText(const std::string& url, std::int64_t maxSize) {
  std::string text;
  TTransfer transfer;
  transfer.MaxSize = maxSize;
  transfer.Sink = [&text](const char* data, std::size_t size) { text.append(data, size); };
  Perform(url, transfer);
  return text;
}

// Bytes go to the destination as they arrive, so after an exception it may hold part of the body.
// The digest is only returned; comparing it is left to the caller.
std::string THttpsClient::GetToStream(const std::string& url, TStream& destination, std::int64_t maxSize) {
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    throw EHttpError("The checksum could not be computed", 0);
  TTransfer transfer;
  transfer.MaxSize = maxSize;
  transfer.Sink = [&](const char* data, std::size_t size) {
    destination.WriteBuffer(data, static_cast<std::int64_t>(size));
    EVP_DigestUpdate(digest.get(), data, size);
  };
  Perform(url, transfer);
  // The buffer fits any digest; SHA-256 fills 32 bytes, which gives 64 hex digits.
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(digest.get(), value, &length);
  return Hex(value, length);
}

void THttpsClient::Perform(const std::string& url, TTransfer& transfer) {
  CURL* curl = Curl(FHandle);
  // Drops the options of the previous call but keeps open connections, so a second request to the
  // same server can use one again.
  curl_easy_reset(curl);
  char errorText[CURL_ERROR_SIZE] = {};
  // An exception must not pass through curl's C code, so the write callback parks it here and it
  // is raised again after the transfer.
  std::exception_ptr sinkError;
  struct TContext {
    THttpsClient* Client;
    TTransfer* Transfer;
    std::exception_ptr* SinkError;
    CURL* Curl;
  } context{this, &transfer, &sinkError, curl};

  // Every answer, redirects included, starts with its status line; the last one is the one that counts.
  const auto header = +[](char* data, std::size_t, std::size_t count, void* user) -> std::size_t {
    auto& t = *static_cast<TContext*>(user)->Transfer;
    const std::string line(data, count);
    if (line.rfind("HTTP/", 0) == 0) {
      // "HTTP/1.1 404 Not Found" followed by CR LF is stored without the line end; the number
      // after the first blank gives 404.
      t.StatusLine = line.substr(0, line.find_last_not_of("\r\n") + 1);
      const std::size_t blank = line.find(' ');
      t.StatusCode = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    }
    return count;
  };
  const auto write = +[](char* data, std::size_t, std::size_t count, void* user) -> std::size_t {
    auto& c = *static_cast<TContext*>(user);
    auto& t = *c.Transfer;
    // The body of an error answer is not wanted.
    if (t.StatusCode >= kFirstStatusBeyondSuccess) return 0;
    // Tested before the sink is called, so it never gets more than MaxSize bytes. With a limit of
    // 1000, 900 received and 200 arriving, the sum 1100 stops the transfer and none of the 200 are
    // written.
    if (t.Received + static_cast<std::int64_t>(count) > t.MaxSize) {
      t.Oversized = true;
      return 0;
    }
    try {
      t.Sink(data, count);
    } catch (...) {
      *c.SinkError = std::current_exception();
      return 0;
    }
    t.Received += static_cast<std::int64_t>(count);
    return count;
  };
  const auto progress = +[](void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) -> int {
    const auto& c = *static_cast<TContext*>(user);
    if (!c.Client->OnProgress) return 0;
    // A false from OnProgress becomes 1, which makes curl abort; Perform then raises EHttpError.
    // The total is 0 while the size is unknown.
    return c.Client->OnProgress(static_cast<std::int64_t>(received), static_cast<std::int64_t>(total)) ? 0 : 1;
  };

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kOnlyHttps);
  // Set separately for redirects, so that none can lead to plain HTTP.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kOnlyHttps);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!FCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, FCAFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // Time-outs must not raise signals in a program with threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Only a stalled transfer is ended; there is no limit on the total time, so a slow but steady
  // download can finish.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  // Refuses an announced size before the body is read; the count in the write callback covers
  // answers that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.MaxSize));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode result = curl_easy_perform(curl);
  // errorText ends with this call while the handle lives on, so the handle must not keep pointing
  // to it.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  // The sink's error comes first, because curl knows it only as a failed write.
  if (sinkError) std::rethrow_exception(sinkError);
  if (transfer.Oversized || result == CURLE_FILESIZE_EXCEEDED) throw EHttpError(TooLarge(transfer.MaxSize), 0);
  const bool errorAnswer = transfer.StatusCode >= kFirstStatusBeyondSuccess;
  // The write that refused the body of an error answer is no failure of its own; anything else (a redirect
  // that may not be followed, among others) is told in the library's words.
  if (result != CURLE_OK && !(errorAnswer && result == CURLE_WRITE_ERROR))
    throw EHttpError(errorText[0] != '\0' ? errorText : curl_easy_strerror(result), 0);
  if (errorAnswer) throw EHttpError(transfer.StatusLine, static_cast<int>(transfer.StatusCode));
}

}  // namespace zt
