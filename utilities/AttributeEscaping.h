#pragma once

#include <QString>

// Values written into markup we make (a link's address and title, a custom
// tag's attributes, a quote's fields): what could end the value or open a
// tag is escaped, so text from outside stays one value.
namespace rv {

// What becomes of '&'. It is the one character whose right escape depends on
// where the value came from, so every caller names its choice.
enum class Ampersands {
    // Left as they stand: the value arrives encoded (an address from the
    // clipboard or a server, "?a=1&amp;b=2"), and escaping would double it.
    Kept,
    // Each one becomes "&amp;": the value is plain text.
    Escaped,
    // A bare one becomes "&amp;"; one that starts a character reference
    // ("&amp;", "&#233;", "&#xE9;") stays: the value is text the user may
    // have written as markup.
    EscapedOutsideReferences,
};

// What else is escaped, and how.
enum class AttributeForm {
    // For double quotes: '"' and '<' as "&quot;" and "&lt;".
    Value,
    // For either quotes and for the text between tags: '<', '>', '"' and '\''
    // as "&lt;", "&gt;", "&quot;" and "&#39;".
    Text,
    // An address for double quotes: '"', '<' and '>' as "%22", "%3C" and
    // "%3E", so that the address itself does not change.
    Address,
    // An address as above with its whitespace and control characters
    // percent-escaped too (as UTF-8), for an address that may still hold a
    // file path's spaces.
    AddressWithoutSpaces,
};

QString escapedAttribute(const QString& value, Ampersands ampersands,
                         AttributeForm form = AttributeForm::Value);

} // namespace rv
