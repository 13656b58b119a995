#include "FlickrUpSettings.h"

#include "FUFlickrGroups.h"
#include "FUFlickrSets.h"
#include "FUFlickrToken.h"
#include "FlickrService.h"
#include "FlickrTagCompleter.h"
#include "PLUMETPreferences.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString tagsKey = QStringLiteral("fuflickr_tags");
const QString setKey = QStringLiteral("fuflickr_setid");
const QString groupKey = QStringLiteral("fuflickr_groupid");
const QString historyKey = QLatin1String(FlickrTagCompleter::historyKey);

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

FlickrUpSettings::FlickrUpSettings(FUFlickrToken& token, PLUMETHostServices* services,
                                   PLUMETPreferences* preferences, const QVariantMap& settings)
    : m_token(token), m_services(services), m_preferences(preferences), m_settings(settings)
{
    m_history = FlickrTagCompleter::storedHistory(m_preferences);
}

FlickrUpSettings::~FlickrUpSettings()
{
    if (m_setDownload)
        m_setDownload->cancel();
    if (m_groupDownload)
        m_groupDownload->cancel();
}

QWidget* FlickrUpSettings::view()
{
    if (!m_view)
        build();
    return m_view.get();
}

void FlickrUpSettings::build()
{
    m_view = std::make_unique<QWidget>();
    auto* form = new QFormLayout(m_view.get());
    // The login's state on a line of its own, its buttons beside the service's name.
    m_status = plainLabel(QString(), m_view.get());
    form->addRow(m_status);
    auto* login = new QHBoxLayout;
    m_button = new QPushButton(m_view.get());
    m_code = new QLineEdit(m_view.get());
    m_code->setPlaceholderText(tr("Code from Flickr's page"));
    m_codeButton = new QPushButton(m_view.get());
    login->addWidget(m_button);
    login->addWidget(m_code, 1);
    login->addWidget(m_codeButton);
    login->addStretch();
    form->addRow(plainLabel(tr("Flickr:"), m_view.get()), login);

    m_tags = new QLineEdit(m_view.get());
    m_tags->setPlaceholderText(tr("Tags, separated by commas"));
    m_tags->setText(m_settings.value(tagsKey).toStringList().join(QLatin1String(", ")));
    connect(m_tags, &QLineEdit::textEdited, this, &FlickrUpSettings::tagsEdited);
    auto* completer = new FlickrTagCompleter(m_tags, [this] { return m_history; });
    connect(completer, &FlickrTagCompleter::tagInserted, this, &FlickrUpSettings::tagsEdited);
    form->addRow(plainLabel(tr("Tags:"), m_view.get()), m_tags);

    m_sets = new QComboBox(m_view.get());
    m_sets->addItem(tr("No set"));
    form->addRow(plainLabel(tr("Set:"), m_view.get()), m_sets);
    m_groups = new QComboBox(m_view.get());
    m_groups->addItem(tr("No group"));
    form->addRow(plainLabel(tr("Group:"), m_view.get()), m_groups);
    form->addRow(plainLabel(tr("Photos are uploaded as public."), m_view.get()));

    connect(m_button, &QPushButton::clicked, this, &FlickrUpSettings::buttonPressed);
    connect(m_codeButton, &QPushButton::clicked, this, &FlickrUpSettings::codeButtonPressed);
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (m_token.waitsForTypedCode())
            buttonPressed();
    });
    connect(m_sets, &QComboBox::activated, this, [this] { chosen(m_sets, setKey); });
    connect(m_groups, &QComboBox::activated, this, [this] { chosen(m_groups, groupKey); });
    connect(&m_token, &FUFlickrToken::changed, this, &FlickrUpSettings::showLogin);
    m_view->installEventFilter(this);
    showLogin();
}

bool FlickrUpSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view.get() && event->type() == QEvent::Show)
        m_token.reload();
    return QObject::eventFilter(watched, event);
}

QStringList FlickrUpSettings::completions(const QString& typed) const
{
    return FlickrTagCompleter::completions(m_history, typed);
}

void FlickrUpSettings::setSettings(const QVariantMap& settings)
{
    m_settings = settings;
    if (!m_view)
        return;
    m_tags->setText(m_settings.value(tagsKey).toStringList().join(QLatin1String(", ")));
    fillMenus();
}

void FlickrUpSettings::tagsEdited()
{
    const QStringList tags = FlickrTagCompleter::tagsOf(m_tags->text());
    if (tags.isEmpty())
        m_settings.remove(tagsKey);
    else
        m_settings.insert(tagsKey, tags);
}

void FlickrUpSettings::showLogin()
{
    using State = FUFlickrToken::State;
    const State state = m_token.state();
    if (!m_token.service().hasApplicationKey()) {
        // Nothing the user does can make Flickr take this build.
        m_button->setText(tr("Authorize%1").arg(QChar(0x2026)));
        m_button->setEnabled(false);
        m_codeButton->setText(tr("Use a Code…"));
        m_codeButton->setEnabled(false);
        m_code->hide();
        setStatus(FlickrService::missingKeyMessage());
        return;
    }
    const bool codeShown = m_code->isVisibleTo(m_view.get());
    m_code->setVisible((state == State::AwaitingGrant || state == State::ExchangingToken) &&
                       !m_token.listensForGrant());
    // Ready for the code to be pasted as soon as the field appears.
    if (!codeShown && m_code->isVisibleTo(m_view.get()))
        m_code->setFocus();
    // The code's road is offered until a code is awaited; then it cancels.
    m_codeButton->setVisible(state == State::SignedOut || state == State::AwaitingGrant);
    m_codeButton->setText(m_token.waitsForTypedCode()     ? tr("Cancel")
                          : state == State::AwaitingGrant ? tr("Use a Code Instead")
                                                          : tr("Use a Code…"));
    m_button->setEnabled(state != State::Loading);
    switch (state) {
    case State::SignedIn:
        m_button->setText(tr("Revoke"));
        setStatus(m_authorizing ? tr("Authorized as %1.").arg(m_token.username())
                                : tr("Authorized as %1").arg(m_token.username()));
        if (m_authorizing || m_sets->count() == 1)
            fillMenus();
        m_authorizing = false;
        break;
    case State::AwaitingGrant:
        if (m_token.waitsForTypedCode()) {
            m_button->setText(tr("Finish"));
            setStatus(tr("Grant plumet access on Flickr's page, then type the code it "
                         "shows here and press Finish."));
        } else {
            m_button->setText(tr("Cancel"));
            setStatus(tr("Grant plumet access on Flickr's page in your browser; plumet "
                         "goes on by itself."));
        }
        // The code was refused, or Flickr could not be reached: the token's
        // words say which, and being logged in has nothing to do with it.
        if (m_authorizing && !m_token.errorString().isEmpty())
            alert(m_token.errorString());
        break;
    case State::RequestingToken:
    case State::ExchangingToken:
        m_button->setText(tr("Cancel"));
        setStatus(tr("Talking to Flickr…"));
        break;
    case State::Loading:
        // Until the keyring has answered, nothing can be done with the login.
        m_button->setText(tr("Authorize%1").arg(QChar(0x2026)));
        setStatus(tr("Reading the Flickr login from the keyring…"));
        break;
    case State::SignedOut:
        m_button->setText(tr("Authorize%1").arg(QChar(0x2026)));
        setStatus(m_token.errorString());
        if (m_authorizing && !m_token.errorString().isEmpty())
            alert(tr("Authorization failed with message: \"%1\". Try logging into Flickr first, "
                     "before authorizing plumet.")
                      .arg(m_token.errorString()));
        m_authorizing = false;
        break;
    }
}

void FlickrUpSettings::setStatus(const QString& text)
{
    // An empty line would only leave a gap above the buttons.
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

void FlickrUpSettings::buttonPressed()
{
    using State = FUFlickrToken::State;
    switch (m_token.state()) {
    case State::SignedOut:
        m_authorizing = true;
        m_token.authorize();
        break;
    case State::AwaitingGrant:
        if (!m_token.waitsForTypedCode())
            m_token.cancel();
        else if (!m_code->text().trimmed().isEmpty())
            m_token.finish(m_code->text());
        break;
    case State::RequestingToken:
    case State::ExchangingToken:
        m_authorizing = false;
        m_token.cancel();
        break;
    case State::SignedIn:
        m_token.revoke();
        setStatus(QString());
        break;
    case State::Loading:
        break;
    }
}

void FlickrUpSettings::codeButtonPressed()
{
    if (m_token.waitsForTypedCode()) {
        m_authorizing = false;
        m_token.cancel();
        return;
    }
    if (m_token.state() != FUFlickrToken::State::SignedOut &&
        m_token.state() != FUFlickrToken::State::AwaitingGrant)
        return;
    m_code->clear();
    m_authorizing = true;
    m_token.authorize(true);
}

void FlickrUpSettings::fillMenus()
{
    fillMenu(m_groups, QStringLiteral("fuflickr_groups"), groupKey);
    fillMenu(m_sets, QStringLiteral("fuflickr_sets"), setKey);
}

void FlickrUpSettings::fillMenu(QComboBox* menu, const QString& cacheKey,
                                const QString& settingsKey)
{
    while (menu->count() > 1)
        menu->removeItem(1);
    const QVariantMap cached =
        m_preferences ? m_preferences->value(cacheKey).toMap() : QVariantMap();
    if (cached.isEmpty()) {
        const bool sets = menu == m_sets;
        if ((sets && m_setDownload) || (!sets && m_groupDownload) || !m_token.isSignedIn())
            return;
        FUFlickrList* download =
            sets ? static_cast<FUFlickrList*>(
                       new FUFlickrSets(m_token, m_services, m_preferences, this))
                 : new FUFlickrGroups(m_token, m_services, m_preferences, this);
        if (sets)
            m_setDownload = static_cast<FUFlickrSets*>(download);
        else
            m_groupDownload = static_cast<FUFlickrGroups*>(download);
        auto ended = [this, download, menu, cacheKey, settingsKey](bool fetched) {
            download->deleteLater();
            if (fetched && m_preferences && !m_preferences->value(cacheKey).toMap().isEmpty())
                fillMenu(menu, cacheKey, settingsKey);
        };
        connect(download, &FUFlickrList::listFetched, this, [ended] { ended(true); });
        connect(download, &FUFlickrList::listFailed, this, [ended] { ended(false); });
        download->download();
        return;
    }
    QStringList names = cached.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    const QString current = m_settings.value(settingsKey).toString();
    for (const QString& name : std::as_const(names)) {
        menu->addItem(name, cached.value(name));
        if (cached.value(name).toString() == current)
            menu->setCurrentIndex(menu->count() - 1);
    }
}

void FlickrUpSettings::chosen(QComboBox* menu, const QString& settingsKey)
{
    const QVariant id = menu->currentData();
    if (id.isValid()) {
        m_settings.insert(settingsKey, id.toString());
        return;
    }
    // The first item chooses nothing: the menu shows the choice that stays.
    const int kept = menu->findData(m_settings.value(settingsKey).toString());
    if (kept > 0)
        menu->setCurrentIndex(kept);
}

void FlickrUpSettings::willDispose(QObject* owner)
{
    Q_UNUSED(owner);
    bool grew = false;
    for (const QString& tag : m_settings.value(tagsKey).toStringList())
        if (!m_history.contains(tag)) {
            m_history << tag;
            grew = true;
        }
    if (m_preferences && (grew || !m_preferences->value(historyKey).isValid()))
        m_preferences->setValue(historyKey, m_history);
}

void FlickrUpSettings::alert(const QString& text)
{
    if (m_alert) {
        m_alert(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Problems authenticating"), text, QMessageBox::Ok,
                    m_view.get());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
