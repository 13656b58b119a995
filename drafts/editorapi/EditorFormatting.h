#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

// The formatting commands of styled text, one list for the Format menu, the
// rich editor's style bar and the commands its page runs.
enum class EditorFormat {
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Justify,
    BlockQuote,
    NumberedList,
    BulletedList,
    LeftToRight,
    RightToLeft
};

// The formats an editor of styled text (the rich editor) offers a draft
// window's Format menu: what the selection has, for the menu's checks, and
// the command for each. An editor that has them implements this beside
// DraftEditor; the window finds it with dynamic_cast. Main thread only.
class EditorFormatting {
public:
    virtual ~EditorFormatting() = default;

    // Whether the user may format the content now.
    virtual bool canFormat() const = 0;
    // Whether the selection has `format`, as last reported.
    virtual bool hasFormat(EditorFormat format) const = 0;
    // Gives the selection `format`: bold, italic, underline and the quote
    // are turned off where the selection has them; a list in a list nests.
    virtual void applyFormat(EditorFormat format) = 0;
    // Calls `changed` (in `context`'s life) whenever what hasFormat()
    // answers may have changed.
    virtual QMetaObject::Connection whenFormatsChange(QObject* context,
                                                      std::function<void()> changed) = 0;

protected:
    EditorFormatting() = default;
};
