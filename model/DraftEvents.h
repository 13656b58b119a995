#pragma once

#include <QObject>

class Entry;

// What the draft windows tell the windows that follow them (the main window's
// previews, the link tool): typed signals on one object both sides reach, since
// no window links another. Every signal is emitted on the main thread and
// delivered at once.
class DraftEvents : public QObject {
    Q_OBJECT
public:
    static DraftEvents& sharedInstance();

signals:
    // The draft wrote its editors into its entry and asks for that entry's preview.
    void previewRequested(QObject* draft);
    // The draft is about to close; nothing may act on it any more.
    void draftClosing(QObject* draft);
    // The draft closed: a preview following it goes.
    void draftClosed(QObject* draft);
    // The draft editing `entry` closed: the main window's preview shows the entry as stored.
    void entryLeftDraft(Entry* entry);

private:
    DraftEvents() = default;
};
