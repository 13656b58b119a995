#include "FlickrSigner.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace FlickrSigner {

namespace {

using EncodedPairs = QList<std::pair<QByteArray, QByteArray>>;

bool isUnreserved(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encodes bytes (UTF-8 text, or text encoded once already) into `out`.
void appendPercentEncoded(QByteArray& out, QByteArrayView bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 3);
    char* write = out.data() + start;
    for (const char byte : bytes) {
        const auto c = uchar(byte);
        if (isUnreserved(c)) {
            *write++ = byte;
        } else {
            *write++ = '%';
            *write++ = hex[c >> 4];
            *write++ = hex[c & 15];
        }
    }
    out.truncate(write - out.data());
}

void appendHexByte(char*& write, uint byte)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    *write++ = '%';
    *write++ = hex[(byte >> 4) & 15];
    *write++ = hex[byte & 15];
}

// Percent-encodes `text` as UTF-8 straight from its UTF-16, without a UTF-8
// copy first; a lone surrogate becomes U+FFFD (Qt's own conversion
// writes "?", which would sign a different text than the user typed).
QByteArray percentEncoded(QStringView text)
{
    QByteArray out;
    out.resize(text.size() * 9);
    char* write = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (code < 0x80) {
            if (isUnreserved(uchar(code)))
                *write++ = char(code);
            else
                appendHexByte(write, code);
            continue;
        }
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), text[++i].unicode());
        else if (QChar::isSurrogate(code))
            code = 0xFFFD;
        if (code < 0x800) {
            appendHexByte(write, 0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            appendHexByte(write, 0xE0 | (code >> 12));
            appendHexByte(write, 0x80 | ((code >> 6) & 0x3F));
        } else {
            appendHexByte(write, 0xF0 | (code >> 18));
            appendHexByte(write, 0x80 | ((code >> 12) & 0x3F));
            appendHexByte(write, 0x80 | ((code >> 6) & 0x3F));
        }
        appendHexByte(write, 0x80 | (code & 0x3F));
    }
    out.truncate(write - out.data());
    return out;
}

void appendEncoded(EncodedPairs& pairs, const Parameters& parameters)
{
    for (const auto& [name, value] : parameters)
        pairs.append({percentEncoded(name), percentEncoded(value)});
}

QByteArray joined(const EncodedPairs& pairs)
{
    qsizetype size = 0;
    for (const auto& [name, value] : pairs)
        size += name.size() + value.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const auto& [name, value] : pairs) {
        if (!text.isEmpty())
            text += '&';
        text += name;
        text += '=';
        text += value;
    }
    return text;
}

QByteArray normalizedUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QString text = scheme + QStringLiteral("://") + url.host().toLower();
    const int port = url.port();
    if (port != -1 && !(scheme == QLatin1String("http") && port == 80) &&
        !(scheme == QLatin1String("https") && port == 443))
        text += QLatin1Char(':') + QString::number(port);
    const QString path = url.path(QUrl::FullyEncoded);
    text += path.isEmpty() ? QStringLiteral("/") : path;
    return text.toUtf8();
}

// Appends text that is percent-encoded already, encoded once more.
void appendEncodedAgain(QByteArray& out, QByteArrayView encoded)
{
    qsizetype from = 0;
    for (qsizetype at = encoded.indexOf('%'); at >= 0; at = encoded.indexOf('%', from)) {
        out.append(encoded.sliced(from, at - from));
        out.append("%25");
        from = at + 1;
    }
    out.append(encoded.sliced(from));
}

} // namespace

QByteArray encode(const QString& text)
{
    return percentEncoded(text);
}

OAuthValues freshValues()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    OAuthValues values;
    values.nonce =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    values.timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    return values;
}

QByteArray baseString(const QByteArray& httpMethod, const QUrl& url, EncodedPairs encodedPairs)
{
    std::sort(encodedPairs.begin(), encodedPairs.end());
    qsizetype size = httpMethod.size() + 64;
    for (const auto& [name, value] : encodedPairs)
        size += (name.size() + value.size()) * 3 / 2 + 6;
    QByteArray base;
    base.reserve(size);
    base += httpMethod.toUpper();
    base += '&';
    appendPercentEncoded(base, normalizedUrl(url));
    base += '&';
    // The pairs are encoded once already: encoding them again only turns "%"
    // into "%25", and the separators into "%3D" and "%26".
    bool first = true;
    for (const auto& [name, value] : encodedPairs) {
        if (!first)
            base += "%26";
        first = false;
        appendEncodedAgain(base, name);
        base += "%3D";
        appendEncodedAgain(base, value);
    }
    return base;
}

SignedRequest sign(const QByteArray& httpMethod, const QUrl& url, const Parameters& query,
                   const Parameters& body, const Keys& keys, const OAuthValues& values)
{
    // The OAuth names need no encoding.
    EncodedPairs oauthPairs;
    oauthPairs.reserve(8 + values.extra.size());
    oauthPairs.append({QByteArrayLiteral("oauth_consumer_key"), percentEncoded(keys.consumerKey)});
    oauthPairs.append({QByteArrayLiteral("oauth_nonce"), percentEncoded(values.nonce)});
    oauthPairs.append(
        {QByteArrayLiteral("oauth_signature_method"), QByteArrayLiteral("HMAC-SHA1")});
    oauthPairs.append({QByteArrayLiteral("oauth_timestamp"), percentEncoded(values.timestamp)});
    if (!keys.token.isEmpty())
        oauthPairs.append({QByteArrayLiteral("oauth_token"), percentEncoded(keys.token)});
    if (values.withVersion)
        oauthPairs.append({QByteArrayLiteral("oauth_version"), QByteArrayLiteral("1.0")});
    appendEncoded(oauthPairs, values.extra);

    EncodedPairs queryPairs, bodyPairs;
    queryPairs.reserve(query.size());
    bodyPairs.reserve(body.size());
    appendEncoded(queryPairs, query);
    appendEncoded(bodyPairs, body);

    EncodedPairs all;
    all.reserve(queryPairs.size() + bodyPairs.size() + oauthPairs.size());
    all << queryPairs << bodyPairs << oauthPairs;
    const QByteArray key = encode(keys.consumerSecret) + '&' + encode(keys.tokenSecret);

    SignedRequest result;
    result.signature = QMessageAuthenticationCode::hash(baseString(httpMethod, url, std::move(all)),
                                                        key, QCryptographicHash::Sha1)
                           .toBase64();
    result.query = joined(queryPairs);
    result.body = joined(bodyPairs);

    QByteArray encodedSignature;
    appendPercentEncoded(encodedSignature, result.signature);
    oauthPairs.append({QByteArrayLiteral("oauth_signature"), encodedSignature});
    qsizetype size = 8;
    for (const auto& [name, value] : oauthPairs)
        size += name.size() + value.size() + 5;
    QByteArray header;
    header.reserve(size);
    header += "OAuth ";
    for (qsizetype i = 0; i < oauthPairs.size(); ++i) {
        if (i)
            header += ", ";
        header += oauthPairs[i].first;
        header += "=\"";
        header += oauthPairs[i].second;
        header += '"';
    }
    result.authorization = header;
    return result;
}

} // namespace FlickrSigner
