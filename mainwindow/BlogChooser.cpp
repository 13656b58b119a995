#include "BlogChooser.h"

#include "Account.h"
#include "AccountList.h"
#include "Blog.h"
#include "Localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QList<BlogChooser::Item> BlogChooser::items(const AccountList& accounts)
{
    QList<Item> items;
    for (const auto& account : accounts.accounts()) {
        for (const auto& blog : account->blogs()) {
            const int n = int(items.size()) + 1;
            items.append(
                {blog->displayName(), blog.get(), n <= 9 ? QString::number(n) : QString()});
        }
    }
    return items;
}

BlogChooser::BlogChooser(const AccountList& accounts, Blog* preselected, QWidget* parent)
    : QDialog(parent), m_menu(new QComboBox(this)), m_waiting(new QLabel(this)),
      m_trackback(new QCheckBox(this))
{
    setWindowTitle(localized("BlogController", "Choose a Blog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(localized("BlogController", "Post to:"), this));
    layout->addWidget(m_menu);
    m_menu->installEventFilter(this);
    // Any page can name a trackback address: it is sent only as the user sees it here.
    m_trackback->setObjectName(QStringLiteral("trackback"));
    m_trackback->hide();
    layout->addWidget(m_trackback);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    m_waiting->hide();
    layout->addWidget(m_waiting);
    for (const Item& item : items(accounts)) {
        const QString shown = item.shortcut.isEmpty()
                                  ? item.title
                                  : QStringLiteral("%1\t%2").arg(item.title, item.shortcut);
        m_menu->addItem(shown);
        m_blogs.append(item.blog);
        if (item.blog == preselected)
            m_menu->setCurrentIndex(m_menu->count() - 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->addButton(localized("BlogController", "Choose"), QDialogButtonBox::AcceptRole)
        ->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

Blog* BlogChooser::chosenBlog() const
{
    const int index = m_menu->currentIndex();
    return index >= 0 && index < m_blogs.size() ? m_blogs[index].data() : nullptr;
}

bool BlogChooser::chooseByKey(const QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int index = event->key() - Qt::Key_1;
    if (index < 0 || index >= 9 || index >= m_menu->count())
        return false;
    m_menu->setCurrentIndex(index);
    accept();
    return true;
}

void BlogChooser::keyPressEvent(QKeyEvent* event)
{
    if (!chooseByKey(event))
        QDialog::keyPressEvent(event);
}

bool BlogChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The pop-up would take a digit as the start of a title.
    if (watched == m_menu && event->type() == QEvent::KeyPress &&
        chooseByKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void BlogChooser::setWaiting(qsizetype count)
{
    m_waiting->setText(localized("BlogController", "%1 more waiting").arg(count));
    m_waiting->setVisible(count > 0);
}

void BlogChooser::setTrackback(const QString& address)
{
    // A page may name any address, however long: the box shows its ends, the tip all of it.
    const QString shown = m_trackback->fontMetrics().elidedText(address, Qt::ElideMiddle, 360);
    m_trackback->setText(localized("BlogController", "Send a trackback to %1").arg(shown));
    m_trackback->setToolTip(address);
    m_trackback->setChecked(!address.isEmpty());
    m_trackback->setVisible(!address.isEmpty());
}

bool BlogChooser::sendsTrackback() const
{
    return !m_trackback->isHidden() && m_trackback->isChecked();
}

BlogChooser* BlogChooser::choose(const AccountList& accounts, Blog* preselected, QWidget* parent,
                                 std::function<void(Blog*)> done)
{
    auto* chooser = new BlogChooser(accounts, preselected, parent);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    connect(chooser, &QDialog::finished, chooser, [chooser, done = std::move(done)](int code) {
        if (done)
            done(code == QDialog::Accepted ? chooser->chosenBlog() : nullptr);
    });
    chooser->open();
    return chooser;
}
