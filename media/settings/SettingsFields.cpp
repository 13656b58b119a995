#include "SettingsFields.h"

#include "ColorButton.h"
#include "MediaAttachment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QLocale>

namespace {

// A number or nothing: an emptied field is finished like any other, so it
// can clear a setting (or show the old value again).
template <class Number> class NumberOrEmpty : public Number {
public:
    using Number::Number;
    QValidator::State validate(QString& input, int& position) const override
    {
        if (input.trimmed().isEmpty())
            return QValidator::Acceptable;
        return Number::validate(input, position);
    }
};

} // namespace

SettingsFields::SettingsFields(QObject* parent) : QObject(parent) {}

SettingsFields::~SettingsFields() = default;

void SettingsFields::setAttachments(const QList<std::shared_ptr<MediaAttachment>>& attachments)
{
    m_attachments = attachments;
    refresh();
}

SettingsFields::Field& SettingsFields::add(QWidget* widget, const QString& key, Kind kind,
                                           Read read, Write write)
{
    widget->setObjectName(key);
    widget->setEnabled(false);
    Field field;
    field.widget = widget;
    field.kind = kind;
    field.read = std::move(read);
    field.write = std::move(write);
    m_fields.push_back(std::move(field));
    return m_fields.back();
}

QCheckBox* SettingsFields::check(const QString& key, const QString& text, Read read, Write write)
{
    auto* box = new QCheckBox(text);
    add(box, key, Kind::Check, std::move(read), std::move(write));
    // Only the user's clicks: a mixed box becomes checked and stays two-state.
    connect(box, &QCheckBox::clicked, this, [this, box](bool checked) {
        box->setTristate(false);
        commit(box, checked);
    });
    return box;
}

QLineEdit* SettingsFields::lineEdit(const QString& key, Kind kind, Read read, Write write,
                                    bool emptyClears)
{
    auto* edit = new QLineEdit;
    add(edit, key, kind, std::move(read), std::move(write)).emptyClears = emptyClears;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { finishEditing(edit); });
    return edit;
}

QLineEdit* SettingsFields::integer(const QString& key, int min, int max, Read read, Write write,
                                   bool emptyClears)
{
    QLineEdit* edit = lineEdit(key, Kind::Integer, std::move(read), std::move(write), emptyClears);
    edit->setValidator(new NumberOrEmpty<QIntValidator>(min, max, edit));
    return edit;
}

QLineEdit* SettingsFields::real(const QString& key, double min, double max, int decimals, Read read,
                                Write write, bool emptyClears)
{
    QLineEdit* edit = lineEdit(key, Kind::Real, std::move(read), std::move(write), emptyClears);
    auto* validator = new NumberOrEmpty<QDoubleValidator>(min, max, decimals, edit);
    // One way of writing numbers, whatever the locale: the stored values are
    // read back in the same form.
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
    fieldOf(edit)->decimals = decimals;
    return edit;
}

QLineEdit* SettingsFields::text(const QString& key, Read read, Write write)
{
    return lineEdit(key, Kind::Text, std::move(read), std::move(write), true);
}

QComboBox* SettingsFields::choice(const QString& key, const QStringList& items, Read read,
                                  Write write)
{
    auto* combo = new QComboBox;
    combo->addItems(items);
    combo->setPlaceholderText(tr("Mixed"));
    add(combo, key, Kind::Choice, std::move(read), std::move(write));
    // `activated` comes from the user only, not from refresh().
    connect(combo, &QComboBox::activated, this, [this, combo](int index) { commit(combo, index); });
    return combo;
}

ColorButton* SettingsFields::color(const QString& key, const QString& title, Read read, Write write)
{
    auto* button = new ColorButton(title);
    add(button, key, Kind::Color, std::move(read), std::move(write));
    connect(button, &ColorButton::colorChosen, this,
            [this, button](const QColor& chosen) { commit(button, chosen); });
    return button;
}

void SettingsFields::enableWhen(QWidget* field, Test test)
{
    if (Field* found = fieldOf(field))
        found->enabled = std::move(test);
}

SettingsFields::Field* SettingsFields::fieldOf(const QWidget* widget)
{
    for (Field& field : m_fields) {
        if (field.widget == widget)
            return &field;
    }
    return nullptr;
}

void SettingsFields::finishEditing(QLineEdit* edit)
{
    // Leaving a field the user did not change writes nothing, so a mixed
    // field stays mixed.
    if (!edit->isModified())
        return;
    edit->setModified(false);
    Field* field = fieldOf(edit);
    if (!field)
        return;
    const QString typed = edit->text().trimmed();
    if (field->kind == Kind::Text) {
        commit(edit, edit->text());
        return;
    }
    if (typed.isEmpty()) {
        if (field->emptyClears)
            commit(edit, QVariant());
        else
            show(*field);
        return;
    }
    bool ok = false;
    QVariant value;
    if (field->kind == Kind::Integer)
        value = QLocale::c().toInt(typed, &ok);
    else
        value = QLocale::c().toDouble(typed, &ok);
    if (ok)
        commit(edit, value);
    else
        show(*field);
}

void SettingsFields::commit(const QWidget* widget, const QVariant& value)
{
    Field* field = fieldOf(widget);
    if (!field || m_attachments.isEmpty())
        return;
    // The list may change while the signals run (a window that reloads its
    // selection); the edit goes to the attachments shown when it was made.
    const auto attachments = m_attachments;
    const Write write = field->write;
    for (const auto& attachment : attachments)
        write(*attachment, value);
    for (const auto& attachment : attachments)
        emit attachmentChanged(attachment);
    refresh();
    emit edited();
}

void SettingsFields::refresh()
{
    for (Field& field : m_fields)
        show(field);
}

QString SettingsFields::textOf(const Field& field, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.kind) {
    case Kind::Integer:
        return QString::number(value.toInt());
    case Kind::Real: {
        // As few digits as say the value, never more than the field takes.
        QString shown = QString::number(value.toDouble(), 'f', field.decimals);
        if (shown.contains(u'.')) {
            while (shown.endsWith(u'0'))
                shown.chop(1);
            if (shown.endsWith(u'.'))
                shown.chop(1);
        }
        return shown;
    }
    default:
        return value.toString();
    }
}

void SettingsFields::show(Field& field)
{
    QWidget* widget = field.widget;
    bool enabled = !m_attachments.isEmpty();
    QVariant value;
    bool mixed = false;
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        MediaAttachment& attachment = *m_attachments[i];
        if (field.enabled && !field.enabled(attachment))
            enabled = false;
        const QVariant own = field.read(attachment);
        if (i == 0)
            value = own;
        else if (!mixed && own != value)
            mixed = true;
    }
    if (mixed)
        value = QVariant();
    widget->setEnabled(enabled);
    // A colour swatch keeps its title as its tip.
    const QString tip = field.kind == Kind::Color ? widget->accessibleName() : QString();
    widget->setToolTip(mixed ? tr("The selected attachments differ here.") : tip);

    switch (field.kind) {
    case Kind::Check: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setTristate(mixed);
        box->setCheckState(mixed ? Qt::PartiallyChecked
                                 : (value.toBool() ? Qt::Checked : Qt::Unchecked));
        break;
    }
    case Kind::Integer:
    case Kind::Real:
    case Kind::Text: {
        auto* edit = static_cast<QLineEdit*>(widget);
        edit->setText(textOf(field, value));
        edit->setPlaceholderText(mixed ? tr("Mixed") : QString());
        edit->setModified(false);
        break;
    }
    case Kind::Choice: {
        auto* combo = static_cast<QComboBox*>(widget);
        const int index = value.isValid() ? value.toInt() : -1;
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        break;
    }
    case Kind::Color: {
        auto* button = static_cast<ColorButton*>(widget);
        // Transparent shows the chooser's checkerboard: no one colour.
        button->setColor(mixed || !value.isValid() ? QColor(Qt::transparent)
                                                   : value.value<QColor>());
        break;
    }
    }
}
