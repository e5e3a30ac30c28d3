/*
 * Picks the Qt Quick scene graph backend from the OpenGL renderer the machine reports.
 * chooseRenderingBackend asks openGLRenderer for the GL_RENDERER string and switches to the
 * software backend when isSoftwareRenderer recognises a software rasterizer. A choice made through
 * QT_QUICK_BACKEND or QMLSCENE_DEVICE wins over the probe. It needs a QGuiApplication already, and
 * must run before the first Quick window, because Qt reads the backend only then.
 */
#include "ui/RenderingBackend.h"

#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

namespace webengine {

QByteArray openGLRenderer()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QByteArray(); // no window system to ask
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    std::unique_ptr<QOpenGLContext> own;
    if (!context) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create())
            return QByteArray();
        context = own.get();
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    QSurface *previousSurface = previous ? previous->surface() : nullptr;
    if (!context->makeCurrent(&surface))
        return QByteArray();
    const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    // A null name becomes empty, which isSoftwareRenderer rejects, so an unknown renderer keeps
    // the default backend.
    const QByteArray renderer(name ? name : "");
    context->doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return renderer;
}

bool isSoftwareRenderer(const QByteArray &renderer)
{
    const QByteArray name = renderer.toLower();
    for (const char *software :
         {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "basic render driver"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

bool chooseRenderingBackend()
{
    // With either variable set the probe is skipped; the result only reports whether that choice
    // is the software backend.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return QQuickWindow::sceneGraphBackend() == QLatin1String("software");
    const QByteArray renderer = openGLRenderer();
    if (!isSoftwareRenderer(renderer))
        return false;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qDebug() << "pages composed in software: OpenGL here is" << renderer;
    return true;
}

} // namespace webengine
