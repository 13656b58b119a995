#include "SharedGLContext.h"
#include "WebContentView.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

// The web engine's shared OpenGL context, reserved before the application
// object as the program does: the application is made without it, and the
// engine, started after it is made, shows pages as before.
class tst_SharedGLContext : public QObject {
    Q_OBJECT
private slots:
    void theContextWaitsForTheEngine();
};

void tst_SharedGLContext::theContextWaitsForTheEngine()
{
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QVERIFY(shared);
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    QVERIFY2(!shared->isValid(), "made with the application object");

    WebContentView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(shared->isValid()); // made before the engine's profile
    QCOMPARE(QOpenGLContext::globalShareContext(), shared);
    QSignalSpy ready(view.contentPage(), &WebContentPage::documentReady);
    view.showDocument(QStringLiteral("<p id=p>shown</p>"), WebContentPage::Content::Post);
    QVERIFY(ready.wait(30000));
    QVariant text;
    bool done = false;
    view.page()->runJavaScript(QStringLiteral("document.getElementById('p').textContent"),
                               QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
                                   text = value;
                                   done = true;
                               });
    QVERIFY(QTest::qWaitFor([&] { return done; }, 30000));
    QCOMPARE(text.toString(), QStringLiteral("shown"));
}

int main(int argc, char** argv)
{
    SharedGLContext::reserve();
    QApplication application(argc, argv);
    tst_SharedGLContext test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedglcontext.moc"
