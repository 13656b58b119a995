#pragma once

#include "RVURL.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <utility>

class URLCompletionModel;
class URLHistoryModel;
class URLToolPanel;

// The link tool: the history of every address used, kept in
// "url_list.plist" in the support folder (a keyed archive of the RVURL
// list), and the floating panel that makes a link for a draft.
//
// Each change of the history is written soon after, atomically, and again
// at quit, so a kill loses at most the save delay. A file that cannot be
// read is moved aside and said once, never overwritten with an empty list.
// Main thread only.
class RVURLTool : public QObject {
    Q_OBJECT
public:
    // What a draft gives the tool: the link made and its text, which the
    // draft puts into its editor in use.
    using LinkInserter = std::function<void(const RVURL& link, const QString& text)>;
    struct LinkTarget {
        QObject* owner = nullptr; // the draft; the tool forgets it when it goes
        LinkInserter insert;
    };

    explicit RVURLTool(const QString& path, QObject* parent = nullptr);
    ~RVURLTool() override;

    static RVURLTool& sharedInstance();
    static bool instanceExists();
    // support folder/url_list.plist
    static QString defaultPath();
    QString path() const { return m_path; }
    // Where a link goes when no draft was given or it has closed: the
    // front-most draft, which the drafts layer installs.
    static void setFrontMostTarget(std::function<LinkTarget()> find);
    static LinkTarget frontMostTarget();

    // Appends the file's links, sorted by title; a missing file adds none.
    void loadURLs(QString* report = nullptr);
    // What the first load said about a file moved aside, until taken: the
    // panel says it once.
    QString loadReport() const { return m_loadReport; }
    QString takeLoadReport() { return std::exchange(m_loadReport, QString()); }
    bool saveURLs(QString* error = nullptr);
    bool hasUnsavedChanges() const { return m_saveTimer.isActive(); }
    void setSaveDelay(int milliseconds) { m_saveTimer.setInterval(milliseconds); }

    QList<RVURLPtr> urlArray() const;
    void setUrlArray(const QList<RVURLPtr>& links);
    URLHistoryModel* historyModel() const { return m_history; }
    // The completion over the history's addresses, kept current.
    URLCompletionModel* completionModel();

    // The first history link whose address equals `address` case-
    // insensitively, or a new one added with it. With `addScheme` an address
    // without ':' gets "http://" in front first. Null for an empty address.
    RVURLPtr findOrAdd(const QString& address, bool addScheme);
    // The clipboard's address (rv::URLWithClipboard) found or added; null
    // when the clipboard holds none.
    RVURLPtr urlFromClipboard();

    // Opens the panel for a draft and its selected text (null: the user
    // types the text), starting from the clipboard's address.
    void activate(const LinkTarget& target, const QString& text);
    // Opens the panel on an existing link's attributes ("href", "title",
    // "target" and the others), for a draft whose editor holds it.
    void makeActiveWithURL(const LinkTarget& target, const QVariantMap& attributes);
    URLToolPanel* panel();
    void showWindow();

    // At quit: the panel closes, the history is written and the shared tool
    // goes.
    void cleanUp();

signals:
    void saveFailed(const QString& message);

private:
    void saveNow();

    QString m_path;
    QString m_loadReport;
    URLHistoryModel* m_history = nullptr;
    URLCompletionModel* m_completion = nullptr;
    bool m_completionStale = true;
    bool m_loading = false;
    QTimer m_saveTimer;
    QPointer<URLToolPanel> m_panel;
};
