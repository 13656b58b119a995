#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QWidget>
#include <memory>

class ImageAttachment;
class QTabWidget;
class SettingsFields;

// The settings of the selected picture attachments: size and scaling,
// conversion, thumbnail, box style and the alternative text. An edit goes to
// every picture shown; a field whose pictures disagree shows as mixed.
class ImageSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ImageSettingsView(QWidget* parent = nullptr);
    ~ImageSettingsView() override;

    // The pictures the view edits; none disables every field.
    void setAttachments(const QList<std::shared_ptr<ImageAttachment>>& images);
    QList<std::shared_ptr<ImageAttachment>> attachments() const { return m_images; }

    // Reads the pictures' settings again, after a change made elsewhere (a
    // preset applied).
    void refresh();

    // The pages: "Size", "Format", "Thumbnail", "Box".
    QTabWidget* tabs() const { return m_tabs; }

signals:
    // A picture's settings changed through the view: its row redraws and the
    // library saves.
    void attachmentChanged(const AttachmentPtr& attachment);

private:
    QWidget* sizePage();
    QWidget* formatPage();

    SettingsFields* m_fields;
    QTabWidget* m_tabs;
    QList<std::shared_ptr<ImageAttachment>> m_images;
};
