#pragma once

#include "Color.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The rules that turn the computed styles read from a blog's page into the
// rich editor's template: which declarations matter, the font, size and
// colours, and the text by which the post is found on its page. Pure: the
// page script reads the page, these decide.
namespace CapturedStyle {

// The post's text as its page shows it: tags become spaces, character
// references are decoded, and the text is folded (foldedText) with its white
// space collapsed and its ends trimmed.
QString postText(const QString& body);

// What a blog's formatting changes made alike: curly and straight quotes and
// primes as straight quotes, any run of hyphens and dashes as one "-", the
// ellipsis as "...", and every run of white space (no-break spaces too) as
// one space. The page script folds a paragraph's text the same way.
QString foldedText(const QString& text);

// One computed style as "name: value" declarations, reduced to a rule
// "label {\n…;\n…\n}\n" of those that matter. Dropped: values that end in
// "normal" or "none"; the fixed list of layout and behaviour properties
// (sizes, positions, overflow, cursor and the like) and the logical sizes and
// insets that carry the same; the sides of the border whose width is zero;
// "clear" and "float" of none; anything of "webkit"; list styles but for "ul"
// and "dl"; anything holding "url(" or "<" (a remote load, or markup where a
// style sheet is closed); and every declaration in `blank`, what a blank
// page gives the same element.
QString cleanCSS(const QStringList& declarations, const QString& label,
                 const QSet<QString>& blank = {});

// What cleanCSS drops by the name alone, whatever the value: a declaration
// whose "name:" begins with one of the prefixes, or whose name holds
// "webkit". The page script reads none of them.
QStringList droppedNamePrefixes();

// The names of the declarations looked up by name: the border widths (by
// cleanCSS, which drops the side whose width is nothing) and the
// paragraph's font family, size and colour (for the template). Whatever
// else cleanCSS would drop, these must reach it.
QStringList namesLookedUp();

// The value of the declaration `name` among "name: value" declarations, or
// an empty string.
QString value(const QStringList& declarations, const QString& name);

// The first family of a CSS font-family list (quoted or not) for which
// `installed` answers true; generic families never count. Empty when none.
QString firstInstalledFamily(const QString& fontFamily,
                             const std::function<bool(const QString& family)>& installed);

// The template's font size from a computed "font-size" (its whole pixels):
// kept from 9 to 20, else 12.
int fontSize(const QString& fontSizeValue);

// The text colour of a computed "color", opaque; nothing when it is no colour.
std::optional<rv::Color> textColor(const QString& colorValue);

// The background the post's text stands on: the first of `backgrounds` (the
// paragraph's, then each ancestor's up to the root) that is not
// transparent, else white.
rv::Color background(const QStringList& backgrounds);

// A 128 × 128 picture as a data: address, for the sample image, so that no
// picture is ever fetched for it.
QString sampleImageAddress();

} // namespace CapturedStyle
