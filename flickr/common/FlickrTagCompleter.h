#pragma once

#include <QCompleter>
#include <QStringList>
#include <functional>

class PLUMETPreferences;
class QLineEdit;
class QStringListModel;

// Completes the tag being typed (the text after the last comma before the
// caret) in a field of comma-separated tags from the tags used before.
class FlickrTagCompleter : public QCompleter {
    Q_OBJECT
public:
    // A child of `field`; `history` is read anew at each edit, so tags added
    // to it later are offered too.
    FlickrTagCompleter(QLineEdit* field, std::function<QStringList()> history);

    // The preference both Flickr bundles keep the tags used before under.
    static constexpr auto historyKey = "fuflickr_tags_history";

    // The history as the preferences keep it, or the tags it starts with.
    static QStringList storedHistory(const PLUMETPreferences* preferences);
    // The entries of `history` that begin with `typed`, in any case, in
    // history order.
    static QStringList completions(const QStringList& history, const QString& typed);
    // The tags of a field's text: separated by commas, blanks around them
    // dropped.
    static QStringList tagsOf(const QString& text);

signals:
    // A tag chosen from the list has taken the place of the one being typed.
    void tagInserted();

private:
    void edited();
    void chosen(const QString& tag);

    QLineEdit* m_field;
    QStringListModel* m_model;
    std::function<QStringList()> m_history;
};
