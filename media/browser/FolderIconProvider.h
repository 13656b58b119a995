#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

// The folder list's icons: one folder icon for every entry, and no type
// looked up. The standard provider asks the MIME database about every file
// the listed folders hold, on the GUI thread, and a folder of thousands of
// photos stalls the browser each time it is read.
class FolderIconProvider : public QAbstractFileIconProvider {
public:
    FolderIconProvider();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_folder;
};
