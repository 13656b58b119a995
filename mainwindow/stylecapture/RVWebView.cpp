#include "RVWebView.h"

#include "AlertBox.h"
#include "Blog.h"
#include "CapturedStyle.h"
#include "Entry.h"
#include "Localization.h"
#include "PreferenceNews.h"
#include "StringExtensions.h"
#include "StyleCaptureBridge.h"
#include "StyleCaptureLog.h"
#include "StyleCapturePage.h"
#include "StyleRequestFilter.h"
#include "Template.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QMessageBox>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace {

const char* const table = "RVWebView";

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

QSet<QString> stringSet(const QJsonValue& value)
{
    const QStringList list = strings(value);
    return QSet<QString>(list.cbegin(), list.cend());
}

// What the page script may leave out of what it sends: by element, the
// value of each property on the blank page (cleanCSS drops a declaration
// the blank page gives the same element), but for the names looked up,
// which it sends whatever their value. Most are the same for every element;
// they are listed once, under "shared", which keeps the request each page
// is sent small.
QJsonObject knownOf(const QJsonObject& blank)
{
    const QStringList lookedUp = CapturedStyle::namesLookedUp();
    const QString separator = QStringLiteral(": ");
    QHash<QString, QList<std::pair<QString, QString>>> values;
    QHash<QString, int> elementsWith;
    for (auto it = blank.begin(); it != blank.end(); ++it) {
        auto& list = values[it.key()];
        for (const QJsonValue& item : it.value().toArray()) {
            const QString declaration = item.toString();
            const qsizetype at = declaration.indexOf(separator);
            if (at <= 0 || lookedUp.contains(declaration.left(at)))
                continue;
            list.append({declaration.left(at), declaration.mid(at + separator.size())});
            ++elementsWith[declaration];
        }
    }
    const auto everywhere = [&](const QString& name, const QString& value) {
        return elementsWith.value(name + separator + value) == values.size();
    };
    QJsonObject shared;
    QJsonObject own;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QJsonObject element;
        for (const auto& [name, value] : it.value()) {
            if (everywhere(name, value))
                shared.insert(name, value);
            else
                element.insert(name, value);
        }
        own.insert(it.key(), element);
    }
    return {{QStringLiteral("shared"), shared}, {QStringLiteral("own"), own}};
}

bool fontInstalled(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

RVWebView::RVWebView(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fail(localized(table, "The blog's page did not finish loading within %1 seconds.")
                 .arg(qRound(m_deadline.count() / 1000.0)));
    });
    m_keep.setSingleShot(true);
    m_keep.setInterval(KeptPage);
    connect(&m_keep, &QTimer::timeout, this, [this] {
        if (!m_running)
            dropPage();
    });
}

RVWebView::~RVWebView()
{
    // The pages (the one reading, and those ended and not yet deleted) go
    // before the profile they stand on.
    const QList<StyleCapturePage*> pages = findChildren<StyleCapturePage*>();
    qDeleteAll(pages);
    m_page = nullptr;
    delete m_profile;
    if (m_alert)
        delete m_alert.data();
}

QMessageBox* RVWebView::alert() const
{
    return m_alert;
}

QWebEngineProfile* RVWebView::profile()
{
    if (m_profile)
        return m_profile;
    // Off the record: nothing of the visit stays, no cookie, no cache on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_filter = new StyleRequestFilter(m_profile);
    m_profile->setUrlRequestInterceptor(m_filter);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return m_profile;
}

// The kept page when it has settled, else a new one.
StyleCapturePage* RVWebView::page()
{
    m_keep.stop();
    if (m_page && !m_page->isSettled())
        dropPage();
    if (m_page)
        return m_page;
    m_page = new StyleCapturePage(profile(), this);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &RVWebView::loadingChanged);
    connect(m_page->bridge(), &StyleCaptureBridge::read, this, &RVWebView::stylesRead);
    return m_page;
}

void RVWebView::dropPage()
{
    if (!m_page)
        return;
    StyleCapturePage* page = std::exchange(m_page, nullptr);
    disconnect(page, nullptr, this, nullptr);
    disconnect(page->bridge(), nullptr, this, nullptr);
    page->triggerAction(QWebEnginePage::Stop);
    page->deleteLater();
}

void RVWebView::capture(Entry& entry, QWidget* window, std::function<void()> completed)
{
    extractCSS(entry, window, [completed = std::move(completed)](RVWebView*) {
        if (completed)
            completed();
    });
}

void RVWebView::extractCSS(Entry& entry, QWidget* window,
                           std::function<void(RVWebView* view)> grabCSSCompleted)
{
    if (m_running)
        cancel();
    m_entry = entry.weak_from_this();
    m_window = window;
    m_completed = std::move(grabCSSCompleted);
    m_running = true;
    m_outcome = Outcome::None;

    const QUrl url = rv::escapedURL(entry.permaLink(), QStringLiteral("#%"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(localized(table, "Only a post published on the web (an http or https address) can "
                              "be read; this one's address is \"%1\".")
                 .arg(entry.permaLink()));
        return;
    }
    StyleCapturePage* capturePage = page();
    m_loadStarted = false;
    m_loadSucceeded = false;
    m_answer.reset();
    m_look.reset();
    capturePage->bridge()->setRequest({
        {QStringLiteral("serial"), ++m_serial},
        {QStringLiteral("text"), CapturedStyle::postText(entry.body())},
        {QStringLiteral("picture"), CapturedStyle::sampleImageAddress()},
        {QStringLiteral("blank"), m_blank.isEmpty()},
        {QStringLiteral("dropped"),
         QJsonArray::fromStringList(CapturedStyle::droppedNamePrefixes())},
        {QStringLiteral("known"), m_known},
    });
    m_timer.start(m_deadline);
    capturePage->loadForCapture(url);
}

void RVWebView::cancel()
{
    if (m_running)
        finish(Outcome::Cancelled);
}

void RVWebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    if (!m_running)
        return;
    // What comes before the capture's load started is of a load before it.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_loadStarted = true;
        return;
    }
    if (!m_loadStarted)
        return;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
        info.errorCode() >= 400) {
        fail(localized(table, "The server answered with HTTP status %1 for the post's page.")
                 .arg(info.errorCode()));
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus || info.isErrorPage()) {
        const QString reason = info.errorString().isEmpty()
                                   ? localized(table, "The blog's page could not be loaded.")
                                   : info.errorString();
        fail(reason);
        return;
    }
    m_loadSucceeded = true;
    if (m_answer)
        answered(*std::exchange(m_answer, std::nullopt));
    else
        checkScript();
}

void RVWebView::stylesRead(int serial, const QJsonObject& styles)
{
    // An answer of a page loaded for an earlier capture is no answer.
    if (!m_running || serial != m_serial)
        return;
    if (m_loadSucceeded) {
        answered(styles);
        return;
    }
    // What the styles make is worked out while the load ends, which comes
    // a little after the answer: the page's load event waits for our reading.
    m_answer = styles;
    if (styles.value(QStringLiteral("found")).toBool() &&
        styles.value(QStringLiteral("error")).toString().isEmpty())
        m_look = lookOf(styles);
}

// The page has loaded before our script answered: it will once its styles
// are in, unless the page is no HTML document and has none.
void RVWebView::checkScript()
{
    QPointer<RVWebView> self(this);
    const int serial = m_serial;
    m_page->runJavaScript(
        QStringLiteral("typeof plumetStyle === 'object'"), QWebEngineScript::ApplicationWorld,
        [self, serial](const QVariant& started) {
            // A page that is no HTML document has none of our script.
            if (self && self->m_running && self->m_serial == serial && !started.toBool())
                self->fail(localized(table, "The post's page is no web page "
                                            "whose styles can be read."));
        });
}

void RVWebView::answered(const QJsonObject& styles)
{
    if (!m_running)
        return;
    if (m_entry.expired()) {
        finish(Outcome::Cancelled);
        return;
    }
    if (!styles.value(QStringLiteral("error")).toString().isEmpty()) {
        qCWarning(lcStyleCapture) << "reading the page's styles failed:"
                                  << styles.value(QStringLiteral("error")).toString();
        fail(localized(table, "The blog's page could not be read."));
        return;
    }
    if (!styles.value(QStringLiteral("found")).toBool()) {
        showAlert(localized(table, "The post's text was not found on its page; the styles were "
                                   "left as they were."));
        finish(Outcome::NotFound);
        return;
    }
    apply(m_look ? *std::exchange(m_look, std::nullopt) : lookOf(styles));
    finish(Outcome::Taken);
}

RVWebView::Look RVWebView::lookOf(const QJsonObject& styles)
{
    // What a blank page gives each element is the engine's own: read once.
    // Kept as sets: every capture looks each declaration up in them.
    if (m_blank.isEmpty()) {
        const QJsonObject blank = styles.value(QStringLiteral("blank")).toObject();
        for (auto it = blank.begin(); it != blank.end(); ++it)
            m_blank.insert(it.key(), stringSet(it.value()));
        m_known = knownOf(blank);
    }
    const QJsonObject samples = styles.value(QStringLiteral("samples")).toObject();
    const QStringList paragraph = strings(styles.value(QStringLiteral("p")));

    Look look;
    look.css =
        CapturedStyle::cleanCSS(paragraph, QStringLiteral("p"), m_blank.value(QStringLiteral("p")));
    const QSet<QString> blankDiv = m_blank.value(QStringLiteral("div"));
    for (const QJsonValue& div : styles.value(QStringLiteral("divs")).toArray())
        look.css += CapturedStyle::cleanCSS(strings(div), QStringLiteral("body"), blankDiv);
    for (const char* name : {"a", "pre", "h1", "h2", "h3", "code", "img"}) {
        const QString label = QString::fromLatin1(name);
        look.css +=
            CapturedStyle::cleanCSS(strings(samples.value(label)), label, m_blank.value(label));
    }
    look.fontName = CapturedStyle::firstInstalledFamily(
        CapturedStyle::value(paragraph, QStringLiteral("font-family")), fontInstalled);
    look.fontSize =
        CapturedStyle::fontSize(CapturedStyle::value(paragraph, QStringLiteral("font-size")));
    look.textColor =
        CapturedStyle::textColor(CapturedStyle::value(paragraph, QStringLiteral("color")));
    look.background =
        CapturedStyle::background(strings(styles.value(QStringLiteral("backgrounds"))));
    return look;
}

void RVWebView::apply(const Look& look)
{
    const EntryPtr entry = m_entry.lock();
    auto* blog = entry ? dynamic_cast<Blog*>(entry->parentBlog()) : nullptr;
    if (!blog)
        return;
    const TemplatePtr rich = blog->richTemplate();
    rich->setCss(look.css);
    if (!look.fontName.isEmpty())
        rich->setFontName(look.fontName);
    rich->setFontSize(look.fontSize);
    if (look.textColor)
        rich->setTextColor(*look.textColor);
    rich->setBackgroundColor(look.background);
    emit PreferenceNews::sharedInstance().editorStyleChanged();
}

void RVWebView::fail(const QString& message)
{
    if (!m_running)
        return;
    qCInfo(lcStyleCapture).noquote() << "the blog's styles were not taken:" << message;
    showAlert(message);
    finish(Outcome::Failed);
}

void RVWebView::showAlert(const QString& message)
{
    if (m_alert)
        m_alert->close();
    QMessageBox* alert = cutils::makeAlert(
        QMessageBox::Warning, localized(table, "Error grabbing CSS"), message, m_window);
    alert->setObjectName(QStringLiteral("grabCSSAlert"));
    alert->addButton(localized("AppControl", "OK"), QMessageBox::AcceptRole);
    if (m_window)
        alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    alert->open();
}

void RVWebView::finish(Outcome outcome)
{
    m_running = false;
    m_outcome = outcome;
    m_timer.stop();
    m_answer.reset();
    m_look.reset();
    if (m_page) {
        // A page still loading goes; a settled one waits for the next capture.
        m_page->bridge()->setRequest({});
        if (m_page->isSettled())
            m_keep.start();
        else
            dropPage();
    }
    const auto completed = std::exchange(m_completed, {});
    if (completed)
        completed(this);
    emit grabCSSCompleted(this);
}
