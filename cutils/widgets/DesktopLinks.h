#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The one rule for what leaves plumet for the desktop (the browser, the mail
// program): http and https addresses with a host, and mailto addresses. A
// link in a post or an address a server returned may name any scheme
// (javascript:, file:, smb:, a program's own); none of those is handed on.
// Main thread only.
namespace DesktopLinks {

bool mayLeave(const QUrl& url);

// The status bar's line for an address that was not opened.
QString refusal(const QUrl& url);

// Hands `url` to the desktop when it may leave; otherwise says so in the
// status bar of `context`'s window, or of the program's main window when
// that one has none. True when the address was handed on. When the desktop
// has no program to open it, the address goes on the clipboard and an alert
// on `context`'s window (or the active one) says so.
bool open(const QUrl& url, const QWidget* context = nullptr);

// Opens a page of the program's own (a file it wrote) in the web browser,
// with the same alert when no browser takes it.
bool openOwnPage(const QString& path, const QWidget* context = nullptr);

// The alert's line when no program took `url`.
QString noBrowser(const QUrl& url);

} // namespace DesktopLinks
