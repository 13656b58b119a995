#include "LoweredText.h"

#include <QChar>
#include <QString>

namespace {

// Letters QString::toLower does not lower to one letter of their own: the
// halves of a surrogate pair (lowered as one code point) and U+0130, whose
// lower case is two letters.
bool lowersApart(char16_t c)
{
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0x0130;
}

char16_t lowered(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return char16_t(QChar::toLower(char32_t(c)));
}

} // namespace

bool LoweredText::holds(QStringView text, QStringView needle)
{
    const qsizetype size = text.size(), length = needle.size();
    if (length == 0)
        return true;
    const char16_t* at = text.utf16();
    const char16_t* sought = needle.utf16();
    const char16_t first = sought[0];
    // The letters that lower to the first one: itself and its capital when
    // it is a plain letter (only the Kelvin sign, U+212A, lowers to a plain
    // letter from elsewhere, and U+0130 is lowered whole), any otherwise.
    const bool plain = first < 0x80 && first != u'k';
    const char16_t capital = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i];
        if (plain && c != first && c != capital) {
            if (c >= 0x0130 && lowersApart(c))
                return text.toString().toLower().contains(needle);
            continue;
        }
        if (lowersApart(c))
            return text.toString().toLower().contains(needle);
        if (lowered(c) != first || size - i < length)
            continue;
        qsizetype j = 1;
        while (j < length && !lowersApart(at[i + j]) && lowered(at[i + j]) == sought[j])
            ++j;
        if (j == length)
            return true;
    }
    return false;
}
