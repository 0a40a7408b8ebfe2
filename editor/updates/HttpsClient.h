#pragma once
// A small HTTPS client over libcurl for the formula library update: GET of a URL as text or into a stream. Only
// HTTPS is spoken, also after redirects; the server's certificate and host name are checked against the system's
// certificate store or a given certificate file. An answer other than 2xx raises EHttpError with its status.
//
// A client belongs to one thread; several clients may work on different threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace zt {

class TStream;

// A failed transfer. StatusCode is the HTTP status of an answer other than 2xx, 0 for a failure without one
// (connection, certificate, refused protocol, an aborted or oversized transfer).
class EHttpError : public std::runtime_error {
 public:
  EHttpError(const std::string& message, int statusCode) : std::runtime_error(message), FStatusCode(statusCode) {}
  int StatusCode() const { return FStatusCode; }

 private:
  int FStatusCode;
};

class THttpsClient {
 public:
  static constexpr const char* kUserAgent = "Mozilla/5.0";
  static constexpr long kConnectTimeoutSeconds = 30;
  // A transfer that stays below kLowSpeedBytes per second for kLowSpeedSeconds is given up.
  static constexpr long kLowSpeedBytes = 1;
  static constexpr long kLowSpeedSeconds = 60;
  static constexpr long kMaxRedirects = 10;

  // CAFile: a file of trusted certificates in PEM form; empty trusts the system's store.
  explicit THttpsClient(std::string caFile = {});
  ~THttpsClient();
  THttpsClient(const THttpsClient&) = delete;
  THttpsClient& operator=(const THttpsClient&) = delete;

  // Called during a transfer with the bytes received so far and the size of the answer (0 while unknown).
  // Returning false aborts the transfer, which then raises EHttpError.
  std::function<bool(std::int64_t received, std::int64_t total)> OnProgress;

  // The body of the answer; more than MaxSize bytes raise EHttpError.
  std::string GetText(const std::string& url, std::int64_t maxSize);
  // Writes the body to Destination and returns its SHA-256 as lower-case hex; more than MaxSize bytes raise
  // EHttpError (an announced size before anything is written).
  std::string GetToStream(const std::string& url, TStream& destination, std::int64_t maxSize);

  // The URL with every character but letters, digits and "-._~" percent-encoded.
  static std::string Escape(const std::string& text);

 private:
  struct TTransfer;
  void Perform(const std::string& url, TTransfer& transfer);

  std::string FCAFile;
  void* FHandle;  // the curl easy handle, reused for the client's transfers
};

}  // namespace zt
