#include "Wsse.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Qt's own digest: the bundle needs no other plumet library, and loading it
// loads no crypto library either.
QByteArray sha1(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

namespace Wsse {

QVariantMap headers(const QString& username, const QString& password, const QDateTime& now,
                    const QByteArray& nonce)
{
    const QString created = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString digest =
        QString::fromLatin1(sha1(nonce + created.toUtf8() + password.toUtf8()).toBase64());
    const QString token =
        QStringLiteral(
            R"(UsernameToken Username="%1", PasswordDigest="%2", Nonce="%3", Created="%4")")
            .arg(username, digest, QString::fromLatin1(nonce.toBase64()), created);
    return {
        {QStringLiteral("X-WSSE"), token},
        {QStringLiteral("Authorization"), QStringLiteral(R"(WSSE profile="UsernameToken")")},
    };
}

QByteArray randomNonce()
{
    // The system's generator is a cryptographically secure one.
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    return nonce;
}

} // namespace Wsse
