#pragma once

#include "ModelTypes.h"

#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class PLUMETUploaderSettings;
class UploaderManager;

// The attachments window's uploader tab: the settings view of the uploader
// plug-in an attachment goes to. Each uploader's settings object is asked
// for once and kept for the next attachment; the attachment's own settings
// are handed to it each time it is shown and taken back when it goes.
class UploaderSettingsHost : public QWidget {
    Q_OBJECT
public:
    explicit UploaderSettingsHost(UploaderManager& uploaders, QWidget* parent = nullptr);
    // Disposes of the settings objects that are left.
    ~UploaderSettingsHost() override;

    // Shows the settings of `attachment`'s uploader (named by its
    // accountID); false when it names none or the plug-in gives no view.
    bool showSettings(const AttachmentPtr& attachment);
    // Takes the shown settings back into their attachment and removes the view.
    void clear();
    bool isShowing() const { return m_shown != nullptr; }
    // Tells every kept settings object that `owner` lets it go, then drops them.
    void disposeAll(QObject* owner);

    // How many settings objects are kept (one per uploader key at most).
    int cachedCount() const { return int(m_objects.size()); }
    PLUMETUploaderSettings* cachedSettings(const QString& key) const;

private:
    UploaderManager& m_uploaders;
    std::map<QString, std::unique_ptr<PLUMETUploaderSettings>> m_objects;
    PLUMETUploaderSettings* m_shown = nullptr;
    QWidget* m_shownView = nullptr;
    AttachmentPtr m_attachment;
};
