#include "RichEditorMenu.h"

#include "DraftEditorHost.h"
#include "RichDrops.h"
#include "TKWebView.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

void RichEditorMenu::replaceHistoryItems(TKWebView& view, QMenu* menu)
{
    // The engine's own Undo and Redo would run its history, which knows
    // nothing of ours: ours stand in their place.
    const EditorEditState state = view.editState();
    for (const bool back : {true, false}) {
        QAction* engine = view.pageAction(back ? QWebEnginePage::Undo : QWebEnginePage::Redo);
        if (!menu->actions().contains(engine))
            continue;
        const QString name = back ? state.undoName : state.redoName;
        QString text = back ? TKWebView::tr("Undo") : TKWebView::tr("Redo");
        if (!name.isEmpty())
            text = back ? TKWebView::tr("Undo %1").arg(name) : TKWebView::tr("Redo %1").arg(name);
        auto* ours = new QAction(text, menu);
        ours->setEnabled(back ? state.canUndo : state.canRedo);
        QObject::connect(ours, &QAction::triggered, &view,
                         [&view, back] { back ? view.undo() : view.redo(); });
        menu->insertAction(engine, ours);
        menu->removeAction(engine);
    }
}

void RichEditorMenu::replacePasteItem(TKWebView& view, QMenu* menu)
{
    QAction* engine = view.pageAction(QWebEnginePage::Paste);
    if (!menu->actions().contains(engine))
        return;
    auto* ours = new QAction(engine->text(), menu);
    ours->setIcon(engine->icon());
    ours->setEnabled(view.isEditable() &&
                     (engine->isEnabled() || RichDrops::clipboardHoldsFiles()));
    QObject::connect(ours, &QAction::triggered, &view, [&view] { view.paste(); });
    menu->insertAction(engine, ours);
    menu->removeAction(engine);
}

void RichEditorMenu::fill(TKWebView& view, QMenu* menu, const RichEditorPage::ContextTarget& target)
{
    replaceHistoryItems(view, menu);
    replacePasteItem(view, menu);
    const QString imageId = target.imageId;
    const QString link = target.link;
    DraftEditorHost* draft = view.draft();
    QAction* first = menu->actions().value(0);
    if (!imageId.isEmpty()) {
        auto* edit = new QAction(TKWebView::tr("Edit Image..."), menu);
        edit->setEnabled(draft && draft->canDisplayAttachmentSheet());
        QObject::connect(edit, &QAction::triggered, &view,
                         [&view, imageId] { view.showAttachmentSheet(imageId); });
        menu->insertAction(first, edit);
        first = edit;
    }
    if (!link.isEmpty()) {
        // Opening or saving the link's target has no place in an editor.
        for (QAction* action : menu->actions()) {
            for (const QWebEnginePage::WebAction web :
                 {QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
                  QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewBackgroundTab,
                  QWebEnginePage::DownloadLinkToDisk, QWebEnginePage::DownloadImageToDisk,
                  QWebEnginePage::DownloadMediaToDisk, QWebEnginePage::Reload,
                  QWebEnginePage::ViewSource, QWebEnginePage::SavePage}) {
                if (action == view.pageAction(web))
                    menu->removeAction(action);
            }
        }
        first = menu->actions().value(0);
        auto* edit = new QAction(TKWebView::tr("Edit Link…"), menu);
        edit->setEnabled(draft != nullptr && view.isEditable());
        QObject::connect(edit, &QAction::triggered, &view, [&view] { editLink(view); });
        menu->insertAction(first, edit);
        auto* remove = new QAction(TKWebView::tr("Remove Link"), menu);
        remove->setEnabled(view.isEditable());
        QObject::connect(remove, &QAction::triggered, &view,
                         [&view] { view.editorPage()->removeLink(); });
        menu->insertAction(first, remove);
    }
    for (const QWebEnginePage::WebAction web :
         {QWebEnginePage::Reload, QWebEnginePage::ViewSource, QWebEnginePage::SavePage,
          QWebEnginePage::Back, QWebEnginePage::Forward}) {
        menu->removeAction(view.pageAction(web));
    }
    if (draft) {
        menu->addSeparator();
        const bool insertions = draft->canInsertWithClipboard();
        menu->addAction(TKWebView::tr("URL with Clipboard"), &view,
                        [draft] { draft->insertURLWithClipboard(); })
            ->setEnabled(insertions);
        menu->addAction(TKWebView::tr("Image with Clipboard"), &view,
                        [draft] { draft->insertImageWithClipboard(); })
            ->setEnabled(insertions);
    }
}

void RichEditorMenu::editLink(TKWebView& view)
{
    // The editor takes the focus first, then the link is selected, so that
    // what the tool makes updates it.
    view.setFocus(Qt::OtherFocusReason);
    QPointer<TKWebView> self(&view);
    view.editorPage()->selectLink([self](const PageAnswer<QVariantMap>& link) {
        if (!self || !self->draft() || !link.value)
            return;
        self->draft()->editLink(*link.value);
    });
}
