#include "DesktopLinks.h"

#include "AlertBox.h"
#include "CUtilsLog.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QStatusBar>

namespace {

// Long enough to recognise an address, short enough for one line.
constexpr qsizetype ShownCharacters = 120;
constexpr int MessageMilliseconds = 8000;

QStatusBar* statusBarOf(const QWidget* window)
{
    const auto* main = qobject_cast<const QMainWindow*>(window);
    return main ? main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QStatusBar* statusBarFor(const QWidget* context)
{
    if (context) {
        if (QStatusBar* bar = statusBarOf(context->window()))
            return bar;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (QStatusBar* bar = statusBarOf(window); bar && window->isVisible())
            return bar;
    }
    return nullptr;
}

// Nothing took the address: it goes on the clipboard, for the user to paste
// into a browser, and an alert says so.
bool handOn(const QUrl& url, const QWidget* context)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString line = DesktopLinks::noBrowser(url);
    qCInfo(lcCUtils).noquote() << line;
    QApplication::clipboard()->setText(url.toString());
    QWidget* window = context ? context->window() : QApplication::activeWindow();
    auto* alert = new AlertBox(QMessageBox::Information,
                               QCoreApplication::translate("DesktopLinks", "No Web Browser"), line,
                               QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("noBrowserAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
    return false;
}

} // namespace

bool DesktopLinks::mayLeave(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString DesktopLinks::refusal(const QUrl& url)
{
    QString shown = url.toString(QUrl::RemoveUserInfo);
    if (shown.size() > ShownCharacters)
        shown = shown.left(ShownCharacters) + QChar(0x2026);
    return QCoreApplication::translate("DesktopLinks",
                                       "\"%1\" was not opened: only web and mail addresses "
                                       "(http, https, mailto) are.")
        .arg(shown);
}

QString DesktopLinks::noBrowser(const QUrl& url)
{
    QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (shown.size() > ShownCharacters)
        shown = shown.left(ShownCharacters) + QChar(0x2026);
    return QCoreApplication::translate(
               "DesktopLinks",
               "No web browser is set up to open %1: the address is on the clipboard.")
        .arg(shown);
}

bool DesktopLinks::openOwnPage(const QString& path, const QWidget* context)
{
    return handOn(QUrl::fromLocalFile(path), context);
}

bool DesktopLinks::open(const QUrl& url, const QWidget* context)
{
    if (mayLeave(url))
        return handOn(url, context);
    const QString line = refusal(url);
    qCInfo(lcCUtils).noquote() << line;
    if (QStatusBar* bar = statusBarFor(context))
        bar->showMessage(line, MessageMilliseconds);
    return false;
}
