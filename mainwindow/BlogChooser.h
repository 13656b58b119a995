#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class AccountList;
class Blog;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;

// Asks which blog a post from another program is for: a pop-up of every blog
// of every account (accounts in list order, blogs in account order), the
// first nine chosen at once by the keys 1 to 9. Window-modal; the answer
// comes through the callback, null for Cancel. It says how many more posts
// wait behind this one, and offers a trackback the page asked for as a box
// the user can untick.
class BlogChooser : public QDialog {
    Q_OBJECT
public:
    struct Item {
        QString title;
        Blog* blog = nullptr;
        QString shortcut; // "1" to "9" for the first nine blogs, else empty
    };
    static QList<Item> items(const AccountList& accounts);

    BlogChooser(const AccountList& accounts, Blog* preselected, QWidget* parent = nullptr);

    // Shows the chooser on `parent`; `done` hears the chosen blog, or null.
    static BlogChooser* choose(const AccountList& accounts, Blog* preselected, QWidget* parent,
                               std::function<void(Blog*)> done);

    QComboBox* menu() const { return m_menu; }
    Blog* chosenBlog() const;

    // "1 more waiting", "2 more waiting", …; nothing for 0.
    void setWaiting(qsizetype count);
    QLabel* waitingLabel() const { return m_waiting; }
    // Shows "Send a trackback to <address>", ticked; an empty address hides it.
    void setTrackback(const QString& address);
    QCheckBox* trackbackBox() const { return m_trackback; }
    // Whether the trackback is shown and still ticked.
    bool sendsTrackback() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keys 1 to 9 choose the blog of that number; false for other keys.
    bool chooseByKey(const QKeyEvent* event);

    QComboBox* m_menu;
    QLabel* m_waiting;
    QCheckBox* m_trackback;
    QList<QPointer<Blog>> m_blogs;
};
