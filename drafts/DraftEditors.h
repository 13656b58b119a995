// A draft's four editors: making them, filling them from the entry, reading them, switching kinds.
#pragma once

#include "EditorCommitter.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Draft;
class DraftEditor;
class QStackedWidget;
class QWidget;

// The editors of a draft window: a rich editor and an HTML source editor
// in each of the main and lower panes, of which the draft's mode shows one
// pair. The rich editors show the entry's HTML rendered for rich editing;
// a text that does not render asks the user, who may take Tidy's
// correction or refuse, which leaves the draft in source mode.
// Part of the Draft.
class DraftEditors {
public:
    // One text to render for rich editing.
    struct RenderJob {
        QString text;
        QString message; // the validation panel's title when the text is invalid
    };
    // A text as the rich editor shows it, and what a commit takes back while
    // the user leaves the editor alone: the text it was rendered from (a
    // post in a text format stays in it), or Tidy's correction the user took.
    struct Rendering {
        QString shown;
        QString untouched;
    };
    using Rendered = std::function<void(std::optional<QList<Rendering>> texts)>;

    // How long the focus waits to go back to an editor refilled.
    static constexpr int focusReturnDelay = 250;

    explicit DraftEditors(Draft& draft);
    ~DraftEditors();

    // Puts the rich and source editors in the tab views of the editing area.
    void build(QStackedWidget* mainTabs, QStackedWidget* subTabs);

    EditorSlot& slot(int mode, bool sub);
    DraftEditor* editor(int mode, bool sub) const;
    // See Draft::richEditorsAvailable.
    bool richEditorsAvailable() const { return m_richMain.editor != nullptr; }
    // Whether stand-ins still hold the rich editors' panes (see
    // DraftExtensions::richEditorsLater).
    bool richEditorsPending() const { return m_richLater != nullptr; }
    // The blog's language to the source editors' spelling.
    void setSpellingLanguage(const QString& language);

    // Fills the editors of the mode shown from the entry, then `done`.
    void loadContent(std::function<void()> done = {});
    void loadSourceEditors();
    // Gives `slot`'s editor `text`, as the text it was filled with.
    void setEditorContent(EditorSlot& slot, const QString& text);
    // Gives `slot`'s rich editor a rendering to show.
    void setEditorContent(EditorSlot& slot, const Rendering& rendering);

    // The text as the rich editor shows it; a null string when it is invalid HTML.
    QString renderForRichEdit(const QString& text) const;
    // Rendered, or Tidy's correction, asking no one.
    QString renderQuietly(const QString& text) const;
    // Renders each job's text; `done` gets them all, or nothing when the
    // user refused a correction.
    void renderAll(QList<RenderJob> jobs, Rendered done);

    // The editors a commit reads, and the field each goes to.
    QList<EditorCommitter::Reader> commitReaders();

    // See Draft::switchEditor.
    void switchEditor(std::optional<int> buttonTag);

private:
    void setUpEditor(EditorSlot& slot, DraftEditor* editor);
    // The rich editors in the stand-ins' places, with what they were given.
    void makePendingRichEditors();
    // After its renderer came back, an editor is given the content it last had.
    void restoreEditor(EditorSlot& slot);
    void fallBackToSourceMode();
    void finishSwitchToRich(const Rendering& body, const Rendering& sub, bool hasSub);
    // What the source editors take over from the rich ones. Left alone, the
    // rich editors give back the post's own texts, in its text format; once
    // something was typed in them their HTML takes over, each text as its
    // editor shows it, and no text format applies any more.
    struct SourceTexts {
        QString body;
        QString sub;
        bool html = false;
    };
    SourceTexts sourceTexts(const EditorCommitter::Result& result);
    void switchToSource(const EditorCommitter::Result& result);
    void showSource(const EditorCommitter::Result& result);

    Draft& m_draft;
    EditorSlot m_richMain, m_richSub, m_sourceMain, m_sourceSub;
    // While stand-ins hold the rich panes: what says when the editors may come.
    std::function<void(QWidget* window, std::function<void()> make)> m_richLater;
    // Switches asked for: a source view made ready for an older one shows nothing.
    quint64 m_switches = 0;
};
