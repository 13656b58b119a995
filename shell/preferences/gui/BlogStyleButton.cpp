#include "BlogStyleButton.h"

#include "Blog.h"
#include "BlogStyleCapture.h"
#include "Entry.h"

#include <QProgressDialog>
#include <QUrl>

namespace {

bool onTheWeb(const QString& permalink)
{
    const QUrl url(permalink.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

BlogStyleButton::BlogStyleButton(QWidget* parent) : QPushButton(tr("Use the Blog's Styles"), parent)
{
    setObjectName(QStringLiteral("grabCSSButton"));
    setToolTip(tr("Takes the font, colours and headings of the blog's newest published post "
                  "into the rich editor"));
    connect(this, &QPushButton::clicked, this, &BlogStyleButton::start);
    validate();
}

BlogStyleButton::~BlogStyleButton()
{
    if (m_capturing) {
        if (BlogStyleCapture* capture = BlogStyleCapture::sharedInstance())
            capture->cancel();
    }
}

void BlogStyleButton::setBlog(Blog* blog)
{
    if (m_blog)
        disconnect(m_blog, nullptr, this, nullptr);
    m_blog = blog;
    if (m_blog) {
        connect(m_blog, &Blog::valueChanged, this, [this](const QString& key) {
            if (key == QLatin1String("entries"))
                validate();
        });
    }
    validate();
}

EntryPtr BlogStyleButton::newestPostOnTheWeb(const Blog& blog)
{
    EntryPtr newest;
    for (const EntryPtr& entry : blog.entries()) {
        if (!entry || !onTheWeb(entry->permaLink()))
            continue;
        if (!newest || entry->entryDate() > newest->entryDate())
            newest = entry;
    }
    return newest;
}

void BlogStyleButton::validate()
{
    setEnabled(!m_capturing && BlogStyleCapture::sharedInstance() && m_blog &&
               newestPostOnTheWeb(*m_blog));
}

void BlogStyleButton::start()
{
    BlogStyleCapture* capture = BlogStyleCapture::sharedInstance();
    const EntryPtr entry = m_blog ? newestPostOnTheWeb(*m_blog) : nullptr;
    if (!capture || !entry || m_capturing)
        return;
    m_capturing = true;
    validate();
    auto* progress =
        new QProgressDialog(tr("Reading the blog's page…"), tr("Cancel"), 0, 0, window());
    progress->setObjectName(QStringLiteral("grabCSSProgress"));
    progress->setWindowTitle(tr("Use the Blog's Styles"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress, &QProgressDialog::canceled, this, [] {
        if (BlogStyleCapture* running = BlogStyleCapture::sharedInstance())
            running->cancel();
    });
    m_progress = progress;
    progress->show();
    QPointer<BlogStyleButton> self(this);
    capture->capture(*entry, window(), [self] {
        if (self)
            self->ended();
    });
}

void BlogStyleButton::ended()
{
    m_capturing = false;
    if (m_progress) {
        QProgressDialog* progress = m_progress;
        m_progress = nullptr;
        disconnect(progress, &QProgressDialog::canceled, this, nullptr);
        progress->close();
    }
    validate();
    emit captureEnded();
}
