/*
 * Serves the clients of network rendering: Execute reads messages in a loop, Dispatch picks a
 * handler by message kind and login state, and the handler answers on the same connection. After
 * the login, a strip's parameters must be loaded before its calculation can be started. FEngines
 * holds the strips in order of arrival; one calculates, and those started meanwhile wait in
 * FWaitingEngines until EngineFinished starts the next. The connection's lock guards both lists
 * and the status, which the client's thread shares with the calculation threads. TServerManager
 * owns the connections, sorted by caption, and forwards their events.
 */
#include "network/ServerConnection.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "foundation/streams/Checksum.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/NetworkAddress.h"
#include "foundation/ProgramVersion.h"
#include "foundation/settings/ServerConfiguration.h"
#include "foundation/streams/Stream.h"
#include "foundation/streams/ZlibStream.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// The longest parameter text a client may send: a layer with a thousand transformations and its entries takes a
// small part of it.
constexpr std::int32_t kMaxParametersLength = 64 * 1024 * 1024;
// Strips one connection may hold at once (a client has at most two on a server).
constexpr std::size_t kMaxEnginesPerConnection = 16;
// How often a login's wait looks whether the server is ending.
constexpr std::chrono::milliseconds kWaitStep{50};

// The bytes held by the parameter caches of all connections together. It is atomic because
// connections on different threads change it; each cache adds its growth and subtracts what it
// still holds when destroyed.
std::atomic<std::int64_t> gParameterCacheTotal{0};

// A read-only stream over bytes that stay the caller's.
class TByteStream : public TStream {
 public:
  TByteStream(const std::uint8_t* data, std::int64_t size) : FData(data), FSize(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    // Limits the count to what is left: with 10 bytes, position 8 and a count of 5, 2 bytes are
    // read. At the end, or for a negative count, the result is 0.
    const std::int64_t n = std::clamp<std::int64_t>(FSize - FPosition, 0, std::max<std::int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, FData + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { throw EWriteError("Stream write error"); }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    // The target is clamped to the data: with 10 bytes, -4 from the end gives 6, and +5 from the
    // end stays at 10. FPosition therefore never leaves 0..FSize, which Read relies on for its
    // pointer arithmetic.
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soEnd ? FSize : FPosition;
    FPosition = std::clamp<std::int64_t>(base + offset, 0, FSize);
    return FPosition;
  }

 private:
  const std::uint8_t* FData;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

bool IsLocalPeer(std::uint32_t address) {
  // A local socket pair has no address; everything else of this computer is 127.x.x.x.
  return address == 0 || TNetworkAddress(address).GetByte(0) == 127;
}

// Returns a copy made under the configuration's lock, so the caller can hash the password without
// holding that lock.
std::string ConfigurationPassword(TServerConfiguration& configuration) {
  const TLockGuard<TServerConfiguration> lock(configuration);
  return configuration.Password();
}

}  // namespace

// Keeps a logged message on one line: a line feed in it becomes the four characters \x0a. Bytes
// from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string EscapeControlCharacters(const std::string& text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative without this cast and would be
    // taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      result += c;
      continue;
    }
    result += "\\x";
    result += kHexDigits[byte >> 4];
    result += kHexDigits[byte & 0xF];
  }
  return result;
}

// The status value is the index into the table, so the texts must stand in the order of the
// enumeration, and a new status needs a text here.
std::string ServerConnectionStatusText(TServerConnectionStatus status) {
  static constexpr const char* kTexts[] = {"Not connected", "Authenticating", "Connected", "Calculating"};
  return kTexts[static_cast<std::size_t>(status)];
}

// True when a required, non-empty password is set, or when an enabled filter has at least one
// range that reaches beyond 127.x.x.x. It takes the configuration's lock itself.
bool ServerServesOtherComputers(TServerConfiguration& configuration) {
  const TLockGuard<TServerConfiguration> lock(configuration);
  if (configuration.PasswordRequired() && !configuration.Password().empty()) return true;
  if (!configuration.FilterEnabled()) return false;
  const TNetworkAddressFilterList& filters = configuration.Filters();
  for (int i = 0; i < filters.Count(); ++i) {
    const TNetworkAddressFilter& filter = filters.GetFilter(i);
    bool acceptsSome = true;
    for (int octet = 0; octet < 4; ++octet)
      acceptsSome = acceptsSome && filter.AddressFrom().GetByte(octet) <= filter.AddressTo().GetByte(octet);
    if (acceptsSome && (filter.AddressFrom().GetByte(0) != 127 || filter.AddressTo().GetByte(0) != 127)) return true;
  }
  return false;
}

// ---- TLoginThrottle ----

void TLoginThrottle::SetDelays(std::chrono::milliseconds firstDelay, std::chrono::milliseconds maxDelay) {
  // Delays already recorded for an address stay as they are; the new maximum applies to them at
  // their next failure.
  const std::lock_guard lock(FSection);
  FFirstDelay = firstDelay;
  FMaxDelay = maxDelay;
}

// Only reports the delay, 0 for an address without a recorded failure; the waiting is done in
// HandleAuthenticate.
std::chrono::milliseconds TLoginThrottle::Delay(std::uint32_t address) {
  const std::lock_guard lock(FSection);
  const auto found = FDelays.find(address);
  return found == FDelays.end() ? std::chrono::milliseconds{0} : found->second;
}

void TLoginThrottle::Failed(std::uint32_t address) {
  const std::lock_guard lock(FSection);
  const auto found = FDelays.find(address);
  if (found == FDelays.end()) {
    // Beyond the bound an arbitrary address is forgotten: the map stays small whoever knocks.
    if (FDelays.size() >= kMaxAddresses) FDelays.erase(FDelays.begin());
    FDelays.emplace(address, FFirstDelay);
    return;
  }
  // Doubles up to the maximum: with a first delay of 1 s and a maximum of 5 s, successive failures
  // give 1, 2, 4, 5 and 5 s.
  found->second = std::min(found->second * 2, FMaxDelay);
}

// Forgets the address, so that its next failure starts again at the first delay.
void TLoginThrottle::Succeeded(std::uint32_t address) {
  const std::lock_guard lock(FSection);
  FDelays.erase(address);
}

// ---- TConnectionParameterCache ----

TConnectionParameterCache::~TConnectionParameterCache() { gParameterCacheTotal -= FCache.Size(); }

void TConnectionParameterCache::Add(std::uint32_t checksum, std::string parameters) {
  const auto length = static_cast<std::int64_t>(parameters.size());
  // When all connections together hold too much, the text is used but not kept: the client sends it again.
  if (gParameterCacheTotal.load() + length > kMaxTotalSize) return;
  // The total moves by the measured change of the cache's size, not by the text's length, so it
  // stays right even if adding replaces or drops entries.
  const std::int64_t before = FCache.Size();
  FCache.Add(checksum, std::move(parameters));
  gParameterCacheTotal += FCache.Size() - before;
}

std::int64_t TConnectionParameterCache::TotalSize() { return gParameterCacheTotal.load(); }

// ---- TServerConnection ----

TServerConnection::TServerConnection(std::unique_ptr<platform::TSocketConnection> connection, std::string caption,
                                     TServerContext& context)
    : FCaption(std::move(caption)),
      FContext(context),
      FSocket(std::move(connection)),
      FConnection(std::make_unique<TNetworkConnection>(*FSocket)),
      FStartTime(Now()) {}

// The order matters: FClosing first, so that an ending strip starts no waiting one, then the
// threads are stopped, and only then are the engines released.
TServerConnection::~TServerConnection() {
  LogEvent("Disconnected");
  std::vector<TEnginePtr> engines;
  {
    const TLockGuard<TServerConnection> lock(*this);
    FClosing = true;
    FWaitingEngines.clear();
    engines = FEngines;
  }
  // Outside the lock: an ending calculation thread takes it in EngineFinished.
  for (const TEnginePtr& engine : engines) engine->Stop();
  engines.clear();
  const TLockGuard<TServerConnection> lock(*this);
  // Engines give their layers back to FLayers when they are destroyed, so they must go here, while
  // the connection's members still exist.
  FEngines.clear();
}

void TServerConnection::Shutdown() { FSocket->Shutdown(); }

TServerConnectionStatus TServerConnection::Status() {
  const TLockGuard<TServerConnection> lock(*this);
  return FStatus;
}

// The speed of the oldest strip held, or 0 when there is none.
double TServerConnection::PixelsPerSec() {
  const TLockGuard<TServerConnection> lock(*this);
  return FEngines.empty() ? 0 : FEngines.front()->GetPixelsPerSec();
}

// The change is determined under the lock, but OnChange is called after its release, so the
// handler does not run with this function's lock held.
void TServerConnection::SetStatus(TServerConnectionStatus value) {
  bool changed = false;
  {
    const TLockGuard<TServerConnection> lock(*this);
    changed = FStatus != value;
    FStatus = value;
  }
  if (changed && OnChange) OnChange(this);
}

void TServerConnection::LogEvent(const std::string& msg) {
  if (OnLog) OnLog(this, DateTimeToText(Now()) + " - " + EscapeControlCharacters(FCaption + ": " + msg) + ".");
}

// Takes the error texts of the engines, from the calculation thread too. Unlike LogEvent it adds
// no time, caption or full stop.
void TServerConnection::Log(const std::string& msg) {
  if (OnLog) OnLog(this, EscapeControlCharacters(msg));
}

// Returns a counted reference, so the engine stays alive for the caller even if it leaves the
// lists once the lock is released.
TServerConnection::TEnginePtr TServerConnection::FirstEngine() {
  const TLockGuard<TServerConnection> lock(*this);
  return FEngines.empty() ? TEnginePtr() : FEngines.front();
}

void TServerConnection::Execute() {
  try {
    for (;;) {
      // Read anew for each message, because the previous one may have completed the login and with
      // it lifted the size limit.
      const TServerConnectionStatus status = Status();
      const bool loggedIn =
          status == TServerConnectionStatus::ssConnected || status == TServerConnectionStatus::ssCalculating;
      // Before the login nothing longer than a CONN or AUTH is read.
      const TNetworkMessage message = FConnection->ReceiveMessage(
          FContext.SilenceTimeout, loggedIn ? TNetworkConnection::kNoSizeLimit : kNetworkConnectSize);
      Dispatch(message);
    }
  } catch (const platform::EConnectionClosed&) {
    FSocket->Shutdown();
  } catch (const platform::ESocketException&) {
    // The connection failed: the client is gone.
  }
}

// CONN, AUTH and keep-alive are accepted before the login, and the handlers of the first two check
// the status themselves. Other kinds need a login; an unknown kind is answered with a protocol
// error and the loop goes on.
void TServerConnection::Dispatch(const TNetworkMessage& message) {
  const TServerConnectionStatus status = Status();
  const bool loggedIn =
      status == TServerConnectionStatus::ssConnected || status == TServerConnectionStatus::ssCalculating;
  if (message.Is(TNetworkMessageKind::nmConnect)) {
    HandleConnect(message);
  } else if (message.Is(TNetworkMessageKind::nmAuthenticate)) {
    HandleAuthenticate(message);
  } else if (message.Is(TNetworkMessageKind::nmKeepAlive)) {
    // A client keeps its connection alive only after a minute without strips: the layers it left wait no longer.
    FLayers.ReleaseLayers();
    FConnection->SendOK();
  } else if (!loggedIn) {
    FConnection->SendError(neProtocol);
  } else if (message.Is(TNetworkMessageKind::nmParameters)) {
    HandleParameters(message);
  } else if (message.Is(TNetworkMessageKind::nmCalculate)) {
    HandleCalculate(message);
  } else if (message.Is(TNetworkMessageKind::nmRequestStatus)) {
    HandleRequestStatus(message);
  } else if (message.Is(TNetworkMessageKind::nmStop)) {
    HandleStop();
  } else {
    FConnection->SendError(neProtocol);
  }
}

// Checks in turn the state and size, the client's identifier and versions, its address and finally
// whether a password is needed. A refusal leaves the status at not connected and does not shut the
// socket here.
void TServerConnection::HandleConnect(const TNetworkMessage& message) {
  if (Status() != TServerConnectionStatus::ssNotConnected || message.Size() < kNetworkConnectSize) {
    FConnection->SendError(neProtocol);
    return;
  }
  const std::string_view identifier(reinterpret_cast<const char*>(message.Bytes()) + kNetworkHeaderSize,
                                    kNetworkClientIdentifier.size());
  // The client's major version may be lower than or equal to the server's: a server of major
  // version 5 takes clients of 4 and 5, but not 6. The protocol version must match exactly.
  if (identifier != kNetworkClientIdentifier || message.Int32At(16) > ProgramInformation().Version().Major() ||
      message.Int32At(20) != kNetworkProtocolVersion) {
    FConnection->SendError(neVersion);
    LogEvent("Client version not supported");
    return;
  }
  const std::uint32_t peer = FSocket->PeerAddress();
  // Until a password or a filter says who may come, only this computer may.
  const bool servesOthers = ServerServesOtherComputers(FContext.Configuration);
  // ServerServesOtherComputers has already run and released its lock; the settings below are read
  // together under a lock of their own.
  bool passwordRequired = false;
  bool accepted = true;
  {
    TServerConfiguration& configuration = FContext.Configuration;
    const TLockGuard<TServerConfiguration> lock(configuration);
    passwordRequired = configuration.PasswordRequired();
    if (configuration.FilterEnabled()) accepted = configuration.Filters().Accepts(TNetworkAddress(peer));
  }
  // Applies on top of the filter: a remote peer is refused here even if the filter is off or has
  // accepted it, unless the configuration serves other computers.
  if (!IsLocalPeer(peer) && !servesOthers) accepted = false;
  if (!accepted) {
    FConnection->SendError(neAddressRejected);
    LogEvent("IP address rejected");
    return;
  }
  if (passwordRequired) {
    try {
      FPasswordDigest.Randomize();
    } catch (const ENetworkError&) {
      // Without a challenge no login can be checked.
      FConnection->SendError(neProtocol);
      return;
    }
    // FPasswordDigest keeps the challenge sent here until the client's AUTH arrives, when the
    // expected answer is computed from it.
    FConnection->SendRequestAuthenticate(FPasswordDigest.Data());
    SetStatus(TServerConnectionStatus::ssAuthenticating);
    LogEvent("Requesting authentication");
    return;
  }
  FConnection->SendOK();
  SetStatus(TServerConnectionStatus::ssConnected);
  LogEvent("Connected");
}

// Allows one answer per challenge. A wrong one raises the delay of the address, sets the status
// back and shuts the socket down, so another attempt needs a new connection.
void TServerConnection::HandleAuthenticate(const TNetworkMessage& message) {
  if (Status() != TServerConnectionStatus::ssAuthenticating || message.Size() < kNetworkDigestMessageSize) {
    FConnection->SendError(neProtocol);
    return;
  }
  const std::uint32_t peer = FSocket->PeerAddress();
  // The delay is served before the answer is checked, so a right password after failures waits
  // too. Waiting in steps of kWaitStep lets Stopping end it within about 50 ms, and the steady
  // clock keeps it independent of changes to the system time.
  const auto until = std::chrono::steady_clock::now() + FContext.Throttle.Delay(peer);
  while (std::chrono::steady_clock::now() < until && !FContext.Stopping.load()) std::this_thread::sleep_for(kWaitStep);

  TNetworkDigestData received;
  // The size check above ensures that the message is long enough for the digest copied here.
  std::memcpy(received.data(), message.Bytes() + kNetworkHeaderSize, received.size());
  FPasswordDigest.HashPassword(ConfigurationPassword(FContext.Configuration));
  if (FPasswordDigest.Equals(received)) {
    FContext.Throttle.Succeeded(peer);
    FConnection->SendOK();
    SetStatus(TServerConnectionStatus::ssConnected);
    LogEvent("Connected");
    return;
  }
  FContext.Throttle.Failed(peer);
  FConnection->SendError(neInvalidPassword);
  SetStatus(TServerConnectionStatus::ssNotConnected);
  LogEvent("Invalid password");
  FSocket->Shutdown();
}

// Prepares a strip in two stages: an engine is chosen or created under the lock, then the text is
// obtained and loaded into it without the lock, so that a strip ending meanwhile is not held up in
// EngineFinished.
void TServerConnection::HandleParameters(const TNetworkMessage& message) {
  if (message.Size() < kNetworkParametersSize) {
    FConnection->SendError(neProtocol);
    return;
  }
  TEnginePtr engine;
  {
    const TLockGuard<TServerConnection> lock(*this);
    if (!FEngines.empty()) {
      const TEnginePtr& last = FEngines.back();
      const TServerEngineStatus status = last->GetStatus();
      const bool waiting = std::find(FWaitingEngines.begin(), FWaitingEngines.end(), last) != FWaitingEngines.end();
      // The last engine is reused if its strip was never started. A client told that its
      // parameters are not cached thus gets the same engine when it repeats the message with the
      // text, instead of using up another place.
      if (status != TServerEngineStatus::esCalculating && status != TServerEngineStatus::esFinished && !waiting)
        engine = last;
    }
    if (!engine && FEngines.size() < kMaxEnginesPerConnection) {
      engine = CreateServerEngine(*this, &FLayers);
      // Listed before anything is loaded: if loading fails, the engine stays last and serves the
      // next attempt.
      FEngines.push_back(engine);
    }
  }
  try {
    // Thrown inside the try so that it is answered like any other loading failure. It happens when
    // 16 engines are held and the last of them is calculating, finished or waiting.
    if (!engine) throw EServerEngineError("Too many strips");
    const TNetworkMessageParametersData data = message.ParametersData();
    const std::string text = ReceiveParameterText(message, data);
    // An empty text is how a cache miss arrives here; the answer tells the client to send the text
    // itself.
    if (text.empty()) {
      FConnection->SendError(neParametersNotCached);
      return;
    }
    engine->LoadParameters(data.FrameIndex, data.VirtualLeft, data.VirtualTop, data.Area, text);
  } catch (const platform::ESocketException&) {
    // A broken socket is no loading error and could not carry an answer, so it goes up to Execute,
    // which ends the loop.
    throw;
  } catch (const std::exception& e) {
    FConnection->SendError(neLoadParameters);
    LogEvent(std::string("Error loading parameters: ") + e.what());
    return;
  }
  FConnection->SendOK();
}

// Gets the text either from this connection's cache, by checksum and length, or from the message's
// compressed payload. Invalid payloads throw, which HandleParameters turns into an error answer.
std::string TServerConnection::ReceiveParameterText(const TNetworkMessage& message,
                                                    const TNetworkMessageParametersData& data) {
  // Checked before the length is used as the output size for decompression. A length of exactly
  // 67,108,864 bytes still passes.
  if (data.ParametersLength < 0 || data.ParametersLength > kMaxParametersLength)
    throw ENetworkError("Invalid parameter text length");
  if (data.Source != TNetworkMessageParametersData::kSourcePayload)
    return FCache.Find(data.ParametersChecksum, data.ParametersLength);
  // The text inflates to exactly its stated length, and to no more.
  const std::vector<std::uint8_t> text =
      DecompressBuf(message.Bytes() + kNetworkParametersSize, message.Size() - kNetworkParametersSize,
                    data.ParametersLength, data.ParametersLength);
  if (static_cast<std::int64_t>(text.size()) != data.ParametersLength)
    throw ENetworkError("The parameter text is shorter than stated");
  // The checksum becomes the key in the cache, so a text that does not match it would later be
  // returned for the wrong request.
  if (UpdateCRC32(0, text.data(), static_cast<std::int64_t>(text.size())) != data.ParametersChecksum)
    throw ENetworkError("The parameter text does not match its checksum");
  std::string result(text.begin(), text.end());
  // The cache gets a copy, so the text is still returned when Add declines to keep it.
  FCache.Add(data.ParametersChecksum, result);
  return result;
}

// Starts the strip whose parameters came last, or queues it while another is calculating. Both
// cases are answered with OK.
void TServerConnection::HandleCalculate(const TNetworkMessage& message) {
  TEnginePtr engine;
  {
    const TLockGuard<TServerConnection> lock(*this);
    // A queued engine still reports esReady until its Calculate runs, so the queue must be
    // searched as well, or a repeated message would enter the same strip twice.
    if (!FEngines.empty() && FEngines.back()->GetStatus() == TServerEngineStatus::esReady &&
        std::find(FWaitingEngines.begin(), FWaitingEngines.end(), FEngines.back()) == FWaitingEngines.end())
      engine = FEngines.back();
  }
  if (!engine) {
    FConnection->SendError(neProtocol);
    return;
  }
  bool started = false;
  try {
    // Start data is optional: a message of just the header starts the strip from nothing. The data
    // is loaded before the lock is taken, so decompression does not block EngineFinished.
    if (message.Size() > kNetworkHeaderSize) {
      TByteStream data(message.Bytes() + kNetworkHeaderSize, message.Size() - kNetworkHeaderSize);
      engine->LoadCalculateData(data);
    }
    // One lock spans the status check and its outcome. Otherwise the running strip could end in
    // between, find the queue empty, and leave this strip queued with no ending strip to start it.
    const TLockGuard<TServerConnection> lock(*this);
    if (FStatus == TServerConnectionStatus::ssConnected) {
      engine->Calculate();
      FStatus = TServerConnectionStatus::ssCalculating;
      started = true;
    } else {
      FWaitingEngines.push_back(engine);
    }
  } catch (const platform::ESocketException&) {
    throw;
  } catch (const std::exception& e) {
    FConnection->SendError(neStartCalculation);
    LogEvent(std::string("Error starting calculation: ") + e.what());
    return;
  }
  // Called after the lock is released, and only for a started strip, because queuing does not
  // change the status.
  if (started && OnChange) OnChange(this);
  FConnection->SendOK();
}

void TServerConnection::HandleRequestStatus(const TNetworkMessage& message) {
  const TEnginePtr engine = FirstEngine();
  if (!engine || message.Size() < kNetworkRequestStatusSize) {
    FConnection->SendError(neProtocol);
    return;
  }
  // Speed and end are read before SaveData, which interrupts the strip. If it finishes during the
  // saving, this answer still says unfinished, and EngineFinished reports the end.
  const double speed = engine->GetPixelsPerSec();
  const bool finished = engine->GetStatus() == TServerEngineStatus::esFinished;
  // Zero asks for speed and progress alone; any other value also asks for the strip's data.
  if (message.Int32At(kNetworkHeaderSize) == 0) {
    FConnection->SendStatus(speed, finished);
    return;
  }
  TMemoryStream data;
  engine->SaveData(data);
  FConnection->SendStatus(speed, finished, data.Memory(), static_cast<std::int32_t>(data.Size()));
}

// Gives up the oldest strip. With A calculating and B waiting, A leaves the lists and is stopped;
// its ending thread calls EngineFinished, which finds B in front, sends no callback for A and
// starts B.
void TServerConnection::HandleStop() {
  const TEnginePtr engine = FirstEngine();
  if (!engine) {
    FConnection->SendError(neProtocol);
    return;
  }
  {
    // Out of both lists before its thread ends: the next strip, which that end starts, may finish at once, and
    // its CALL is due when it is the first. A strip still queued must not start for nobody either.
    const TLockGuard<TServerConnection> lock(*this);
    std::erase(FWaitingEngines, engine);
    std::erase(FEngines, engine);
  }
  // Must run without the lock, which the ending thread needs before Stop can return. The local
  // reference keeps the engine alive until then.
  engine->Stop();
  FConnection->SendOK();
}

// Runs on the calculation thread of the strip that ended, or on the client's thread when SaveData
// reports an end. It announces a finished front strip, then passes the calculation on to the next
// waiting one.
void TServerConnection::EngineFinished() {
  const TLockGuard<TServerConnection> lock(*this);
  if (FClosing) return;
  if (!FEngines.empty() && FEngines.front()->GetStatus() == TServerEngineStatus::esFinished) {
    try {
      FConnection->SendCallback();
    } catch (const platform::ESocketException&) {
      // The client's thread learns of a broken connection by itself.
    }
  }
  while (!FWaitingEngines.empty()) {
    const TEnginePtr next = FWaitingEngines.front();
    // Removed before it is started, so a strip whose start fails is logged and not tried again;
    // the loop goes on to the next. Once one starts, the return leaves the status at calculating.
    FWaitingEngines.erase(FWaitingEngines.begin());
    try {
      next->Calculate();
      return;
    } catch (const std::exception& e) {
      Log(e.what());
    }
  }
  // Stored without OnChange: the window's periodic refresh shows it.
  FStatus = TServerConnectionStatus::ssConnected;
}

// ---- TServerManager ----

TServerManager::~TServerManager() {
  // Swapped out under the lock but destroyed after its release, since each connection waits for
  // its engines. The manager's own members still exist then, so the connections' last log messages
  // can be forwarded.
  std::vector<std::unique_ptr<TServerConnection>> list;
  {
    const TLockGuard<TServerManager> lock(*this);
    list.swap(FList);
  }
}

// Creates the connection and lists it under its caption. The manager keeps ownership; the returned
// reference is valid until Remove or the manager's destruction.
TServerConnection& TServerManager::Add(std::unique_ptr<platform::TSocketConnection> connection, std::string caption,
                                       TServerContext& context) {
  TServerConnection* added = nullptr;
  {
    const TLockGuard<TServerManager> lock(*this);
    auto item = std::make_unique<TServerConnection>(std::move(connection), std::move(caption), context);
    // The handlers are set before the first LogEvent, which would otherwise go nowhere. They pass
    // events on with the manager as the sender.
    item->OnChange = [this](TObject*) {
      if (OnChange) OnChange(this);
    };
    item->OnLog = [this](TObject*, const std::string& msg) {
      if (OnLog) OnLog(this, msg);
    };
    item->LogEvent("Incoming connection");
    added = item.get();
    // upper_bound puts a new connection behind those with an equal caption, so these stay in order
    // of arrival.
    const auto position = std::upper_bound(FList.begin(), FList.end(), added, [](const auto* a, const auto& b) {
      return LessTextAscii(a->Caption(), b->Caption());
    });
    FList.insert(position, std::move(item));
  }
  if (OnChange) OnChange(this);
  return *added;
}

// Identifies a connection by the address of its socket object, not by caption or peer. The result
// is null if there is none, and otherwise holds only until the connection is removed.
TServerConnection* TServerManager::Find(const platform::TSocketConnection& socket) {
  const TLockGuard<TServerManager> lock(*this);
  for (const auto& item : FList)
    if (&item->Socket() == &socket) return item.get();
  return nullptr;
}

void TServerManager::Remove(const platform::TSocketConnection& socket) {
  std::unique_ptr<TServerConnection> removed;
  {
    const TLockGuard<TServerManager> lock(*this);
    const auto found =
        std::find_if(FList.begin(), FList.end(), [&](const auto& item) { return &item->Socket() == &socket; });
    if (found == FList.end()) return;
    removed = std::move(*found);
    // Moving the pointer out leaves an empty entry; erasing it under the same lock keeps Find and
    // the other methods from meeting a null one.
    FList.erase(found);
  }
  // Freed outside the manager's lock: stopping its engines waits for their threads.
  removed.reset();
  if (OnChange) OnChange(this);
}

// Only shuts the sockets down, and the connections stay listed until Remove.
void TServerManager::ShutdownAll() {
  const TLockGuard<TServerManager> lock(*this);
  for (const auto& item : FList) item->Shutdown();
}

// An index outside the list throws std::out_of_range, also a negative one, which converts to a
// huge number. Count takes the lock separately, so the list may change between the two calls.
TServerConnection& TServerManager::GetConnection(int index) {
  const TLockGuard<TServerManager> lock(*this);
  return *FList.at(static_cast<std::size_t>(index));
}

int TServerManager::Count() {
  const TLockGuard<TServerManager> lock(*this);
  return static_cast<int>(FList.size());
}

void TServerManager::Log(const std::string& msg) {
  if (OnLog) OnLog(this, DateTimeToText(Now()) + ": " + msg + ".");
}

}  // namespace zt
