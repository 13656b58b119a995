#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

// OAuth 1.0a request signing (HMAC-SHA1) for Flickr, written out by hand so
// that the text signed is exactly the text sent: every name and value is
// percent-encoded once (unreserved characters left as they are), the pairs
// are sorted by encoded name, then value, and the wire query and form body
// are written from the same encoded pairs. A "+" or "&" in a tag so reaches
// the service as itself and signs as itself.
namespace FlickrSigner {

// Names and values in the order they go on the wire.
using Parameters = QList<std::pair<QString, QString>>;

struct Keys {
    QString consumerKey;
    QString consumerSecret;
    // Empty before the user has a login (the request-token call).
    QString token;
    QString tokenSecret;
};

// The per-request OAuth values. `extra` holds oauth_callback or
// oauth_verifier where the call needs one.
struct OAuthValues {
    QString nonce;
    QString timestamp;
    Parameters extra;
    bool withVersion = true;
};

// A fresh nonce (32 hexadecimal digits from the system's random source) and
// the current time.
OAuthValues freshValues();

struct SignedRequest {
    QByteArray query;         // encoded, without "?"; empty when there is none
    QByteArray body;          // encoded form body; empty when there is none
    QByteArray authorization; // the Authorization header's value
    QByteArray signature;     // Base64, as signed (not encoded)
};

// Percent-encoding by RFC 5849: all but ALPHA, DIGIT, "-", ".", "_", "~" in
// UTF-8.
QByteArray encode(const QString& text);

// The signature base string: the method, the URL without query or fragment
// (scheme and host in lower case, a default port left out) and the sorted
// encoded pairs of query, form body and OAuth parameters.
QByteArray baseString(const QByteArray& httpMethod, const QUrl& url,
                      QList<std::pair<QByteArray, QByteArray>> encodedPairs);

// Signs a request to `url` (which carries no query of its own) with
// `query` parameters, form `body` parameters (or, for a multipart upload, its
// fields other than the photo) and the OAuth values.
SignedRequest sign(const QByteArray& httpMethod, const QUrl& url, const Parameters& query,
                   const Parameters& body, const Keys& keys, const OAuthValues& values);

} // namespace FlickrSigner
