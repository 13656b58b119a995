#include "DraftEditMenu.h"

#include "CommandFocus.h"
#include "ContentView.h"
#include "DraftEditor.h"
#include "FindPanelController.h"
#include "Localization.h"
#include "StandardKeys.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace {

// The web view holding the focus, in the focus's own window.
ContentView* webViewAt(QWidget* focus)
{
    ContentView* web = ContentView::of(focus);
    return web && web->widget()->window() == focus->window() ? web : nullptr;
}

// The widget's own slot, when it has one (line edits, text views).
bool hasSlot(QWidget* widget, const char* signature)
{
    return widget && widget->metaObject()->indexOfMethod(signature) >= 0;
}

struct ClipboardCommand {
    DraftEditMenu::Command command;
    const char* slot;
    const char* signature;
    ContentView::EditAction web;
};

constexpr ClipboardCommand clipboardCommands[] = {
    {DraftEditMenu::Command::Cut, "cut", "cut()", ContentView::EditAction::Cut},
    {DraftEditMenu::Command::Copy, "copy", "copy()", ContentView::EditAction::Copy},
    {DraftEditMenu::Command::Paste, "paste", "paste()", ContentView::EditAction::Paste},
    {DraftEditMenu::Command::SelectAll, "selectAll", "selectAll()",
     ContentView::EditAction::SelectAll},
};

} // namespace

DraftEditMenu::DraftEditMenu(QMenuBar* bar, std::function<DraftEditor*()> focusedEditor,
                             QObject* parent)
    : QObject(parent), m_focusedEditor(std::move(focusedEditor))
{
    m_menu = bar->addMenu(localized("Draft", "&Edit"));
    add(m_menu, Command::Undo, localized("Draft", "Undo"), QKeySequence::Undo);
    add(m_menu, Command::Redo, localized("Draft", "Redo"), QKeySequence::Redo);
    m_menu->addSeparator();
    add(m_menu, Command::Cut, localized("Draft", "Cut"), QKeySequence::Cut);
    add(m_menu, Command::Copy, localized("Draft", "Copy"), QKeySequence::Copy);
    add(m_menu, Command::Paste, localized("Draft", "Paste"), QKeySequence::Paste);
    add(m_menu, Command::PasteAsEncoded, localized("Draft", "Paste as Encoded"),
        QKeySequence(tr("Ctrl+Shift+V")));
    add(m_menu, Command::SelectAll, localized("Draft", "Select All"), QKeySequence::SelectAll);
    m_menu->addSeparator();
    QMenu* find = m_menu->addMenu(localized("Draft", "Find"));
    add(find, Command::FindAndReplace, localized("Draft", "Find and Replace…"), QKeySequence::Find);
    add(find, Command::FindNext, localized("Draft", "Find Next"), QKeySequence::FindNext);
    add(find, Command::FindPrevious, localized("Draft", "Find Previous"),
        QKeySequence::FindPrevious);
    add(find, Command::UseSelectionForFind, localized("Draft", "Use Selection for Find"),
        QKeySequence(tr("Ctrl+E")));
    for (QMenu* shown : {m_menu, find})
        connect(shown, &QMenu::aboutToShow, this, &DraftEditMenu::validate);
    validate();
}

QAction* DraftEditMenu::add(QMenu* menu, Command command, const QString& text,
                            QKeySequence::StandardKey key)
{
    QAction* action = add(menu, command, text, QKeySequence());
    StandardKeys::apply(action, key);
    return action;
}

QAction* DraftEditMenu::add(QMenu* menu, Command command, const QString& text,
                            const QKeySequence& shortcut)
{
    auto* action = new QAction(text, menu);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, command] { perform(command); });
    menu->addAction(action);
    m_actions.append(action);
    Q_ASSERT(m_actions.size() == int(command) + 1);
    return action;
}

QAction* DraftEditMenu::action(Command command) const
{
    return m_actions.value(int(command));
}

void DraftEditMenu::validateHistory(DraftEditor* editor, QWidget* focus)
{
    bool canUndo = false, canRedo = false;
    QString undoName, redoName;
    if (editor) {
        const EditorEditState state = editor->editState();
        canUndo = state.canUndo;
        canRedo = state.canRedo;
        undoName = state.undoName;
        redoName = state.redoName;
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        canUndo = line->isUndoAvailable();
        canRedo = line->isRedoAvailable();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        canUndo = !plain->isReadOnly() && plain->document()->isUndoAvailable();
        canRedo = !plain->isReadOnly() && plain->document()->isRedoAvailable();
    } else if (hasSlot(focus, "undo()")) {
        canUndo = canRedo = true;
    }
    action(Command::Undo)->setEnabled(canUndo);
    action(Command::Redo)->setEnabled(canRedo);
    action(Command::Undo)
        ->setText(undoName.isEmpty() ? localized("Draft", "Undo")
                                     : localized("Draft", "Undo %1").arg(undoName));
    action(Command::Redo)
        ->setText(redoName.isEmpty() ? localized("Draft", "Redo")
                                     : localized("Draft", "Redo %1").arg(redoName));
}

void DraftEditMenu::validate()
{
    QWidget* focus = CommandFocus::widget();
    DraftEditor* editor = m_focusedEditor ? m_focusedEditor() : nullptr;
    validateHistory(editor, focus);
    // What the focused text holds: a selection to cut or copy, and whether
    // it takes what is cut or pasted.
    bool text = true, selection = false, editable = false;
    if (editor) {
        const EditorEditState state = editor->editState();
        selection = state.hasSelection;
        editable = state.editable;
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        selection = line->hasSelectedText();
        editable = !line->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        selection = plain->textCursor().hasSelection();
        editable = !plain->isReadOnly();
    } else if (webViewAt(focus)) {
        selection = true;
    } else {
        text = false;
    }
    action(Command::Cut)->setEnabled(text && selection && editable);
    action(Command::Copy)->setEnabled(text && selection);
    action(Command::Paste)->setEnabled(text && editable);
    action(Command::SelectAll)->setEnabled(text);
    action(Command::PasteAsEncoded)->setEnabled(editor && editor->canPasteAsEncoded());
    // The find panel searches the editors, not the fields above them.
    const bool searchable = editor && FindPanelController::canSearch(focus);
    for (Command command : {Command::FindAndReplace, Command::FindNext, Command::FindPrevious,
                            Command::UseSelectionForFind})
        action(command)->setEnabled(searchable);
}

void DraftEditMenu::perform(Command command)
{
    QWidget* focus = CommandFocus::widget();
    DraftEditor* editor = m_focusedEditor ? m_focusedEditor() : nullptr;
    switch (command) {
    case Command::Undo:
    case Command::Redo:
        if (editor)
            command == Command::Undo ? editor->undo() : editor->redo();
        else if (hasSlot(focus, "undo()"))
            QMetaObject::invokeMethod(focus, command == Command::Undo ? "undo" : "redo");
        return;
    case Command::PasteAsEncoded:
        if (editor && editor->canPasteAsEncoded())
            editor->pasteAsEncoded();
        return;
    case Command::SelectAll:
        // An editor selects all it holds its own way (the rich editor its
        // whole content, whatever divisions the post has).
        if (editor) {
            editor->selectWholeContent();
            return;
        }
        [[fallthrough]];
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
        for (const ClipboardCommand& clipboard : clipboardCommands) {
            if (clipboard.command != command)
                continue;
            if (ContentView* web = webViewAt(focus))
                web->triggerEditAction(clipboard.web);
            else if (hasSlot(focus, clipboard.signature))
                QMetaObject::invokeMethod(focus, clipboard.slot);
        }
        return;
    case Command::FindAndReplace:
    case Command::FindNext:
    case Command::FindPrevious:
    case Command::UseSelectionForFind: {
        if (!editor || !FindPanelController::canSearch(focus))
            return;
        static constexpr int tags[] = {
            FindPanelController::ShowPanel, FindPanelController::FindNext,
            FindPanelController::FindPrevious, FindPanelController::UseSelectionForFind};
        const int tag = tags[int(command) - int(Command::FindAndReplace)];
        if (FindPanelController* panel = FindPanelController::sharedInstance())
            panel->findInWebView(focus, tag);
        return;
    }
    }
}
