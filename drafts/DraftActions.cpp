#include "DraftActions.h"

#include "Account.h"
#include "AddonManager.h"
#include "Attachment.h"
#include "Blog.h"
#include "Draft.h"
#include "DraftAddons.h"
#include "DraftEditMenu.h"
#include "DraftEditing.h"
#include "DraftEditor.h"
#include "DraftExtensions.h"
#include "DraftFocus.h"
#include "DraftFormatMenu.h"
#include "DraftPanels.h"
#include "DraftPresets.h"
#include "DraftToolbar.h"
#include "DraftWindowLayout.h"
#include "Localization.h"
#include "PLUMETPluginProtocol.h"
#include "Presets.h"
#include "RVDraftWindow.h"
#include "RVSubView.h"
#include "RVTagTool.h"
#include "StandardKeys.h"
#include "ToolbarController.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QToolBar>

DraftActions::DraftActions(Draft& draft, DraftFocus& focus, DraftAddons& addons)
    : m_draft(draft), m_focus(focus), m_addons(addons)
{
}

DraftActions::~DraftActions() = default;

void DraftActions::build()
{
    RVDraftWindow* window = m_draft.window();
    auto make = [this, window](const QString& text, const QKeySequence& shortcut, auto slot) {
        auto* action = new QAction(text, window);
        action->setShortcut(shortcut);
        QObject::connect(action, &QAction::triggered, &m_draft, slot);
        return action;
    };
    m_saveAction = make(localized("Draft", "Save"), QKeySequence(), &Draft::saveDocument);
    m_saveAsAction = make(localized("Draft", "Save As…"), QKeySequence(), &Draft::askToSaveAs);
    m_revertAction = make(localized("Draft", "Revert to Saved"), QKeySequence(),
                          [this] { m_draft.editing().askToRevert(); });
    m_closeAction = make(localized("Draft", "Close"), QKeySequence(), [this] {
        if (m_draft.window())
            m_draft.window()->close();
    });
    // Ctrl+S, Ctrl+Shift+S and Ctrl+W whatever the desktop's key scheme.
    StandardKeys::apply(m_saveAction, QKeySequence::Save);
    StandardKeys::apply(m_saveAsAction, QKeySequence::SaveAs);
    StandardKeys::apply(m_closeAction, QKeySequence::Close);
    m_switchEditorAction =
        make(localized("Draft", "Make HTML Text"), QKeySequence(Draft::tr("Ctrl+Shift+H")),
             [this] { m_draft.switchEditor(); });
    m_toggleKeywordsAction =
        make(localized("Draft", "Show Keywords"), QKeySequence(), &Draft::toggleKeywords);
    m_toggleKeywordsAction->setCheckable(true);
    m_toggleBloglistAction =
        make(localized("Draft", "Show Blog List"), QKeySequence(), &Draft::toggleBloglist);
    m_toggleBloglistAction->setCheckable(true);
    m_refreshCategoriesAction =
        make(localized("Draft", "Refresh Categories"), QKeySequence(), [this] {
            if (DraftExtensions::sharedInstance().refreshCategories)
                DraftExtensions::sharedInstance().refreshCategories(m_draft);
        });
    m_createSummaryAction = make(localized("Draft", "Create Summary"), QKeySequence(),
                                 [this] { m_draft.editing().createSummary(); });
    m_createSummaryAction->setToolTip(localized("Draft", "Create a summary"));
    m_publishAction = make(localized("Draft", "Publish"), QKeySequence(Draft::tr("Ctrl+Shift+P")),
                           &Draft::publish);
    m_publishAction->setToolTip(localized("Draft", "Publish Draft"));
    // The main window's Preview Draft, with its keys, for this draft.
    m_previewAction = make(localized("Draft", "Preview Draft"),
                           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [this] {
                               if (DraftExtensions::sharedInstance().previewDraft)
                                   DraftExtensions::sharedInstance().previewDraft(m_draft);
                           });
    m_changeDateAction = make(localized("Draft", "Adjust Time…"), QKeySequence(),
                              [this] { m_draft.panels()->changeDate(); });
    m_changeDateAction->setToolTip(localized("Draft", "Adjust Published Time and Date"));
    m_manageTrackbackAction = make(localized("Draft", "Trackbacks…"), QKeySequence(),
                                   [this] { m_draft.panels()->manageTrackback(); });
    m_manageTrackbackAction->setToolTip(localized("Draft", "Manage Trackback URLs"));
    m_wordCountAction = make(localized("Draft", "Word Count"), QKeySequence(),
                             [this] { m_draft.panels()->wordCount(); });
    m_wordCountAction->setToolTip(localized("Draft", "Calculate Text Statistics"));
    m_saveAction->setToolTip(localized("Draft", "Saves Draft or Post"));
    m_saveAsStationeryAction =
        make(localized("Draft", "Save As Stationery…"), QKeySequence(), &Draft::saveAsStationery);

    // The presets, on the attachment selected in the focused editor.
    m_presets = std::make_unique<DraftPresets>(Presets::sharedInstance(), window, [this] {
        DraftEditor* editor = m_draft.focusedEditor();
        const QString key = editor ? editor->selectedAttachmentKey() : QString();
        if (key.isEmpty())
            return AttachmentPtr();
        // Only the draft's own: a look-up in the library would list the key.
        for (const AttachmentPtr& attachment : m_draft.allAttachments()) {
            if (attachment && attachment->uniqueID() == key)
                return attachment;
        }
        return AttachmentPtr();
    });
    buildInsertionActions();
    m_customTagsAction = make(localized("Draft", "Custom Tags"), QKeySequence(),
                              [] { RVTagTool::sharedInstance().showWindow(); });
    m_customTagsAction->setToolTip(localized("Draft", "Edit custom HTML tags"));

    QMenuBar* menus = window->menuBar();
    QMenu* file = menus->addMenu(localized("Draft", "&File"));
    file->addActions({m_saveAction, m_saveAsAction, m_saveAsStationeryAction, m_revertAction});
    file->addSeparator();
    file->addAction(m_closeAction);
    m_editMenu = new DraftEditMenu(
        menus, [this] { return m_draft.focusedEditor(); }, &m_draft);
    QMenu* draft = menus->addMenu(localized("Draft", "&Draft"));
    draft->addActions({m_switchEditorAction, m_toggleKeywordsAction, m_toggleBloglistAction});
    draft->addSeparator();
    draft->addActions({m_createSummaryAction, m_changeDateAction, m_manageTrackbackAction,
                       m_wordCountAction, m_refreshCategoriesAction});
    draft->addSeparator();
    draft->addActions({m_insertLinkAction, m_mediaAction, m_presets->newPresetAction(),
                       m_presets->applyPresetAction()});
    m_revisionMenu = draft->addMenu(localized("Draft", "Revisions"));
    m_revisionMenu->setEnabled(false);
    draft->addSeparator();
    draft->addActions({m_previewAction, m_publishAction});
    for (QMenu* menu : {file, draft})
        QObject::connect(menu, &QMenu::aboutToShow, &m_draft, &Draft::validateActions);
    m_formatMenu =
        new DraftFormatMenu(menus,
                            DraftFormatMenu::Focus{[this] { return m_focus.styledEditor(); },
                                                   [this] { return m_focus.focusedSourceView(); }},
                            &m_draft);
    QObject::connect(m_formatMenu->menu(), &QMenu::aboutToShow, &m_draft,
                     [this] { validateEditing(); });
    // The program's one custom-tag menu shows in every draft window, its
    // items applying their tag in the editor that has the focus.
    if (RVTagTool::instanceExists()) {
        if (QMenu* tags = RVTagTool::sharedInstance().customTagMenu())
            menus->addMenu(tags);
        // A tag's shortcut that one of this window's commands owns stays unbound.
        RVTagTool::sharedInstance().rebuildMenu();
    }
    m_addons.build();

    buildToolbar();

    QObject::connect(qApp, &QApplication::focusChanged, &m_draft, [this] { validateEditing(); });
    validateEditing();
}

void DraftActions::buildToolbar()
{
    QHash<QString, QAction*> commands{
        {QLatin1String(DraftToolbar::publishItem), m_publishAction},
        {QLatin1String(DraftToolbar::saveItem), m_saveAction},
        {QLatin1String(DraftToolbar::customTagsItem), m_customTagsAction},
        {QLatin1String(DraftToolbar::summaryItem), m_createSummaryAction},
        {QLatin1String(DraftToolbar::adjustTimeItem), m_changeDateAction},
        {QLatin1String(DraftToolbar::trackbackItem), m_manageTrackbackAction},
        {QLatin1String(DraftToolbar::wordCountItem), m_wordCountAction},
        {QLatin1String(DraftToolbar::mediaItem), m_mediaAction},
    };
    m_toolbarItems =
        std::make_unique<DraftToolbar>(DraftToolbar::Commands{
                                           commands,
                                           [this](const QString& key) { m_draft.callAddon(key); },
                                           [this] { return m_addons.itemsEnabled(); },
                                       },
                                       &AddonManager::sharedInstance());
    m_toolbar = new ToolbarController(QLatin1String(DraftToolbar::identifier), *m_toolbarItems,
                                      m_draft.window());
    // Each item follows its menu command's enabled state as it changes.
    for (QAction* command : std::as_const(commands)) {
        QObject::connect(command, &QAction::changed, m_toolbar,
                         [toolbar = m_toolbar] { toolbar->validateVisibleItems(); });
    }
    m_toolbar->validateVisibleItems();
}

QAction* DraftActions::boldAction() const
{
    return m_formatMenu ? m_formatMenu->action(EditorFormat::Bold) : nullptr;
}

QAction* DraftActions::italicAction() const
{
    return m_formatMenu ? m_formatMenu->action(EditorFormat::Italic) : nullptr;
}

QAction* DraftActions::closeTagAction() const
{
    return m_formatMenu ? m_formatMenu->action(DraftFormatMenu::Command::CloseTag) : nullptr;
}

QAction* DraftActions::validateHTMLAction() const
{
    return m_formatMenu ? m_formatMenu->action(DraftFormatMenu::Command::ValidateHTML) : nullptr;
}

QToolBar* DraftActions::toolbar() const
{
    return m_toolbar ? m_toolbar->toolBar() : nullptr;
}

void DraftActions::buildInsertionActions()
{
    m_insertLinkAction = new QAction(localized("Draft", "Insert Link…"), m_draft.window());
    m_insertLinkAction->setEnabled(false);
    QObject::connect(m_insertLinkAction, &QAction::triggered, &m_draft, &Draft::openURLTool);
    m_mediaAction = new QAction(localized("Draft", "Import Media"), m_draft.window());
    m_mediaAction->setToolTip(localized("Draft", "Import images, sound and movies"));
    m_mediaAction->setEnabled(false);
    QObject::connect(m_mediaAction, &QAction::triggered, &m_draft, &Draft::showMediaImport);
}

void DraftActions::validate()
{
    Blog* owning = m_draft.blog();
    Account* account = owning ? owning->account() : nullptr;
    PLUMETPluginProtocol* plugin = account ? account->plugin() : nullptr;
    DraftExtensions& extensions = DraftExtensions::sharedInstance();

    m_switchEditorAction->setText(m_draft.mode() == Draft::RichMode
                                      ? localized("Draft", "Make HTML Text")
                                      : localized("Draft", "Make Rich Text"));
    m_switchEditorAction->setEnabled(m_draft.richEditorsAvailable());
    m_toggleBloglistAction->setChecked(!m_draft.layout().blogListView()->isHidden());
    m_toggleBloglistAction->setEnabled(owning != nullptr);
    m_toggleKeywordsAction->setEnabled(plugin && plugin->hasKeywordsField());
    m_toggleKeywordsAction->setChecked(!m_draft.layout().keywordView()->isHidden());
    m_refreshCategoriesAction->setEnabled(extensions.refreshCategories && plugin &&
                                          plugin->hasCategories() && account &&
                                          !account->isCritical());
    m_createSummaryAction->setEnabled(DraftToolbar::canCreateSummary(m_draft.paneCode()));
    m_publishAction->setEnabled(bool(extensions.publish));
    m_previewAction->setEnabled(bool(extensions.previewDraft));
    const bool hasEntry = m_draft.entry() != nullptr;
    m_changeDateAction->setEnabled(hasEntry);
    m_manageTrackbackAction->setEnabled(hasEntry);
    m_wordCountAction->setEnabled(hasEntry);
    m_mediaAction->setEnabled(hasEntry && bool(extensions.importMedia));
    m_saveAsStationeryAction->setEnabled(bool(extensions.saveAsStationery));
    m_presets->validate();
}

void DraftActions::validateEditing()
{
    // The focus also moves while the window is torn down.
    if (m_draft.isClosed() || !m_draft.window() || !m_formatMenu)
        return;
    m_formatMenu->validate();
    if (m_insertLinkAction)
        m_insertLinkAction->setEnabled(m_focus.focusedEditor() != nullptr);
    if (m_editMenu)
        m_editMenu->validate();
    m_addons.validate();
    // The add-on items follow the add-on menu's state.
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
}
