#include "XmlRpcPlainRun.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace XmlRpcPlainRun {

namespace {

// A character XML allows in content.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence at `p`, or 0; `value`: the
// character.
int sequenceLength(const uchar* p, const uchar* end, char32_t& value)
{
    const uchar lead = *p;
    int length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    return value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) ? length : 0;
}

// The length of the reference at `p` (an '&') when expat reads it as a
// character without asking about entities, or 0; `value`: the character.
int referenceLength(const uchar* p, const uchar* end, char32_t& value)
{
    const qsizetype left = end - p;
    const auto is = [&](const char* text, qsizetype length) {
        return left >= length && std::memcmp(p, text, size_t(length)) == 0;
    };
    if (is("&lt;", 4) || is("&gt;", 4)) {
        value = p[1] == 'l' ? '<' : '>';
        return 4;
    }
    if (is("&amp;", 5)) {
        value = '&';
        return 5;
    }
    if (is("&quot;", 6) || is("&apos;", 6)) {
        value = p[1] == 'q' ? '"' : '\'';
        return 6;
    }
    if (left < 4 || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x';
    const qsizetype first = hex ? 3 : 2;
    qsizetype i = first;
    value = 0;
    for (; i < left && p[i] != ';'; ++i) {
        const uchar c = p[i];
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0 || i - first >= 8)
            return 0;
        value = value * (hex ? 16 : 10) + char32_t(digit);
    }
    if (i == left || i == first || !isXmlCharacter(value))
        return 0;
    return int(i + 1);
}

} // namespace

std::optional<Reading> read(QByteArrayView run, bool withText)
{
    Reading reading;
    Shape& shape = reading.shape;
    // No text is longer in UTF-16 code units than in UTF-8 bytes.
    if (withText)
        reading.text.resize(run.size());
    char16_t* const begin = withText ? reinterpret_cast<char16_t*>(reading.text.data()) : nullptr;
    char16_t* out = begin;
    const auto put = [&out](char16_t unit) {
        if (out)
            *out++ = unit;
    };
    const auto* p = reinterpret_cast<const uchar*>(run.data());
    const uchar* const end = p + run.size();
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen plain ASCII characters at a time: no control character,
        // no '&' or ']', nothing beyond ASCII (whose bytes count as negative
        // in the signed comparison, so they stop the run too). Writing all
        // sixteen is safe: the text never runs ahead of the bytes.
        if (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i control = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
            const unsigned special =
                unsigned(_mm_movemask_epi8(control) |
                         _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))) |
                         _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(']'))));
            const int plain = special ? std::countr_zero(special) : 16;
            if (out) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                 _mm_unpackhi_epi8(bytes, zero));
                out += plain;
            }
            shape.lastLineCharacters += plain;
            p += plain;
            if (plain == 16)
                continue;
        }
#endif
        const uchar c = *p;
        if (c >= 0x80) {
            char32_t value = 0;
            const int length = sequenceLength(p, end, value);
            if (length == 0 || !isXmlCharacter(value))
                return std::nullopt;
            if (value < 0x10000) {
                put(char16_t(value));
            } else {
                put(QChar::highSurrogate(value));
                put(QChar::lowSurrogate(value));
            }
            ++shape.lastLineCharacters;
            p += length;
        } else if (c == '\n' || c == '\r') {
            put(u'\n');
            ++shape.breaks;
            shape.lastLineCharacters = 0;
            p += c == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
        } else if (c < 0x20 && c != '\t') {
            return std::nullopt;
        } else if (c == '&') {
            char32_t value = 0;
            const int length = referenceLength(p, end, value);
            if (length == 0)
                return std::nullopt;
            if (value < 0x10000) {
                put(char16_t(value));
            } else {
                put(QChar::highSurrogate(value));
                put(QChar::lowSurrogate(value));
            }
            shape.lastLineCharacters += length;
            p += length;
        } else if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>') {
            return std::nullopt;
        } else {
            put(c);
            ++shape.lastLineCharacters;
            ++p;
        }
    }
    if (withText) {
        reading.text.truncate(out - begin);
        // The text stays in the value tree for as long as the answer is
        // used: what entities and multi-byte characters left over is given
        // back, or a post list full of them costs half as much again.
        if (reading.text.capacity() - reading.text.size() > reading.text.size() / 16)
            reading.text.squeeze();
    }
    return reading;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const unsigned high =
                unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
            p += high ? std::countr_zero(high) : 16;
            if (!high)
                continue;
        }
#endif
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t value = 0;
        const int length = sequenceLength(p, end, value);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

} // namespace XmlRpcPlainRun
