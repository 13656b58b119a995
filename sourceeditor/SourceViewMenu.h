// Builds a source view's right-click menu.
#pragma once

class QMenu;
class QPoint;
class RVTextView;
class SourceViewRuns;
class SourceViewSpelling;

// The context menu of an RVTextView at a point: the commands of the
// attachment run clicked, the guesses for a misspelt word, the standard
// editing commands, and the insertions from the clipboard the draft offers.
//
// Reads its draft, text and caret (and moves the caret to
// the click), the runs and the spelling's guesses.
class SourceViewMenu {
public:
    SourceViewMenu(RVTextView& view, SourceViewRuns& runs, const SourceViewSpelling& spelling);

    // The menu for a right click at `position` (viewport coordinates); the
    // caller owns it.
    QMenu* menuAt(const QPoint& position);

private:
    RVTextView& m_view;
    SourceViewRuns& m_runs;
    const SourceViewSpelling& m_spelling;
};
