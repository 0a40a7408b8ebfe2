#pragma once
// Off-screen OpenGL contexts for the core (TOpenGLContext, foundation/desktop/OpenGLSurface.h) made with Qt: a
// QOffscreenSurface and a QOpenGLContext in the panel's format. Both are made on the main thread (a call from
// another thread waits for it); afterwards the context is current on one thread at a time, any thread, which needs
// Qt::AA_DontCheckOpenGLContextThreadAffinity set before the application exists.

namespace zt {

// Registers the maker of these contexts with CreateOpenGLContext. Call once the application object exists (the
// program at start-up, the control library's test main); where no context can be made, CreateOpenGLContext then
// returns nullptr.
void InstallOpenGLContexts();

}  // namespace zt
