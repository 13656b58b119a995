#include "FlickrTagCompleter.h"

#include "PLUMETPreferences.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStringListModel>

FlickrTagCompleter::FlickrTagCompleter(QLineEdit* field, std::function<QStringList()> history)
    : QCompleter(field), m_field(field), m_model(new QStringListModel(history(), field)),
      m_history(std::move(history))
{
    setModel(m_model);
    setCaseSensitivity(Qt::CaseInsensitive);
    setModelSorting(QCompleter::UnsortedModel);
    setWidget(field);
    connect(field, &QLineEdit::textEdited, this, &FlickrTagCompleter::edited);
    connect(this, qOverload<const QString&>(&QCompleter::activated), this,
            &FlickrTagCompleter::chosen);
}

QStringList FlickrTagCompleter::storedHistory(const PLUMETPreferences* preferences)
{
    const QVariant stored =
        preferences ? preferences->value(QLatin1String(historyKey)) : QVariant();
    return stored.isValid() ? stored.toStringList()
                            : QStringList{QStringLiteral("blog"), QStringLiteral("plumet"),
                                          QStringLiteral("puppy")};
}

QStringList FlickrTagCompleter::completions(const QStringList& history, const QString& typed)
{
    QStringList found;
    for (const QString& tag : history)
        if (tag.startsWith(typed, Qt::CaseInsensitive))
            found << tag;
    return found;
}

QStringList FlickrTagCompleter::tagsOf(const QString& text)
{
    QStringList tags;
    for (const QString& piece : text.split(QLatin1Char(',')))
        if (const QString tag = piece.trimmed(); !tag.isEmpty())
            tags << tag;
    return tags;
}

void FlickrTagCompleter::edited()
{
    const QString text = m_field->text().left(m_field->cursorPosition());
    const QString typed = text.mid(text.lastIndexOf(QLatin1Char(',')) + 1).trimmed();
    m_model->setStringList(completions(m_history(), typed));
    if (typed.isEmpty()) {
        popup()->hide();
        return;
    }
    setCompletionPrefix(typed);
    complete();
}

void FlickrTagCompleter::chosen(const QString& tag)
{
    const QString text = m_field->text();
    const int cut = int(text.left(m_field->cursorPosition()).lastIndexOf(QLatin1Char(',')));
    m_field->setText((cut < 0 ? QString() : text.left(cut + 1) + QLatin1Char(' ')) + tag);
    emit tagInserted();
}
