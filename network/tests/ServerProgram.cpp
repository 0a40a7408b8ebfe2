// zt_network_server: the calculation server without a window, for trying clients against it by hand and for
// robustness runs. Its settings live in a temporary folder of their own; the options set them:
//
//   zt_network_server [--port N] [--password TEXT] [--filter FROM-TO]... [--silence SECONDS] [--priority 0..3]
//                     [--cpu N] [--memory-budget MIB]
//
// Port 0 takes any free port; --cpu keeps the whole server on that processor (benchmarks). Every log line goes to the standard output; SIGINT or SIGTERM stops the server.

#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "foundation/settings/ConfigManager.h"
#include "foundation/settings/ServerConfiguration.h"
#include "layers/tests/support/TestEnvironment.h"
#include "network/ServerListener.h"

namespace {

int Usage() {
  std::fputs("usage: zt_network_server [--port N] [--password TEXT] [--filter FROM-TO]... [--silence SECONDS] "
             "[--priority 0..3] [--cpu N] [--memory-budget MIB]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (!zt::testing::PrepareLayerTestEnvironment()) return 1;
  zt::TServerConfiguration& configuration = zt::ConfigManager()->Server();
  int silence = 0;
  try {
    configuration.SetPort(zt::TServerConfiguration::kDefaultPort);
    for (int i = 1; i < argc; ++i) {
      const std::string option = argv[i];
      if (i + 1 >= argc) return Usage();
      const std::string value = argv[++i];
      if (option == "--port") {
        configuration.SetPort(std::stoi(value));
      } else if (option == "--password") {
        configuration.SetPasswordRequired(true);
        configuration.SetPassword(value);
      } else if (option == "--filter") {
        const std::size_t dash = value.find('-');
        zt::TNetworkAddressFilter& filter = configuration.Filters().Add();
        filter.AddressFrom().SetText(value.substr(0, dash));
        filter.AddressTo().SetText(dash == std::string::npos ? value : value.substr(dash + 1));
        configuration.SetFilterEnabled(true);
      } else if (option == "--silence") {
        silence = std::stoi(value) * 1000;
      } else if (option == "--priority") {
        configuration.SetPriority(static_cast<zt::TThreadPriority>(std::stoi(value)));
      } else if (option == "--memory-budget") {
        configuration.SetMemoryBudget(std::stoi(value));
      } else if (option == "--cpu") {
        // Before any thread starts: they all inherit it.
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(std::stoi(value), &cpus);
        if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) throw std::runtime_error("cannot keep to processor " + value);
      } else {
        return Usage();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zt_network_server: %s\n", e.what());
    return Usage();
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Every thread started from here on leaves the signals to the wait below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  zt::TServerManager manager;
  manager.OnLog = [](zt::TObject*, const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  zt::TServerListener listener(manager, configuration);
  if (silence > 0) listener.Context().SilenceTimeout = silence;
  try {
    listener.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zt_network_server: %s\n", e.what());
    return 1;
  }
  int received = 0;
  sigwait(&signals, &received);
  listener.Stop();
  return 0;
}
