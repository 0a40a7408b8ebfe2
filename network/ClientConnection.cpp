/*
 * Ties the life of one network thread to a server's settings: enabling starts it, disabling or
 * destruction stops it, and a new host, port or password replaces it while enabled. FThread is set
 * by StartThread and cleared by ThreadReleased from inside Stop, so without a thread the getters
 * fall back to neutral values. A setter given the value already held returns before it touches the
 * thread or fires OnChange.
 */
#include "network/ClientConnection.h"

#include <utility>

#include "network/NetworkMessages.h"

namespace zt {

TClientConnection::TClientConnection(std::string host, std::int32_t port, std::string password,
                                     const TNetworkClientTimings& timings)
    : FHost(std::move(host)), FPort(port), FPassword(std::move(password)), FTimings(timings) {
  FCaption = DefaultCaption();
}

TClientConnection::TClientConnection(TStructuredSerializer& serializer, const TNetworkClientTimings& timings,
                                     TNotifyEvent onStatusChange)
    : OnStatusChange(std::move(onStatusChange)), FPort(0), FTimings(timings) {
  Serialize(serializer);
}

TClientConnection::~TClientConnection() { StopThread(); }

void TClientConnection::Edit(const std::string& host, std::int32_t port, const std::string& password) {
  if (host == FHost && port == FPort && password == FPassword) return;
  StopThread();
  // Tested before FHost and FPort change, because DefaultCaption is built from them; a caption
  // that differs from the default survives the edit.
  const bool defaultCaption = FCaption == DefaultCaption();
  FHost = host;
  FPort = port;
  FPassword = password;
  if (defaultCaption) FCaption = DefaultCaption();
  if (FEnabled) StartThread();
  Changed();
}

void TClientConnection::Serialize(TStructuredSerializer& s) {
  FHost = s.SerializeString("Host", FHost);
  FPassword = s.SerializeString("Password", FPassword);
  FPort = s.SerializeInteger("Port", FPort);
  FCaption = s.SerializeString("Caption", FCaption);
  // Comes last because SetEnabled may start the thread at once, with the host, password and port
  // read above.
  SetEnabled(s.SerializeBool("Enabled", FEnabled));
}

void TClientConnection::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  Changed();
}

void TClientConnection::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  if (FEnabled)
    StartThread();
  else
    StopThread();
  Changed();
}

std::string TClientConnection::DefaultCaption() const {
  if (FPort == kNetworkDefaultPort) return FHost;
  return FHost + " : " + std::to_string(FPort);
}

std::string TClientConnection::ErrorMessage() const { return FThread ? FThread->GetErrorMessage() : std::string(); }

double TClientConnection::PixelsPerSec() const { return FThread ? FThread->GetPixelsPerSec() : 0; }

TDateTime TClientConnection::StartTime() const { return FThread ? FThread->GetStartTime() : 0; }

TNetworkConnectionStatus TClientConnection::Status() const {
  return FThread ? FThread->GetStatus() : TNetworkConnectionStatus::nsDisconnected;
}

void TClientConnection::ThreadReleased() { FThread = nullptr; }

void TClientConnection::StatusChanged() {
  if (OnStatusChange) OnStatusChange(this);
}

// Overwrites FThread unconditionally, so no thread may be running here: Edit stops the old one
// first, and SetEnabled calls this only when leaving the disabled state.
void TClientConnection::StartThread() { FThread = CreateCalculateNetworkThread(*this, FHost, FPort, FPassword, FTimings); }

void TClientConnection::StopThread() {
  // The thread calls ThreadReleased from inside Stop.
  if (FThread) FThread->Stop();
}

void TClientConnection::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace zt
