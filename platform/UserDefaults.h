#pragma once

#include <Color.h>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user's preferences: stored values over factory values. Stored in an
// INI file under the user's configuration folder ("plumet/plumet.conf").
//
// Every kind of value survives the file: texts, numbers and booleans (the
// typed getters read them back from text), data, dates, lists, dictionaries
// and colours (rv::Color), nested in any way.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // Uses the given INI file; the standard instance uses the user's one.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    static UserDefaults& sharedInstance();

    // Factory values: answered while nothing is stored, never written.
    void registerDefaults(const QVariantMap& factory);

    QVariant value(const QString& key) const;
    QString string(const QString& key) const;
    qint64 integer(const QString& key) const;
    double real(const QString& key) const;
    bool boolean(const QString& key) const;
    QByteArray data(const QString& key) const;
    // A stored colour, or a text "#AARRGGBB" or "#RRGGBB"; the fallback for anything else.
    rv::Color color(const QString& key, const rv::Color& fallback = {}) const;

    void setValue(const QString& key, const QVariant& value);
    // The same for a value that may be lost in a crash (where a view
    // stands): read back at once, written on the next turn of the event
    // loop, with whatever else changed by then, so that what the user asked
    // for is shown first.
    void setValueSoon(const QString& key, const QVariant& value);
    // Stores the colour as the text "#AARRGGBB", readable in the file.
    void setColor(const QString& key, const rv::Color& color);
    void remove(const QString& key);

    QString filePath() const;

    // Preferences are a few kilobytes; a file past this is no preferences file.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
    // What the user is to be told about the file found at the start (one moved
    // aside because it was too large or no regular file), or nothing.
    QString loadReport() const { return m_loadReport; }

signals:
    void changed(const QString& key);
    // The preferences could not be saved: a sentence with the file and the
    // cause. Said once while saves keep failing, again after one succeeded.
    void saveFailed(const QString& message);

private:
    // Writes every value; false, with the sentence in *error, when the file
    // could not be replaced (the previous one stays as it was).
    bool save(QString* error);
    // Keeps `value` for `name`; false when the file holds it already (the
    // same value again, with no save failed or due). With the mutex held.
    bool keep(const QString& name, const QVariant& value);
    void reportSave(bool saved, const QString& error);

    QString m_filePath;
    // What the file holds, keyed as QSettings keys it ("group/key").
    QVariantMap m_values;
    bool m_saveFailing = false;
    bool m_saveScheduled = false;
    QVariantMap factory_;
    QString m_loadReport;
    mutable QMutex mutex_;
};
