#pragma once

#include <QStringView>

// The search's test of a text: whether the text, lower-cased as
// QString::toLower does it, holds a search text that is lower-cased already.
// Made without the lower-cased copy: each letter is lowered as it is read,
// and the test stops at the first place that holds the search text, so a
// search over many long texts costs little more than the letters read up to
// there. A text with a letter whose lower case is not one letter of its own
// (a surrogate pair, the dotted capital I) is lower-cased whole instead, so
// the answer is always that of the copy.
//
// Plain values only: any thread may call it.
class LoweredText {
public:
    static bool holds(QStringView text, QStringView needle);
};
