#include "RESTAnswerBody.h"

#include "AnswerBuffer.h"
#include "HttpConsoleLog.h"
#include "HttpErrors.h"
#include "XmlRpcAnswerStream.h"

#include <algorithm>

RESTAnswerBody::RESTAnswerBody() = default;

RESTAnswerBody::~RESTAnswerBody() = default;

void RESTAnswerBody::restart(qint64 room)
{
    m_data = QByteArray();
    m_received = 0;
    m_room = room;
    m_stream.reset();
    if (m_readsXmlRpc) {
        m_stream = std::make_unique<XmlRpcAnswerStream>();
        m_stream->setRoom(room);
    }
}

// Read as it arrives, an answer is kept only as far as the console shows it.
void RESTAnswerBody::keep(const QByteArray& chunk)
{
    m_received += chunk.size();
    if (!m_stream) {
        AnswerBuffer::append(m_data, chunk, m_room);
        return;
    }
    m_stream->feed(chunk);
    const qsizetype room = HttpConsoleLog::bodyHeadBytes + 4 - m_data.size();
    if (room > 0)
        m_data.append(chunk.first(std::min(room, chunk.size())));
}

void RESTAnswerBody::finish()
{
    if (m_data.capacity() - m_data.size() > AnswerBuffer::smallBytes)
        m_data.squeeze();
}

bool RESTAnswerBody::keepServerWords(const QByteArray& chunk)
{
    m_data.append(chunk.left(HttpErrors::serverWordsBytes - m_data.size()));
    return m_data.size() >= HttpErrors::serverWordsBytes;
}

DecodeResult RESTAnswerBody::takeXmlRpcAnswer()
{
    std::unique_ptr<XmlRpcAnswerStream> stream = std::move(m_stream);
    if (!stream) {
        stream = std::make_unique<XmlRpcAnswerStream>();
        stream->feed(m_data);
    }
    return stream->finish();
}
