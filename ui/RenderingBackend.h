#pragma once

#include <QByteArray>

// How the web views are drawn. Where the machine's OpenGL is a rasteriser running on the processor (no
// graphics driver: a virtual machine, a remote or virtual display), composing every page frame through
// it costs more than the pages themselves: on a 1 GiB download with two cores, the window's thread waited
// for it past 50 ms at a time, and the launcher spent almost twice the processor time. There the pages
// are composed in software instead. The engine keeps WebGL off on such a rasteriser either way.
namespace webengine {

// GL_RENDERER of the OpenGL the web views would use, "" when there is none.
QByteArray openGLRenderer();

// True for the renderer name of an OpenGL that draws on the processor.
bool isSoftwareRenderer(const QByteArray &renderer);

// Picks the software scene graph when OpenGL draws on the processor. Call once the application object
// exists and before the first web view; a backend given through QT_QUICK_BACKEND is kept. Returns true
// when the pages are composed in software.
bool chooseRenderingBackend();

} // namespace webengine
