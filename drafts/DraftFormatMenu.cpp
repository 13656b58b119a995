#include "DraftFormatMenu.h"

#include "DraftEditor.h"
#include "EditorFormatting.h"
#include "Localization.h"
#include "RVTextView.h"
#include "SourceViewValidation.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace {

bool isRichOnly(EditorFormat format)
{
    return format != EditorFormat::Bold && format != EditorFormat::Italic;
}

} // namespace

DraftFormatMenu::DraftFormatMenu(QMenuBar* bar, Focus focus, QObject* parent)
    : QObject(parent), m_focus(std::move(focus))
{
    using F = EditorFormat;
    using C = Command;
    m_menu = bar->addMenu(localized("Draft", "F&ormat"));
    add(m_menu, F::Bold, localized("Draft", "Bold"), QKeySequence::Bold, true);
    add(m_menu, F::Italic, localized("Draft", "Italic"), QKeySequence::Italic, true);
    add(m_menu, F::Underline, localized("Draft", "Underline"), QKeySequence::Underline, true);
    m_menu->addSeparator();
    add(m_menu, F::AlignLeft, localized("Draft", "Align Left"), QKeySequence(tr("Ctrl+Shift+L")),
        true);
    add(m_menu, F::AlignCenter, localized("Draft", "Center"), QKeySequence(tr("Ctrl+Shift+E")),
        true);
    add(m_menu, F::AlignRight, localized("Draft", "Align Right"), QKeySequence(tr("Ctrl+Shift+R")),
        true);
    add(m_menu, F::Justify, localized("Draft", "Justify"), QKeySequence(tr("Ctrl+Shift+J")), true);
    m_menu->addSeparator();
    add(m_menu, F::BlockQuote, localized("Draft", "Block Quote"), QKeySequence(tr("Ctrl+'")), true);
    add(m_menu, F::NumberedList, localized("Draft", "Numbered List"),
        QKeySequence(tr("Ctrl+Shift+O")), true);
    add(m_menu, F::BulletedList, localized("Draft", "Bulleted List"),
        QKeySequence(tr("Ctrl+Shift+B")), true);
    QMenu* direction = m_menu->addMenu(localized("Draft", "Writing Direction"));
    add(direction, F::LeftToRight, localized("Draft", "Left to Right"), {}, true);
    add(direction, F::RightToLeft, localized("Draft", "Right to Left"), {}, true);
    m_menu->addSeparator();
    add(m_menu, C::CloseTag, localized("Draft", "Close Tag"), QKeySequence(tr("Ctrl+Alt+.")),
        false);
    add(m_menu, C::ValidateHTML, localized("Draft", "Validate HTML"),
        QKeySequence(tr("Ctrl+Alt+V")), false);
    // The alignments and the directions are each one choice.
    auto* alignments = new QActionGroup(this);
    for (F format : {F::AlignLeft, F::AlignCenter, F::AlignRight, F::Justify})
        alignments->addAction(action(format));
    auto* directions = new QActionGroup(this);
    for (F format : {F::LeftToRight, F::RightToLeft})
        directions->addAction(action(format));
    for (QMenu* shown : {m_menu, direction})
        connect(shown, &QMenu::aboutToShow, this, &DraftFormatMenu::validate);
    validate();
}

template <typename Item>
QAction* DraftFormatMenu::add(QMenu* menu, Item item, const QString& text,
                              const QKeySequence& shortcut, bool checkable)
{
    auto* made = new QAction(text, menu);
    made->setShortcut(shortcut);
    made->setCheckable(checkable);
    connect(made, &QAction::triggered, this, [this, item] { perform(item); });
    menu->addAction(made);
    m_actions.append(made);
    Q_ASSERT(m_actions.size() == (std::is_same_v<Item, Command> ? FormatCount : 0) + int(item) + 1);
    return made;
}

EditorFormatting* DraftFormatMenu::formatting() const
{
    DraftEditor* styled = m_focus.styledEditor ? m_focus.styledEditor() : nullptr;
    return dynamic_cast<EditorFormatting*>(styled);
}

void DraftFormatMenu::follow(EditorFormatting* editor)
{
    auto* object = dynamic_cast<QObject*>(editor);
    if (object == m_followed && (object || !m_followed.isNull()))
        return;
    disconnect(m_following);
    m_followed = object;
    // The checks follow the selection while the editor has the focus: the
    // page reports its state after it changed.
    if (editor)
        m_following = editor->whenFormatsChange(this, [this] { validate(); });
}

void DraftFormatMenu::validate()
{
    DraftEditor* styled = m_focus.styledEditor ? m_focus.styledEditor() : nullptr;
    RVTextView* source = m_focus.sourceView ? m_focus.sourceView() : nullptr;
    EditorFormatting* rich = formatting();
    follow(rich);
    const bool formats = rich && rich->canFormat();
    for (int k = 0; k < FormatCount; ++k) {
        const auto format = EditorFormat(k);
        QAction* item = action(format);
        const bool enabled = isRichOnly(format) ? formats : (styled && (!rich || formats));
        item->setEnabled(enabled);
        item->setChecked(enabled && rich && rich->hasFormat(format));
    }
    const bool editableSource = source && !source->isReadOnly();
    action(Command::CloseTag)->setEnabled(editableSource);
    action(Command::ValidateHTML)->setEnabled(source != nullptr);
    // The writing direction's submenu opens only when one of its items can act.
    if (auto* direction = qobject_cast<QMenu*>(action(EditorFormat::LeftToRight)->parent()))
        direction->menuAction()->setEnabled(action(EditorFormat::LeftToRight)->isEnabled() ||
                                            action(EditorFormat::RightToLeft)->isEnabled());
}

void DraftFormatMenu::perform(EditorFormat format)
{
    DraftEditor* styled = m_focus.styledEditor ? m_focus.styledEditor() : nullptr;
    EditorFormatting* rich = formatting();
    if (rich && rich->canFormat())
        rich->applyFormat(format);
    else if (styled && !rich && format == EditorFormat::Bold)
        styled->bold();
    else if (styled && !rich && format == EditorFormat::Italic)
        styled->italic();
    // Until the editor reports the selection's new state, the checks show
    // the one it had.
    validate();
}

void DraftFormatMenu::perform(Command command)
{
    RVTextView* source = m_focus.sourceView ? m_focus.sourceView() : nullptr;
    switch (command) {
    case Command::CloseTag:
        if (source && !source->isReadOnly())
            source->closeOpenTag();
        break;
    case Command::ValidateHTML:
        if (source)
            source->validation().validateHTML();
        break;
    }
    validate();
}
