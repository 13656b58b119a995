#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <vector>

// The completions of the link tool's address field, for a QCompleter shown
// unfiltered over it: the history addresses that go on from what was typed.
//
// A leading "http://" or "https://" counts on neither side: "www.ex" and
// "http://www.ex" both complete "https://www.example.com/". The typed text
// must begin each completion, case-sensitively, and a completion must
// reach past the partial word being typed (the text after the last
// character that is neither a letter nor a digit). A row shows the whole
// address the field will hold: under the scheme that was typed, else under
// the history address's own, so a completion never loses its "https".
//
// The addresses are kept sorted without their scheme, so each key costs two
// binary searches whatever the history's size.
class URLCompletionModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit URLCompletionModel(QObject* parent = nullptr);

    // The history's addresses, in any order; nulls and empties are skipped.
    void setAddresses(const QStringList& addresses);
    // Completions for the field's whole text.
    void complete(const QString& typed);
    void clear();
    // The row the completer starts on: 0 when there is exactly one, else -1.
    int selectedIndex() const { return rowCount() == 1 ? 0 : -1; }

    // The rule on its own, as the original's completion delegate answers:
    // for each completion the part of the address (scheme stripped) from the
    // partial word's start `wordStart` (a position in `typed`) on. In
    // history order; *selected as selectedIndex().
    static QStringList partialCompletions(const QStringList& addresses, const QString& typed,
                                          qsizetype wordStart, int* selected = nullptr);
    // Where the partial word of `text` starts.
    static qsizetype partialWordStart(const QString& text);
    // The length of a leading "http://" or "https://" that has more after it.
    static qsizetype schemeLength(const QString& address);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        QString rest;   // the address without a leading http(s) scheme
        QString scheme; // what was stripped ("" when nothing)
    };

    std::vector<Entry> m_entries; // sorted by rest
    qsizetype m_first = 0;
    qsizetype m_count = 0;
    QString m_typedScheme;
};
