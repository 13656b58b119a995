// Marks the misspelt words a source view shows and offers guesses for them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QPoint;
class QTextCursor;
class RVTextView;
class SpellChecker;

// The spelling of an RVTextView: the misspelt words of the lines in view, in
// text outside tags, are underlined a moment after the text or the scroll
// position changes; the marks are drawn over the text and never enter it.
//
// Reads its lines in view, their colouring and its scroll
// position; calls `marksChanged` once its marks have changed.
class SourceViewSpelling {
public:
    SourceViewSpelling(RVTextView& view, std::function<void()> marksChanged);
    ~SourceViewSpelling();

    // Takes "spell_check" (unset is on).
    void readPreference();
    bool continuousSpellChecking() const { return m_spellCheck; }
    void setContinuousSpellChecking(bool on);
    // A dictionary title or code (see SpellChecker).
    void setSpellingLanguage(const QString& language);
    // Marks the words anew, a moment later.
    void schedule() { m_timer.start(); }
    // The underlines, for the view's extra selections.
    const QList<QTextEdit::ExtraSelection>& marks() const { return m_marks; }

    // The word at `position` (viewport coordinates), its cursor in `wordCursor`.
    QString wordAt(const QPoint& position, QTextCursor* wordCursor) const;
    // Up to six guesses for a misspelt `word`; nothing when it is spelt
    // right or the spelling is not checked.
    std::optional<QStringList> guessesFor(const QString& word) const;

private:
    void updateSpelling();
    // The dictionary, read when first needed: reading one takes tens of
    // milliseconds, which a view that opens hidden or never checks a word
    // need not wait for.
    SpellChecker* speller() const;

    RVTextView& m_view;
    std::function<void()> m_marksChanged;
    bool m_spellCheck = true;
    mutable std::shared_ptr<SpellChecker> m_speller;
    // The language whose dictionary speller() reads before it answers.
    mutable std::optional<QString> m_pendingLanguage;
    QTimer m_timer;
    QList<QTextEdit::ExtraSelection> m_marks;
};
