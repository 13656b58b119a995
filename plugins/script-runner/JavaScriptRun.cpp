#include "JavaScriptRun.h"

#include "JavaScriptPage.h"
#include "ScriptFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QUrl>
#include <dlfcn.h>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ScriptRunner", text);
}

// The module lies beside this bundle's library, wherever the bundle is.
QString modulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(JavaScriptPageModuleFileName);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/' +
           QString::fromLatin1(JavaScriptPageModuleFileName);
}

struct PageModule {
    JavaScriptPageEntry entry = nullptr;
    // Why there is no entry.
    QString error;
};

// Loaded once, by the first run that needs it, and never unloaded: the pages
// it made may outlive anything that asked.
const PageModule& pageModule()
{
    static const PageModule module = [] {
        QLibrary library(modulePath());
        library.setLoadHints(QLibrary::PreventUnloadHint);
        PageModule found;
        found.entry =
            reinterpret_cast<JavaScriptPageEntry>(library.resolve(JavaScriptPageEntryName));
        if (!found.entry)
            found.error = library.errorString();
        return found;
    }();
    return module;
}

QString pageHtml(const QUrl& script)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                          "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
                          "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=UTF-8\"><title>Untitled</title>"
                          "<script type=\"text/javascript\" src=\"%1\"></script></head>"
                          "<body><p></p></body></html>")
        .arg(script.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

// Calls main with the text, given as JSON so that no character of it can end
// the call, and answers {result} or {error}.
QString mainCall(const QString& text)
{
    const QString argument =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return QStringLiteral("(function (text) {"
                          "  if (typeof main !== 'function')"
                          "    return { missing: true };"
                          "  try {"
                          "    var answer = main(text);"
                          "    return { result: answer === undefined || answer === null"
                          "                      ? null : String(answer) };"
                          "  } catch (e) {"
                          "    return { error: String(e) };"
                          "  }"
                          "})(%1[0])")
        .arg(argument);
}

} // namespace

JavaScriptRun::JavaScriptRun(const QString& scriptPath, const QString& text, QObject* parent)
    : ScriptRun(parent), m_scriptPath(scriptPath), m_scriptName(QFileInfo(scriptPath).fileName()),
      m_text(text)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        finish({{},
                translated("The script “%1” took longer than %2 seconds and was stopped.")
                    .arg(m_scriptName)
                    .arg(scriptrunner::timeLimitMs / 1000)});
    });
}

JavaScriptRun::~JavaScriptRun()
{
    closePage();
}

void JavaScriptRun::start()
{
    const PageModule& module = pageModule();
    if (!module.entry) {
        const QString failure =
            translated("The script “%1” could not be run: the part of the Scripts add-on that "
                       "runs JavaScript could not be loaded.")
                .arg(m_scriptName) +
            QStringLiteral("\n\n") + module.error;
        // finished() comes after start() returned.
        QTimer::singleShot(0, this, [this, failure] { finish({{}, failure}); });
        return;
    }
    m_page.reset(module.entry());
    const QFileInfo script(m_scriptPath);
    m_page->load(pageHtml(QUrl::fromLocalFile(script.absoluteFilePath())),
                 QUrl::fromLocalFile(script.absolutePath() + QLatin1Char('/')),
                 [this](bool ok) { pageLoaded(ok); });
    m_limit.start(scriptrunner::timeLimitMs);
}

void JavaScriptRun::cancel()
{
    m_ended = true;
    m_limit.stop();
    closePage();
}

void JavaScriptRun::pageLoaded(bool ok)
{
    if (m_ended || m_called)
        return;
    if (!ok) {
        finish({{},
                withConsoleErrors(translated("The page for the script “%1” could not be loaded.")
                                      .arg(m_scriptName))});
        return;
    }
    m_called = true;
    // The page, and with it any answer still to come, goes with this run.
    m_page->run(mainCall(m_text), [this](const QVariant& answer) { mainAnswered(answer); });
}

void JavaScriptRun::mainAnswered(const QVariant& answer)
{
    if (m_ended)
        return;
    const QVariantMap reply = answer.toMap();
    if (reply.value(QStringLiteral("missing")).toBool()) {
        finish({{},
                withConsoleErrors(
                    translated("The script “%1” has no function called main.").arg(m_scriptName))});
    } else if (reply.contains(QStringLiteral("error"))) {
        finish({{},
                translated("The script “%1” failed: %2")
                    .arg(m_scriptName, reply.value(QStringLiteral("error")).toString())});
    } else if (!reply.contains(QStringLiteral("result"))) {
        finish(
            {{},
             withConsoleErrors(translated("The script “%1” gave no answer.").arg(m_scriptName))});
    } else {
        // null or "" leaves the text as it is.
        const QString result = reply.value(QStringLiteral("result")).toString();
        finish({result.isEmpty() ? QString() : result, {}});
    }
}

void JavaScriptRun::finish(const ScriptOutcome& outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    m_limit.stop();
    emit finished(outcome);
}

void JavaScriptRun::closePage()
{
    m_page.reset();
}

QString JavaScriptRun::withConsoleErrors(const QString& sentence) const
{
    const QStringList errors = m_page ? m_page->consoleErrors() : QStringList();
    return errors.isEmpty() ? sentence
                            : sentence + QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
}
