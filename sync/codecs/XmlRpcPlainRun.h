#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Long runs of element text checked without the XML parser: most of a big
// answer is post bodies, which expat would otherwise scan byte by byte.
namespace XmlRpcPlainRun {

// Where a run ends, as expat counts lines and columns: its line breaks
// ("\r\n", "\r" and "\n" each one) and the characters after the last one.
struct Shape {
    qsizetype breaks = 0;
    qsizetype lastLineCharacters = 0;
};

// A run read: its shape and, when asked for, its text as expat reports it
// (references resolved, line ends made "\n").
struct Reading {
    Shape shape;
    QString text;
};

// Reads `run`, text between the end of a tag and the next "<", when expat
// would read it as character data and nothing else, finding no fault:
// well-formed UTF-8 of characters XML allows, no "]]>", and references that
// are the predefined ones or characters by number. Nothing when it might be
// anything else (a fault, an entity of another name): the parser reads it.
std::optional<Reading> read(QByteArrayView run, bool withText);

// Whether `bytes` are UTF-8 throughout; a fast pass over ASCII.
bool isValidUtf8(QByteArrayView bytes);

} // namespace XmlRpcPlainRun
