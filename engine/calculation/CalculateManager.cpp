#include "engine/calculation/CalculateManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/calculation/CalculateNetworkManager.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ProcessorFeatures.h"

namespace zt {

namespace {

constexpr auto kThreadPollInterval = std::chrono::milliseconds(10);

struct TEngineShare {
  std::int32_t Threads = 0;
  std::int32_t Connections = 0;
};

// Threads and connections for Count engines in priority order: an even share each; the spare threads go to the
// first engines, and the spare connections first to the engines without a spare thread, so that spares of both
// kinds land on different engines as far as they can.
std::vector<TEngineShare> ShareOut(std::int32_t threads, std::int32_t connections, std::int32_t count) {
  std::vector<TEngineShare> shares(static_cast<std::size_t>(count));
  const std::int32_t spareThreads = threads % count;
  std::int32_t spareConnections = connections % count;
  for (std::int32_t i = 0; i < count; ++i) {
    shares[i].Threads = threads / count + (i < spareThreads ? 1 : 0);
    shares[i].Connections = connections / count;
  }
  for (std::int32_t i = spareThreads; i < count && spareConnections > 0; ++i, --spareConnections)
    ++shares[i].Connections;
  for (std::int32_t i = 0; i < spareThreads && spareConnections > 0; ++i, --spareConnections)
    ++shares[i].Connections;
  return shares;
}

}  // namespace

TThreadLimits ConfiguredThreadLimits() {
  if (const TConfigManager* config = ConfigManager())
    return {config->Fractal().MinThreads(), config->Fractal().MaxThreads()};
  const std::int32_t processors = GetProcessorCount();
  return {TFractalConfiguration::DefaultMinThreads(processors), TFractalConfiguration::DefaultMaxThreads(processors)};
}

TCalculateManager::TCalculateManager(ICalculatePolicy& policy, TThreadLimitsSource limits)
    : FPolicy(policy), FLimits(std::move(limits)) {}

TCalculateManager::~TCalculateManager() {
  {
    std::lock_guard registration(FRegistrationLock);
    if (TCalculateNetworkManager* network = CalculateNetworkManager(); network && FNetworkRegistered)
      network->RemoveManager(*this);
    FNetworkRegistered = false;
  }
  // The threads leave by themselves once no engine has work; none may outlive the manager they ask.
  for (;;) {
    {
      TLockGuard guard(*this);
      if (FThreadCount == 0) return;
    }
    std::this_thread::sleep_for(kThreadPollInterval);
  }
}

void TCalculateManager::AddEngine(ICalculateThreadEngine& engine) {
  {
    TLockGuard guard(*this);
    FEngines.push_back(&engine);
  }
  UpdateNetworkRegistration();
  {
    TLockGuard guard(*this);
    ShareThreads();
  }
  WakeUpConnections();
}

void TCalculateManager::RemoveEngine(ICalculateThreadEngine& engine) {
  {
    TLockGuard guard(*this);
    const auto found = std::find(FEngines.begin(), FEngines.end(), &engine);
    if (found == FEngines.end()) return;
    FEngines.erase(found);
    ShareThreads();
  }
  UpdateNetworkRegistration();
}

void TCalculateManager::WakeUpConnections() {
  // The registration of a document woke them already, but possibly before this share-out laid the strips out:
  // a connection that looked then found nothing and would wait. A layer that starts while the document is
  // registered is new work for them as well.
  if (FNetworkRegistered.load())
    if (TCalculateNetworkManager* network = CalculateNetworkManager()) network->WakeUpConnections();
}

void TCalculateManager::UpdateNetworkRegistration() {
  // Documents that calculate only here never touch the network manager.
  if (FPolicy.GetConcurrency() != TCalculateConcurrency::ccMultiThreadedWithNetwork && !FNetworkRegistered.load())
    return;
  std::lock_guard registration(FRegistrationLock);
  bool wanted = false;
  {
    TLockGuard guard(*this);
    wanted = !FEngines.empty() && FPolicy.GetConcurrency() == TCalculateConcurrency::ccMultiThreadedWithNetwork;
  }
  TCalculateNetworkManager* network = CalculateNetworkManager();
  if (!network || wanted == FNetworkRegistered) return;
  FNetworkRegistered = wanted;
  if (wanted)
    network->AddManager(*this);
  else
    network->RemoveManager(*this);
}

void TCalculateManager::PolicyChanged() {
  UpdateNetworkRegistration();
  {
    TLockGuard guard(*this);
    ShareThreads();
  }
  WakeUpConnections();
}

std::int32_t TCalculateManager::NetworkConnections() {
  TLockGuard guard(*this);
  return FNetworkConnections;
}

void TCalculateManager::SetNetworkConnections(std::int32_t value) {
  TLockGuard guard(*this);
  if (value == FNetworkConnections) return;
  FNetworkConnections = value;
  ShareThreads();
}

std::int32_t TCalculateManager::ThreadCount() {
  TLockGuard guard(*this);
  return FThreadCount;
}

TInterfacePtr<ICalculateNetworkBinding> TCalculateManager::GetNetworkBinding(ICalculateNetworkJob& job) {
  TLockGuard guard(*this);
  for (ICalculateThreadEngine* engine : FEngines)
    if (TInterfacePtr<ICalculateNetworkBinding> binding = engine->AddNetworkBinding(job)) return binding;
  return nullptr;
}

std::unique_ptr<TCalculateBinding> TCalculateManager::GetBinding(TCalculateThread& thread) {
  TLockGuard guard(*this);
  for (ICalculateThreadEngine* engine : FEngines) {
    if (std::unique_ptr<TCalculateBinding> binding = engine->AddBinding(thread)) {
      binding->SetActive(FPolicy.GetActive());
      return binding;
    }
  }
  --FThreadCount;
  return nullptr;
}

void TCalculateManager::ShareThreads() {
  if (FEngines.empty()) return;
  const auto engineCount = static_cast<std::int32_t>(FEngines.size());
  std::int32_t target = 1;
  if (FPolicy.GetConcurrency() != TCalculateConcurrency::ccSingleThreaded) {
    const TThreadLimits limits = FLimits();
    // The maximum wins over a larger minimum.
    target = std::min(std::max(engineCount, limits.Min), limits.Max);
    target = std::max(target, 1);
  }
  // Surplus threads are not stopped here: they leave when they find no work.
  while (FThreadCount < target) {
    ++FThreadCount;
    TCalculateThread::Start(*this);
  }
  std::stable_sort(FEngines.begin(), FEngines.end(), [](ICalculateThreadEngine* a, ICalculateThreadEngine* b) {
    return a->GetPriority() > b->GetPriority();
  });
  const std::vector<TEngineShare> shares = ShareOut(target, FNetworkConnections, engineCount);
  // UpdateBindings may lay out strips again, which waits for the engine's running strips to wind down; their
  // threads hand their bindings back to the engine without this manager's lock.
  for (std::size_t i = 0; i < FEngines.size(); ++i)
    FEngines[i]->UpdateBindings(shares[i].Threads, shares[i].Connections);
}

}  // namespace zt
