#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

// The formats an editor of styled text (the rich editor) offers a draft
// window's Format menu: what the selection has, for the menu's checks, and
// the command for each. An editor that has them implements this beside
// DraftEditor; the window finds it with dynamic_cast. Main thread only.
class EditorFormatting {
public:
    enum class Format {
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

    virtual ~EditorFormatting() = default;

    // Whether the user may format the content now.
    virtual bool canFormat() const = 0;
    // Whether the selection has `format`, as last reported.
    virtual bool hasFormat(Format format) const = 0;
    // Gives the selection `format`: bold, italic, underline and the quote
    // are turned off where the selection has them; a list in a list nests.
    virtual void applyFormat(Format format) = 0;
    // Calls `changed` (in `context`'s life) whenever what hasFormat()
    // answers may have changed.
    virtual QMetaObject::Connection whenFormatsChange(QObject* context,
                                                      std::function<void()> changed) = 0;

protected:
    EditorFormatting() = default;
};
