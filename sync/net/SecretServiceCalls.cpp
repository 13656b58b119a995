// The keyring module: KeyringCalls over libsecret (the Secret Service).
#include "KeyringCalls.h"

#include <QLoggingCategory>
#include <QStringDecoder>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

namespace {

// The network's category, by its name: the module links nothing of plumet_net.
Q_LOGGING_CATEGORY(lcKeyring, "plumet.net")

const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {"org.plumet.GenericPassword",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes ownership of a GError and turns it into words.
bool report(GError* gerror, QString* error)
{
    if (!gerror)
        return true;
    if (error)
        *error = QString::fromUtf8(gerror->message);
    qCWarning(lcKeyring, "keyring: %s", gerror->message);
    g_error_free(gerror);
    return false;
}

// The stored bytes as text: empty without an item, null when they are not UTF-8.
QString passwordFrom(SecretValue* value)
{
    if (!value)
        return QLatin1String("");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString password = decoder.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    const bool valid = !decoder.hasError();
    secret_value_unref(value);
    if (!valid)
        return {};
    return password.isNull() ? QLatin1String("") : password;
}

// A call the keyring never answered: D-Bus gave up waiting for the reply.
bool timedOut(const GError* gerror)
{
    return gerror && (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                      g_error_matches(gerror, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                      g_error_matches(gerror, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                      g_error_matches(gerror, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

KeyChain::Result resultFrom(GError* gerror)
{
    KeyChain::Result result;
    result.timedOut = timedOut(gerror);
    result.ok = report(gerror, &result.error);
    return result;
}

KeyChain::Result lookupEnded(SecretValue* value, GError* gerror)
{
    KeyChain::Result result = resultFrom(gerror);
    if (!result.ok) {
        if (value)
            secret_value_unref(value);
        result.password = QLatin1String("");
        return result;
    }
    result.password = passwordFrom(value);
    return result;
}

// The answer of an asynchronous call reaches the caller's `ended`, handed
// over as the call's user data.
using Ended = KeyringCalls::Ended;

gpointer endedData(Ended ended)
{
    return new Ended(std::move(ended));
}

void answer(gpointer data, const KeyChain::Result& result)
{
    const std::unique_ptr<Ended> ended(static_cast<Ended*>(data));
    (*ended)(result);
}

class SecretServiceCalls : public KeyringCalls {
public:
    void* newCancellable() override { return g_cancellable_new(); }
    void cancel(void* cancellable) override
    {
        g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    }
    void release(void* cancellable) override { g_object_unref(cancellable); }

    void beginLookup(const QByteArray& service, const QByteArray& account, void* cancellable,
                     Ended ended) override
    {
        secret_password_lookup(
            genericPasswordSchema(), static_cast<GCancellable*>(cancellable),
            [](GObject*, GAsyncResult* asyncResult, gpointer data) {
                GError* gerror = nullptr;
                SecretValue* value = secret_password_lookup_binary_finish(asyncResult, &gerror);
                answer(data, lookupEnded(value, gerror));
            },
            endedData(std::move(ended)), "service", service.constData(), "account",
            account.constData(), nullptr);
    }

    void beginStore(const QByteArray& service, const QByteArray& account, const QByteArray& label,
                    const QByteArray& secret, void* cancellable, Ended ended) override
    {
        secret_password_store(
            genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
            secret.constData(), static_cast<GCancellable*>(cancellable),
            [](GObject*, GAsyncResult* asyncResult, gpointer data) {
                GError* gerror = nullptr;
                secret_password_store_finish(asyncResult, &gerror);
                answer(data, resultFrom(gerror));
            },
            endedData(std::move(ended)), "service", service.constData(), "account",
            account.constData(), nullptr);
    }

    void beginRemove(const QByteArray& service, const QByteArray& account, void* cancellable,
                     Ended ended) override
    {
        secret_password_clear(
            genericPasswordSchema(), static_cast<GCancellable*>(cancellable),
            [](GObject*, GAsyncResult* asyncResult, gpointer data) {
                GError* gerror = nullptr;
                secret_password_clear_finish(asyncResult, &gerror);
                answer(data, resultFrom(gerror));
            },
            endedData(std::move(ended)), "service", service.constData(), "account",
            account.constData(), nullptr);
    }

    KeyChain::Result lookup(const QByteArray& service, const QByteArray& account) override
    {
        GError* gerror = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(
            genericPasswordSchema(), nullptr, &gerror, "service", service.constData(), "account",
            account.constData(), nullptr);
        return lookupEnded(value, gerror);
    }

    KeyChain::Result store(const QByteArray& service, const QByteArray& account,
                           const QByteArray& label, const QByteArray& secret) override
    {
        GError* gerror = nullptr;
        secret_password_store_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                   label.constData(), secret.constData(), nullptr, &gerror,
                                   "service", service.constData(), "account", account.constData(),
                                   nullptr);
        return resultFrom(gerror);
    }

    KeyChain::Result remove(const QByteArray& service, const QByteArray& account) override
    {
        GError* gerror = nullptr;
        secret_password_clear_sync(genericPasswordSchema(), nullptr, &gerror, "service",
                                   service.constData(), "account", account.constData(), nullptr);
        return resultFrom(gerror);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT KeyringCalls* plumetKeyringCalls()
{
    static SecretServiceCalls calls;
    return &calls;
}
