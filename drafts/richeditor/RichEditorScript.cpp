#include "RichEditorScript.h"

#include "HtmlSanitizer.h"
#include "RichEditorLog.h"

#include <QFile>

namespace {

using namespace Qt::StringLiterals;

const char* const Parts[] = {
    "editor.js",        "editorSnapshot.js", "editorSelection.js", "editorHistoryCaret.js",
    "editorHistory.js", "editorBlocks.js",   "editorInput.js",     "editorLists.js",
    "editorFormat.js",  "editorCommands.js", "editorMedia.js",     "editorSanitizer.js",
    "editorPaste.js",   "editorLoad.js",
};

QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

const QString& RichEditorScript::text()
{
    static const QString script = [] {
        QString source = u"\"use strict\";\n(function () {\n"_s;
        // The sanitiser of pastes, set from the rule table every road that
        // takes HTML in reads. Its module form keeps it in this scope.
        const QString purify = resourceText(u":/plumet/richeditor/purify.min.js"_s);
        const QString rules = resourceText(QString::fromLatin1(HtmlSanitizer::rulesPath));
        if (purify.isEmpty() || rules.isEmpty()) {
            qCWarning(lcRichEditor) << "Missing javascript file! (the sanitiser or its rules)";
            return QString();
        }
        source += u"var sanitizerRules = "_s + rules + u";\n"_s;
        source += u"var makeDOMPurify = (function () {\nvar module = { exports: {} };\n"
                  u"var exports = module.exports;\n"_s +
                  purify + u"\nreturn module.exports;\n})();\n"_s;
        for (const char* part : Parts) {
            const QString text = resourceText(u":/plumet/richeditor/"_s + QLatin1StringView(part));
            if (text.isEmpty()) {
                qCWarning(lcRichEditor) << "Missing javascript file!" << part;
                return QString();
            }
            source += text + u'\n';
        }
        return source + u"})();\n"_s;
    }();
    return script;
}
