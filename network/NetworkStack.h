#pragma once
// The socket stack of network rendering: it gives socket errors the texts users see ("Connection refused." for
// a server that is not running), and "Socket error %d." for codes without a text of their own. Installed for
// the whole process when this library is linked, and again by every network connection.

#include <string>

#include "platform/Socket.h"

namespace zt {

class TNetworkStack : public platform::TSocketStack {
 public:
  std::string TranslateSocketErrorMsg(int code) const override;
};

// Makes TNetworkStack the process's socket stack (once; later calls do nothing).
void InstallNetworkStack();

}  // namespace zt
