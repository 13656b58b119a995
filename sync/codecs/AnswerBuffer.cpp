#include "AnswerBuffer.h"

void AnswerBuffer::append(QByteArray& buffer, QByteArrayView piece, qint64 room)
{
    const qint64 needed = qint64(buffer.size()) + piece.size();
    if (needed > buffer.capacity() && needed > smallBytes && room >= needed)
        buffer.reserve(qsizetype(room));
    buffer.append(piece);
}
