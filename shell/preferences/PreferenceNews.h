#pragma once

#include <QObject>
#include <QString>

// The news of what the user changed in the preferences windows, as typed
// signals for the windows and editors that follow it: no window links
// another, so both sides reach this one object. A preference the program
// writes itself is not news here (UserDefaults::changed tells every write).
// Every signal is emitted on the main thread and delivered at once.
class PreferenceNews : public QObject {
    Q_OBJECT
public:
    // The news the preferences windows of the program tell.
    static PreferenceNews& sharedInstance();

    // A news source of its own, for a window under test.
    explicit PreferenceNews(QObject* parent = nullptr);

signals:
    // The user set the preference `key` ("spell_check", "versionCheck", ...).
    void preferenceChanged(const QString& key);
    // The colours of the entries list's labels changed (a colour chosen, or
    // the factory settings restored).
    void labelColorsChanged();
    // A blog's preview style sheet changed.
    void previewStyleChanged();
    // A blog's editor style changed: its fonts or colours, or the style taken
    // from its page.
    void editorStyleChanged();
    // The Blog Settings window opened, and closed.
    void blogSettingsOpened();
    void blogSettingsClosed();
};
