#include "DraftFormatMenu.h"

#include "DraftEditor.h"
#include "EditorFormatting.h"
#include "Localization.h"
#include "RVTextView.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace {

using Format = EditorFormatting::Format;

// The format each rich-only command gives, in the order of the commands.
constexpr Format Formats[] = {
    Format::Bold,         Format::Italic,       Format::Underline,   Format::AlignLeft,
    Format::AlignCenter,  Format::AlignRight,   Format::Justify,     Format::BlockQuote,
    Format::NumberedList, Format::BulletedList, Format::LeftToRight, Format::RightToLeft,
};

bool isRichOnly(DraftFormatMenu::Command command)
{
    return command >= DraftFormatMenu::Command::Underline &&
           command <= DraftFormatMenu::Command::RightToLeft;
}

} // namespace

DraftFormatMenu::DraftFormatMenu(QMenuBar* bar, Focus focus, QObject* parent)
    : QObject(parent), m_focus(std::move(focus))
{
    using C = Command;
    m_menu = bar->addMenu(localized("Draft", "F&ormat"));
    add(m_menu, C::Bold, localized("Draft", "Bold"), QKeySequence::Bold, true);
    add(m_menu, C::Italic, localized("Draft", "Italic"), QKeySequence::Italic, true);
    add(m_menu, C::Underline, localized("Draft", "Underline"), QKeySequence::Underline, true);
    m_menu->addSeparator();
    add(m_menu, C::AlignLeft, localized("Draft", "Align Left"), QKeySequence(tr("Ctrl+Shift+L")),
        true);
    add(m_menu, C::AlignCenter, localized("Draft", "Center"), QKeySequence(tr("Ctrl+Shift+E")),
        true);
    add(m_menu, C::AlignRight, localized("Draft", "Align Right"), QKeySequence(tr("Ctrl+Shift+R")),
        true);
    add(m_menu, C::Justify, localized("Draft", "Justify"), QKeySequence(tr("Ctrl+Shift+J")), true);
    m_menu->addSeparator();
    add(m_menu, C::BlockQuote, localized("Draft", "Block Quote"), QKeySequence(tr("Ctrl+'")), true);
    add(m_menu, C::NumberedList, localized("Draft", "Numbered List"),
        QKeySequence(tr("Ctrl+Shift+O")), true);
    add(m_menu, C::BulletedList, localized("Draft", "Bulleted List"),
        QKeySequence(tr("Ctrl+Shift+B")), true);
    QMenu* direction = m_menu->addMenu(localized("Draft", "Writing Direction"));
    add(direction, C::LeftToRight, localized("Draft", "Left to Right"), {}, true);
    add(direction, C::RightToLeft, localized("Draft", "Right to Left"), {}, true);
    m_menu->addSeparator();
    add(m_menu, C::CloseTag, localized("Draft", "Close Tag"), QKeySequence(tr("Ctrl+Alt+.")),
        false);
    add(m_menu, C::ValidateHTML, localized("Draft", "Validate HTML"),
        QKeySequence(tr("Ctrl+Alt+V")), false);
    // The alignments and the directions are each one choice.
    auto* alignments = new QActionGroup(this);
    for (C command : {C::AlignLeft, C::AlignCenter, C::AlignRight, C::Justify})
        alignments->addAction(action(command));
    auto* directions = new QActionGroup(this);
    for (C command : {C::LeftToRight, C::RightToLeft})
        directions->addAction(action(command));
    for (QMenu* shown : {m_menu, direction})
        connect(shown, &QMenu::aboutToShow, this, &DraftFormatMenu::validate);
    validate();
}

QAction* DraftFormatMenu::add(QMenu* menu, Command command, const QString& text,
                              const QKeySequence& shortcut, bool checkable)
{
    auto* item = new QAction(text, menu);
    item->setShortcut(shortcut);
    item->setCheckable(checkable);
    connect(item, &QAction::triggered, this, [this, command] { perform(command); });
    menu->addAction(item);
    m_actions.append(item);
    Q_ASSERT(m_actions.size() == int(command) + 1);
    return item;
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
    for (int k = 0; k < int(std::size(Formats)); ++k) {
        const auto command = Command(k);
        QAction* item = action(command);
        const bool enabled = isRichOnly(command) ? formats : (styled && (!rich || formats));
        item->setEnabled(enabled);
        item->setChecked(enabled && rich && rich->hasFormat(Formats[k]));
    }
    const bool editableSource = source && !source->isReadOnly();
    action(Command::CloseTag)->setEnabled(editableSource);
    action(Command::ValidateHTML)->setEnabled(source != nullptr);
    // The writing direction's submenu opens only when one of its items can act.
    if (auto* direction = qobject_cast<QMenu*>(action(Command::LeftToRight)->parent()))
        direction->menuAction()->setEnabled(action(Command::LeftToRight)->isEnabled() ||
                                            action(Command::RightToLeft)->isEnabled());
}

void DraftFormatMenu::perform(Command command)
{
    DraftEditor* styled = m_focus.styledEditor ? m_focus.styledEditor() : nullptr;
    RVTextView* source = m_focus.sourceView ? m_focus.sourceView() : nullptr;
    EditorFormatting* rich = formatting();
    switch (command) {
    case Command::CloseTag:
        if (source && !source->isReadOnly())
            source->closeOpenTag();
        break;
    case Command::ValidateHTML:
        if (source)
            source->validateHTML();
        break;
    case Command::Bold:
    case Command::Italic:
        if (rich && rich->canFormat())
            rich->applyFormat(Formats[int(command)]);
        else if (styled && !rich)
            command == Command::Bold ? styled->bold() : styled->italic();
        break;
    default:
        if (rich && rich->canFormat())
            rich->applyFormat(Formats[int(command)]);
        break;
    }
    // Until the editor reports the selection's new state, the checks show
    // the one it had.
    validate();
}
