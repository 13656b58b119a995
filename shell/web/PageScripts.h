#pragma once

#include <QString>
#include <QWebEngineScript>

// Our scripts for pages we show or read: the text of one from the
// program's resources, and a script set to run in our own isolated world
// of the main frame (the page's scripts never see its variables).
class PageScripts {
public:
    // Empty, and said in the log, when the resource is missing.
    static QString resourceText(const QString& path);
    static QWebEngineScript applicationWorld(const QString& name, const QString& source,
                                             QWebEngineScript::InjectionPoint point);
};
