// Keeping an answer's bytes whole as they arrive, in one buffer that is never copied to grow.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Appends the pieces of an answer kept whole. A buffer left to grow on its own
// doubles, copying what it holds each time, and at a limit of a power of two
// takes twice the limit for the last byte; so past its first megabyte the
// buffer is made as large as the answer may become, one time. Only what
// arrives takes memory: the room not yet written to is address space alone.
namespace AnswerBuffer {

// The size up to which a buffer grows the usual way.
inline constexpr qsizetype smallBytes = 1024 * 1024;

// Appends `piece` to `buffer`, which will hold at most `room` bytes (the
// answer's announced length, or the most the reader accepts); past `room` it
// grows as usual.
void append(QByteArray& buffer, QByteArrayView piece, qint64 room);

} // namespace AnswerBuffer
