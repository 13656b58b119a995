#include "FlickrDownSettings.h"

#include "FUFlickrToken.h"
#include "FlickrService.h"
#include "PLUMETPreferences.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString ellipsis()
{
    return QString(QChar(0x2026));
}

} // namespace

FlickrDownSettings::FlickrDownSettings(FUFlickrToken& token, PLUMETPreferences* preferences,
                                       QObject* parent)
    : QObject(parent), m_token(token), m_preferences(preferences)
{
}

FlickrDownSettings::~FlickrDownSettings() = default;

QWidget* FlickrDownSettings::view()
{
    if (!m_view)
        build();
    return m_view.get();
}

void FlickrDownSettings::build()
{
    m_view = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_view.get());
    auto* row = new QHBoxLayout;
    m_button = new QPushButton(m_view.get());
    m_cancel = new QPushButton(tr("Cancel"), m_view.get());
    m_text = new QLabel(m_view.get());
    // A user name is shown as it is, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_button);
    row->addWidget(m_cancel);
    row->addWidget(m_text, 1);
    layout->addLayout(row);
    m_code = new QLineEdit(m_view.get());
    m_code->setPlaceholderText(tr("Code from Flickr's page, if it shows one"));
    layout->addWidget(m_code);
    m_description = new QLabel(m_view.get());
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_description);
    auto* sizeRow = new QHBoxLayout;
    auto* sizeLabel = new QLabel(tr("Insert photos as:"), m_view.get());
    sizeLabel->setTextFormat(Qt::PlainText);
    m_size = new QComboBox(m_view.get());
    m_size->addItems(
        {tr("Thumbnail (100 pixels)"), tr("Small (240 pixels)"), tr("Medium (500 pixels)")});
    sizeLabel->setBuddy(m_size);
    const QVariant stored =
        m_preferences ? m_preferences->value(QStringLiteral("flickrdown_size")) : QVariant();
    m_size->setCurrentIndex(stored.isValid() ? std::clamp(stored.toInt(), 0, 2) : 1);
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        if (m_preferences)
            m_preferences->setValue(QStringLiteral("flickrdown_size"), index);
    });
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(m_size);
    sizeRow->addStretch(1);
    layout->addLayout(sizeRow);
    layout->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &FlickrDownSettings::buttonPressed);
    connect(m_code, &QLineEdit::returnPressed, this, &FlickrDownSettings::buttonPressed);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_finishPressed = false;
        m_token.cancel();
    });
    connect(&m_token, &FUFlickrToken::changed, this, &FlickrDownSettings::showLogin);
    m_view->installEventFilter(this);
    showLogin();
}

bool FlickrDownSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view.get() && event->type() == QEvent::Show)
        m_token.reload();
    return QObject::eventFilter(watched, event);
}

void FlickrDownSettings::showLogin()
{
    using State = FUFlickrToken::State;
    const State state = m_token.state();
    const QString error = m_token.errorString();
    if (!m_token.service().hasApplicationKey()) {
        // Nothing the user does can make Flickr take this build.
        m_button->setText(tr("Authorize%1").arg(ellipsis()));
        m_button->setEnabled(false);
        m_cancel->hide();
        m_code->hide();
        m_text->setText(tr("Not logged in."));
        m_description->setText(FlickrService::missingKeyMessage());
        return;
    }
    m_code->setVisible(state == State::AwaitingGrant || state == State::ExchangingToken);
    m_cancel->setVisible(state == State::AwaitingGrant || state == State::RequestingToken ||
                         state == State::ExchangingToken);
    m_button->setEnabled(state != State::Loading && state != State::RequestingToken &&
                         state != State::ExchangingToken);
    switch (state) {
    case State::SignedIn:
        m_button->setText(tr("Log out"));
        m_text->setText(tr("Logged in as \"%1\"").arg(m_token.username()));
        m_description->clear();
        m_code->clear();
        m_finishPressed = false;
        break;
    case State::AwaitingGrant:
    case State::ExchangingToken:
        m_button->setText(tr("Finish"));
        m_text->setText(tr("Not logged in."));
        // The service's own words, when it refused the step.
        m_description->setText(
            !error.isEmpty() ? error
            : m_finishPressed && m_code->text().trimmed().isEmpty()
                ? tr("Type the code Flickr's page shows, then click on \"Finish\".")
                : tr("Please click on \"Finish\" to complete the authorization process."));
        break;
    case State::Loading:
    case State::RequestingToken:
    case State::SignedOut:
        m_button->setText(tr("Authorize%1").arg(ellipsis()));
        m_text->setText(tr("Not logged in."));
        m_description->setText(
            !error.isEmpty()
                ? error
                : tr("If you want to view photos from your contacts or groups, then you will need "
                     "to provide this add-on with proper authorization. Authorizing is a simple "
                     "process that takes place via the web browser. Click on \"Authorize%1\" to "
                     "launch the browser with the designated Flickr login page.  Once you have "
                     "logged in and granted authorization to this add-on, return to this "
                     "configuration panel.")
                      .arg(ellipsis()));
        break;
    }
}

void FlickrDownSettings::buttonPressed()
{
    using State = FUFlickrToken::State;
    switch (m_token.state()) {
    case State::SignedOut:
        m_code->clear();
        m_token.authorize();
        break;
    case State::AwaitingGrant:
        // The browser may bring the grant back by itself; a code finishes it here.
        m_finishPressed = true;
        if (!m_code->text().trimmed().isEmpty())
            m_token.finish(m_code->text());
        else
            showLogin();
        break;
    case State::SignedIn:
        m_token.revoke();
        break;
    default:
        break;
    }
}
