// Keeping an answer's bytes whole as they arrive, in one buffer that is never copied to grow.
#include "AnswerBuffer.h"

void AnswerBuffer::append(QByteArray& buffer, QByteArrayView piece, qint64 room)
{
    const qint64 needed = qint64(buffer.size()) + piece.size();
    if (needed > buffer.capacity() && needed > smallBytes && room >= needed)
        buffer.reserve(qsizetype(room));
    buffer.append(piece);
}
