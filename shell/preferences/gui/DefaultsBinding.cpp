#include "DefaultsBinding.h"

#include "ColorButton.h"
#include "RecordKey.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <cmath>

namespace {

bool holdsNumber(const QVariant& value)
{
    return StoredValue::isNumber(value) && value.typeId() != QMetaType::Bool;
}

} // namespace

DefaultsBinding::DefaultsBinding(UserDefaults& defaults, PreferenceNews& news, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_news(news)
{
    connect(&m_defaults, &UserDefaults::changed, this, &DefaultsBinding::keyChanged);
}

void DefaultsBinding::add(const QString& key, QWidget* widget, std::function<void()> show)
{
    m_widgets.insert(key, widget);
    m_show.insert(key, std::move(show));
    m_show.value(key)();
}

void DefaultsBinding::write(const QString& key, const QVariant& value, AlsoTell alsoTell)
{
    store(
        key, [&] { m_defaults.setValue(key, value); }, alsoTell);
}

void DefaultsBinding::store(const QString& key, const std::function<void()>& store,
                            AlsoTell alsoTell)
{
    m_writing = key;
    store();
    m_writing.clear();
    emit m_news.preferenceChanged(key);
    if (alsoTell)
        emit(m_news.*alsoTell)();
}

void DefaultsBinding::keyChanged(const QString& key)
{
    if (key == m_writing)
        return;
    const auto show = m_show.value(key);
    if (show && m_widgets.value(key))
        show();
}

void DefaultsBinding::bind(QCheckBox* box, const QString& key, AlsoTell alsoTell)
{
    add(key, box, [this, box, key] {
        const QSignalBlocker blocker(box);
        box->setChecked(m_defaults.boolean(key));
    });
    connect(box, &QCheckBox::toggled, this, [this, key, alsoTell](bool on) {
        const QVariant value = holdsNumber(m_defaults.value(key)) ? QVariant(on ? 1 : 0) : on;
        write(key, value, alsoTell);
    });
}

void DefaultsBinding::bind(QSpinBox* box, const QString& key, AlsoTell alsoTell)
{
    add(key, box, [this, box, key] {
        const QSignalBlocker blocker(box);
        box->setValue(int(m_defaults.integer(key)));
    });
    connect(box, &QSpinBox::valueChanged, this,
            [this, key, alsoTell](int value) { write(key, value, alsoTell); });
}

void DefaultsBinding::bind(QDoubleSpinBox* box, const QString& key, AlsoTell alsoTell)
{
    add(key, box, [this, box, key] {
        const QSignalBlocker blocker(box);
        box->setValue(m_defaults.real(key));
    });
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, key, alsoTell](double value) { write(key, value, alsoTell); });
}

void DefaultsBinding::bind(QSlider* slider, const QString& key, double scale, AlsoTell alsoTell)
{
    add(key, slider, [this, slider, key, scale] {
        const QSignalBlocker blocker(slider);
        slider->setValue(int(std::lround(m_defaults.real(key) * scale)));
    });
    connect(slider, &QSlider::valueChanged, this,
            [this, key, scale, alsoTell](int value) { write(key, value / scale, alsoTell); });
}

void DefaultsBinding::bindIndex(QComboBox* box, const QString& key, AlsoTell alsoTell)
{
    add(key, box, [this, box, key] {
        const QSignalBlocker blocker(box);
        const qint64 index = m_defaults.integer(key);
        box->setCurrentIndex(index >= 0 && index < box->count() ? int(index) : -1);
    });
    connect(box, &QComboBox::currentIndexChanged, this, [this, key, alsoTell](int index) {
        if (index >= 0)
            write(key, index, alsoTell);
    });
}

void DefaultsBinding::bind(ColorButton* button, const QString& key, AlsoTell alsoTell)
{
    add(key, button, [this, button, key] {
        const QSignalBlocker blocker(button);
        button->setColor(m_defaults.color(key).toQColor());
    });
    connect(button, &ColorButton::colorChosen, this, [this, key, alsoTell](const QColor& color) {
        store(
            key, [&] { m_defaults.setColor(key, rv::Color::fromQColor(color)); }, alsoTell);
    });
}
