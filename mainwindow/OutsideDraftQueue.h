#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class AccountList;
class Blog;
class BlogChooser;
class QMessageBox;
class QWidget;

// The new drafts other programs start ("Blog this" in a browser, a feed
// reader over the session bus, a text sent to plumet) wait here in the order
// they came and are asked about one at a time: the blog chooser shows the
// first, says how many more wait, and the next one's chooser follows once it
// is answered. None is dropped: while there is no blog at all they wait, the
// user told once, until an account brings one; while the draft windows are
// not there yet they wait for them.
class OutsideDraftQueue : public QObject {
    Q_OBJECT
public:
    // Makes the draft's entry for the chosen blog; `trackback` says whether
    // the trackback address the request names is kept (the chooser's box).
    using Maker = std::function<EntryPtr(Blog& blog, bool trackback)>;
    struct Request {
        Maker make;
        QString trackback; // the address a page asked to be pinged, or empty
    };

    // `window` carries the chooser; `preselected` names the blog the chooser
    // starts on (the main window's selection).
    OutsideDraftQueue(AccountList& accounts, QWidget* window,
                      std::function<Blog*()> preselected = {});
    ~OutsideDraftQueue() override;

    void add(Request request);
    // Asks about the next request when nothing is being asked and it can be:
    // after a request came, a blog appeared or the draft windows arrived.
    void askNext();

    // The requests not answered yet, the one being asked included.
    qsizetype size() const { return m_requests.size(); }
    // The chooser while it asks; the notice while there is no blog.
    BlogChooser* chooser() const;
    QMessageBox* noBlogNotice() const;

private:
    bool hasBlog() const;
    void watchAccounts();
    void showNoBlogNotice();
    void answered(Blog* blog, bool trackback);

    AccountList& m_accounts;
    QPointer<QWidget> m_window;
    std::function<Blog*()> m_preselected;
    QList<Request> m_requests;
    QPointer<BlogChooser> m_chooser;
    QPointer<QMessageBox> m_notice;
    bool m_noticeShown = false; // once per wait for a blog
    QList<QMetaObject::Connection> m_accountWatches;
};
