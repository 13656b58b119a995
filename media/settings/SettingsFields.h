#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class ColorButton;
class MediaAttachment;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The fields of a settings view bound to the media attachments it shows. Each
// field reads its value from every attachment: when they agree it shows the
// value, when they disagree it shows as mixed (an empty text, a partly checked
// box, no choice) and nothing is written until the user edits it. An edit is
// written to every attachment, each is announced, and all fields are read
// again, since one setting may move another (a width keeps the ratio).
class SettingsFields : public QObject {
    Q_OBJECT
public:
    // A field's value as shown: an invalid QVariant for "not set".
    using Read = std::function<QVariant(MediaAttachment&)>;
    // Writes the edited value; an invalid QVariant for a cleared field.
    using Write = std::function<void(MediaAttachment&, const QVariant&)>;
    using Test = std::function<bool(MediaAttachment&)>;

    explicit SettingsFields(QObject* parent = nullptr);
    ~SettingsFields() override;

    void setAttachments(const QList<std::shared_ptr<MediaAttachment>>& attachments);
    const QList<std::shared_ptr<MediaAttachment>>& attachments() const { return m_attachments; }

    // Each field is named `key` (its object name), for tests and accessibility.
    QCheckBox* check(const QString& key, const QString& text, Read read, Write write);
    // Whole numbers in [min, max]. An emptied field clears the setting when
    // `emptyClears`, else it shows the old value again.
    QLineEdit* integer(const QString& key, int min, int max, Read read, Write write,
                       bool emptyClears);
    QLineEdit* real(const QString& key, double min, double max, int decimals, Read read,
                    Write write, bool emptyClears);
    QLineEdit* text(const QString& key, Read read, Write write);
    // The value is the index of the item.
    QComboBox* choice(const QString& key, const QStringList& items, Read read, Write write);
    // The value is a QColor.
    ColorButton* color(const QString& key, const QString& title, Read read, Write write);

    // The field is enabled only while `test` holds for every attachment shown.
    void enableWhen(QWidget* field, Test test);

    // Shows the attachments' values again.
    void refresh();

signals:
    void attachmentChanged(const AttachmentPtr& attachment);
    // After an edit has reached every attachment.
    void edited();

private:
    enum class Kind { Check, Integer, Real, Text, Choice, Color };
    struct Field {
        QWidget* widget = nullptr;
        Kind kind = Kind::Text;
        Read read;
        Write write;
        Test enabled;
        bool emptyClears = false;
        int decimals = 0;
    };

    Field& add(QWidget* widget, const QString& key, Kind kind, Read read, Write write);
    QLineEdit* lineEdit(const QString& key, Kind kind, Read read, Write write, bool emptyClears);
    Field* fieldOf(const QWidget* widget);
    void commit(const QWidget* widget, const QVariant& value);
    void finishEditing(QLineEdit* edit);
    void show(Field& field);
    QString textOf(const Field& field, const QVariant& value) const;

    QList<std::shared_ptr<MediaAttachment>> m_attachments;
    std::vector<Field> m_fields;
};
