#pragma once

#include "PreferenceNews.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class ColorButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;
class QWidget;
class UserDefaults;

// Ties preference widgets to their keys. A user edit writes the key at once
// and tells it as PreferenceNews::preferenceChanged, plus other news where
// the key's readers listen for that (the list colours'
// PreferenceNews::labelColorsChanged). A change of the key from anywhere else (the Factory
// Settings button, another window) shows in the widget without being posted
// again.
class DefaultsBinding : public QObject {
    Q_OBJECT
public:
    // Further news told after a key's change.
    using AlsoTell = void (PreferenceNews::*)();

    DefaultsBinding(UserDefaults& defaults, PreferenceNews& news, QObject* parent = nullptr);

    // On/off. Keys whose stored value is a number store 1 and 0.
    void bind(QCheckBox* box, const QString& key, AlsoTell alsoTell = nullptr);
    void bind(QSpinBox* box, const QString& key, AlsoTell alsoTell = nullptr);
    void bind(QDoubleSpinBox* box, const QString& key, AlsoTell alsoTell = nullptr);
    // The slider's value divided by `scale` (an opacity 0.1–1.0 on a 10–100 slider).
    void bind(QSlider* slider, const QString& key, double scale, AlsoTell alsoTell = nullptr);
    // The chosen item's index is the stored number.
    void bindIndex(QComboBox* box, const QString& key, AlsoTell alsoTell = nullptr);
    // A colour, stored as "#AARRGGBB".
    void bind(ColorButton* button, const QString& key, AlsoTell alsoTell = nullptr);

    QStringList boundKeys() const { return m_widgets.keys(); }
    QWidget* widgetFor(const QString& key) const { return m_widgets.value(key); }

private:
    void add(const QString& key, QWidget* widget, std::function<void()> show);
    void write(const QString& key, const QVariant& value, AlsoTell alsoTell);
    // Stores through `store`, then tells the news.
    void store(const QString& key, const std::function<void()>& store, AlsoTell alsoTell);
    void keyChanged(const QString& key);

    UserDefaults& m_defaults;
    PreferenceNews& m_news;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, std::function<void()>> m_show;
    QString m_writing; // the key this binding is writing, not to be shown back
};
