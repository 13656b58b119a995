// A draft's editing commands: lower pane, summary, style, reloading and reverting.
#pragma once

#include <QVariantMap>

class Draft;
struct DraftState;
class DraftEditors;
class DraftWindowLayout;

// The commands that change what a draft's editors show: the field in the
// lower pane, a summary made from the body, new colours after a style
// change, the entry taken anew, and the reverts to the saved post and to
// a revision with the Revisions menu they come from. Each commits the
// editors first.
class DraftEditing {
public:
    // Writes `state`: the lower pane's field, and the mode a revert brings back.
    DraftEditing(Draft& draft, DraftState& state, DraftEditors& editors);
    ~DraftEditing();

    // Shows `tag` in the lower pane, saving the text it showed into the entry.
    void toggleExtraEdit(int tag);
    // Fills the summary from the body and shows it in the lower pane.
    void createSummary();
    // Rebuilds the editors after a style change (PreferenceNews::editorStyleChanged).
    void refreshSource();
    // See Draft::reloadEntry.
    void reloadEntry();
    // Puts the saved post back into the entry and the editors (see
    // DraftDocument::revertToSaved).
    void revertDocumentToSaved();
    // Revert to Saved: asks first, naming what goes, then reverts.
    void askToRevert();
    // Commits (which records the text before and after the typing since the
    // last commit), then puts `revision`'s title and texts into the entry and
    // the editors and saves. Nothing for an empty revision.
    void revertToRevision(const QVariantMap& revision);
    // The window's Revisions menu.
    void rebuildRevisionMenu();

private:
    DraftEditors& editors() const { return m_editors; }
    DraftWindowLayout& layout() const;

    Draft& m_draft;
    DraftState& m_state;
    DraftEditors& m_editors;
};
