/*
 * Keeps one registered context factory under a lock and makes contexts from a copy of it.
 */
#include "foundation/desktop/OpenGLSurface.h"

#include <mutex>

namespace zt {

namespace {

std::mutex GFactoryLock;
TOpenGLContextFactory GFactory;

}  // namespace

void RegisterOpenGLContextFactory(TOpenGLContextFactory factory) {
  std::lock_guard lock(GFactoryLock);
  GFactory = std::move(factory);
}

std::unique_ptr<TOpenGLContext> CreateOpenGLContext() {
  TOpenGLContextFactory factory;
  {
    std::lock_guard lock(GFactoryLock);
    // Copied so that the factory runs with the lock released and may itself register another.
    factory = GFactory;
  }
  if (!factory) return nullptr;
  try {
    return factory();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace zt
