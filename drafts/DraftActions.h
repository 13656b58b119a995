// Makes a draft window's commands, menus and toolbar, and keeps their states current.
#pragma once

#include <QList>
#include <QString>
#include <memory>

class Draft;
class DraftEditMenu;
class DraftFormatMenu;
class DraftPresets;
class DraftToolbar;
class QAction;
class QMenu;
class QToolBar;
class ToolbarController;

// The commands of a draft window in its File, Edit, Draft and Format menus
// and its toolbar. Each command calls the draft; validate() brings the
// enabled states and titles up to date, validateEditing() those of the
// commands that act on the focused editor, as the focus moves.
// Part of the Draft.
class DraftActions {
public:
    explicit DraftActions(Draft& draft);
    ~DraftActions();

    // Makes the commands and puts them in the window's menus and toolbar.
    void build();
    // See Draft::validateActions.
    void validate();
    // The enabled states of the commands that act on the focused editor
    // (Format menu, Edit menu, add-on items): a disabled command swallows
    // its shortcut.
    void validateEditing();

    QAction* switchEditorAction() const { return m_switchEditorAction; }
    QAction* toggleKeywordsAction() const { return m_toggleKeywordsAction; }
    QAction* toggleBloglistAction() const { return m_toggleBloglistAction; }
    QAction* refreshCategoriesAction() const { return m_refreshCategoriesAction; }
    QAction* createSummaryAction() const { return m_createSummaryAction; }
    QAction* publishAction() const { return m_publishAction; }
    QAction* previewAction() const { return m_previewAction; }
    QAction* saveAsStationeryAction() const { return m_saveAsStationeryAction; }
    QAction* changeDateAction() const { return m_changeDateAction; }
    QAction* manageTrackbackAction() const { return m_manageTrackbackAction; }
    QAction* wordCountAction() const { return m_wordCountAction; }
    QAction* mediaAction() const { return m_mediaAction; }
    // Opens the link tool for the focused editor's selection.
    QAction* insertLinkAction() const { return m_insertLinkAction; }
    DraftEditMenu* editMenu() const { return m_editMenu; }
    QAction* customTagsAction() const { return m_customTagsAction; }
    // New Preset… and Apply Preset, on the selected attachment.
    DraftPresets* presets() const { return m_presets.get(); }
    // The Format menu (see DraftFormatMenu): each item acts on the editor
    // with the focus and is enabled only while one that takes it has it.
    DraftFormatMenu* formatMenu() const { return m_formatMenu; }
    QAction* boldAction() const;
    QAction* italicAction() const;
    QAction* closeTagAction() const;
    QAction* validateHTMLAction() const;
    // The window's own Revisions submenu.
    QMenu* revisionMenu() const { return m_revisionMenu; }
    QToolBar* toolbar() const;
    ToolbarController* toolbarController() const { return m_toolbar; }

private:
    // The commands that insert into the text: links and media.
    void buildInsertionActions();
    // The window's customisable toolbar, its items running the commands above.
    void buildToolbar();

    Draft& m_draft;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_revertAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_switchEditorAction = nullptr;
    QAction* m_toggleKeywordsAction = nullptr;
    QAction* m_toggleBloglistAction = nullptr;
    QAction* m_refreshCategoriesAction = nullptr;
    QAction* m_createSummaryAction = nullptr;
    QAction* m_publishAction = nullptr;
    QAction* m_previewAction = nullptr;
    QAction* m_changeDateAction = nullptr;
    QAction* m_manageTrackbackAction = nullptr;
    QAction* m_wordCountAction = nullptr;
    QAction* m_saveAsStationeryAction = nullptr;
    QAction* m_insertLinkAction = nullptr;
    QAction* m_mediaAction = nullptr;
    DraftEditMenu* m_editMenu = nullptr;
    QAction* m_customTagsAction = nullptr;
    DraftFormatMenu* m_formatMenu = nullptr;
    std::unique_ptr<DraftPresets> m_presets;
    QMenu* m_revisionMenu = nullptr;
    std::unique_ptr<DraftToolbar> m_toolbarItems; // outlives the controller (a child of the window)
    ToolbarController* m_toolbar = nullptr;
};
