#include "PageScripts.h"

#include "WebContentLog.h"

#include <QFile>

QString PageScripts::resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWebContent) << "missing page script" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript PageScripts::applicationWorld(const QString& name, const QString& source,
                                               QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}
