#pragma once

#include "BlogStyleCapture.h"
#include "Color.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Entry;
class QMessageBox;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class StyleCapturePage;
class StyleRequestFilter;
class QWidget;

// Takes a blog's look from the page of one of its published posts into the
// blog's rich-edit template: the page is loaded unseen, with none of its
// scripts running, no picture and nothing but its style sheets and fonts
// fetched (StyleCapturePage, StyleRequestFilter, on a private profile that
// keeps nothing); the paragraph that begins the post is found, the computed
// styles of it, of the blocks around it and of sample elements put beside it
// are read, and CapturedStyle keeps what matters. The template then holds
// the rules (p, body for each enclosing block, inner first, a, pre, h1 to
// h3, code, img), the font, its size and the colours, and
// PreferenceNews::editorStyleChanged tells the open drafts.
//
// Our script reads the page once it is parsed and its style sheets and fonts
// are in; no fixed wait. The styles are taken once the load has ended well
// as well, since only then are its failures and HTTP status known. A load
// that fails, a status of 400 or more, an address that is not http or
// https, or a page that takes longer than the deadline ends the capture with
// the alert "Error grabbing CSS" saying why; a page without the post's text
// says so and changes nothing. Either way the caller hears grabCSSCompleted
// once.
//
// The page stays after a capture whose load ended, for the next capture to
// load its own page into: starting the engine's page anew costs more than
// the reading. Each capture's request carries a number its answer must
// bear, so nothing of an earlier one is taken for it; a page still loading
// when its capture ends, or unused for a while, goes.
class RVWebView : public QObject, public BlogStyleCapture {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultDeadline{30000};
    // How long a page is kept for the next capture.
    static constexpr std::chrono::milliseconds KeptPage{120000};

    enum class Outcome { None, Taken, NotFound, Failed, Cancelled };

    explicit RVWebView(QObject* parent = nullptr);
    ~RVWebView() override;

    // How long a page may take before the capture gives up.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    // Starts a capture of `entry`'s page; `grabCSSCompleted` is called with
    // this view once it ends. Alerts are shown on `window`.
    void extractCSS(Entry& entry, QWidget* window,
                    std::function<void(RVWebView* view)> grabCSSCompleted);
    bool isCapturing() const { return m_running; }

    // --- BlogStyleCapture ---
    void capture(Entry& entry, QWidget* window, std::function<void()> completed) override;
    void cancel() override;

    // How the last capture ended, and the alert it showed (while it is open).
    Outcome lastOutcome() const { return m_outcome; }
    QMessageBox* alert() const;

signals:
    void grabCSSCompleted(RVWebView* view);

private:
    QWebEngineProfile* profile();
    StyleCapturePage* page();
    void dropPage();
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void stylesRead(int serial, const QJsonObject& styles);
    void checkScript();
    void answered(const QJsonObject& styles);
    // What a capture's styles make of the blog's rich template.
    struct Look {
        QString css;
        QString fontName; // none installed: left as it is
        int fontSize = 12;
        std::optional<rv::Color> textColor;
        rv::Color background;
    };
    Look lookOf(const QJsonObject& styles);
    void apply(const Look& look);
    void fail(const QString& message);
    void finish(Outcome outcome);
    void showAlert(const QString& message);

    std::chrono::milliseconds m_deadline = DefaultDeadline;
    QWebEngineProfile* m_profile = nullptr;
    StyleRequestFilter* m_filter = nullptr;
    StyleCapturePage* m_page = nullptr; // the capture's, or kept for the next
    QTimer m_timer;
    QTimer m_keep; // drops the kept page
    int m_serial = 0;
    bool m_loadStarted = false;
    bool m_loadSucceeded = false;
    std::optional<QJsonObject> m_answer; // the styles read, until the load has ended
    std::optional<Look> m_look;          // what they make, worked out meanwhile
    std::weak_ptr<Entry> m_entry;
    QPointer<QWidget> m_window;
    std::function<void(RVWebView*)> m_completed;
    QPointer<QMessageBox> m_alert;
    QHash<QString, QSet<QString>> m_blank; // the blank page's declarations by element, once read
    QJsonObject m_known;                   // what the page script need not send of them (knownOf)
    bool m_running = false;
    Outcome m_outcome = Outcome::None;
};
