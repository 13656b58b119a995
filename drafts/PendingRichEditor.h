#pragma once

#include "DraftEditor.h"

#include <QWidget>
#include <utility>

// Stands in a draft's pane for a rich editor not made yet, so that the window
// shows at once and the rich editor, which starts the web engine, follows
// (DraftEditors). It keeps the text it is given and answers a commit with
// it; the editing commands wait for the editor and do nothing here.
class PendingRichEditor : public QWidget, public DraftEditor {
    Q_OBJECT
public:
    explicit PendingRichEditor(QWidget* parent = nullptr);

    // The text last given, and whether there was one.
    const QString& content() const { return m_content; }
    bool hasContent() const { return m_hasContent; }

    QWidget* editorWidget() override { return this; }
    void commitContent(TextHandler then) override { then(m_content); }
    void setContent(const QString& content) override;
    void fetchSelection(TextHandler then) override { then(QString()); }
    void replaceSelection(const QString&) override {}
    void applyCustomTag(const RVTag&) override {}
    void bold() override {}
    void italic() override {}
    void undo() override {}
    void redo() override {}

signals:
    // The first paint is done: the window shows.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_content;
    bool m_hasContent = false;
    bool m_painted = false;
};
