#pragma once

#include "EditorFormatting.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class DraftEditor;
class QAction;
class QMenu;
class QMenuBar;
class RVTextView;

// The Format menu of a draft window: bold and italic in either editor;
// underline, the four alignments, the block quote, numbered and bulleted
// lists and the writing direction in the rich editor; closing the open tag
// and validating in the HTML source view. Each acts in the editor with the
// focus, is checked as that editor's selection is, and is disabled where it
// cannot act (the rich editor's items in the source view or a field, any of
// them in a read-only editor).
class DraftFormatMenu : public QObject {
    Q_OBJECT
public:
    // The source view's own items, after the formats.
    enum class Command { CloseTag, ValidateHTML };

    // Where the focus is, as the draft tells it.
    struct Focus {
        // The focused editor when it takes bold and italic, else null.
        std::function<DraftEditor*()> styledEditor;
        // The focused source view, else null.
        std::function<RVTextView*()> sourceView;
    };

    DraftFormatMenu(QMenuBar* bar, Focus focus, QObject* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    QAction* action(EditorFormat format) const { return m_actions.value(int(format)); }
    QAction* action(Command command) const { return m_actions.value(FormatCount + int(command)); }
    // Enables and checks the items for the editor with the focus.
    void validate();

private:
    static constexpr int FormatCount = int(EditorFormat::RightToLeft) + 1;

    // Adds the item of the format or command `item`, in the order of the
    // formats, then the commands.
    template <typename Item>
    QAction* add(QMenu* menu, Item item, const QString& text, const QKeySequence& shortcut,
                 bool checkable);
    void perform(EditorFormat format);
    void perform(Command command);
    // The focused editor's formats, when it has them and may use them now.
    EditorFormatting* formatting() const;
    // Follows the formats of `editor` while it has the focus.
    void follow(EditorFormatting* editor);

    Focus m_focus;
    QMenu* m_menu = nullptr;   // owned by the menu bar
    QList<QAction*> m_actions; // by format, then by command
    QPointer<QObject> m_followed;
    QMetaObject::Connection m_following;
};
