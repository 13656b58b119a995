#include "SharedGLContext.h"

#include "WebFrontLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

// Qt's own, which the engine and Qt's GL widgets read the context from.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* s_reserved = nullptr;
bool s_made = false;

} // namespace

void SharedGLContext::reserve()
{
    if (s_reserved || QCoreApplication::instance())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Lives as long as the program: the engine's threads may use it to the end.
    s_reserved = new QOpenGLContext;
    qt_gl_set_global_share_context(s_reserved);
}

void SharedGLContext::ensureMade()
{
    if (!s_reserved || s_made || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    s_made = true;
    s_reserved->setScreen(QGuiApplication::primaryScreen());
    s_reserved->setFormat(QSurfaceFormat::defaultFormat());
    if (!s_reserved->create())
        qCWarning(lcWebFront) << "the OpenGL context web pages share could not be made";
}

namespace {

// Any program that can show our web views reserves the context before its
// application object is made, as the engine's own start-up routine did while
// every program linked the engine: loaded later by the web module, the engine
// finds it set aside, whether or not the program's main() reserved it first.
void reserveAtLoad()
{
    SharedGLContext::reserve();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(reserveAtLoad)
