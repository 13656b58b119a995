#pragma once

#include "KeyChain.h"

#include <QByteArray>
#include <QString>
#include <functional>

// What the keychain asks of the user's keyring through libsecret, in a module
// of its own loaded at the first call: libsecret brings gio, gobject and
// their kin, which would otherwise be loaded, and their symbols looked up,
// before every start's first window. Items are generic passwords keyed by a
// service and an account, as KeyChain says.
class KeyringCalls {
public:
    using Ended = std::function<void(const KeyChain::Result&)>;

    virtual ~KeyringCalls() = default;

    // A handle that cancels a call begun with it; released once that call
    // has ended.
    virtual void* newCancellable() = 0;
    virtual void cancel(void* cancellable) = 0;
    virtual void release(void* cancellable) = 0;

    // Begun on the calling thread's glib main context, which calls `ended`
    // there once the keyring has answered.
    virtual void beginLookup(const QByteArray& service, const QByteArray& account,
                             void* cancellable, Ended ended) = 0;
    virtual void beginStore(const QByteArray& service, const QByteArray& account,
                            const QByteArray& label, const QByteArray& secret, void* cancellable,
                            Ended ended) = 0;
    virtual void beginRemove(const QByteArray& service, const QByteArray& account,
                             void* cancellable, Ended ended) = 0;

    // Blocking, from any thread. A lookup's password is empty without an
    // item, null when the stored bytes are not UTF-8.
    virtual KeyChain::Result lookup(const QByteArray& service, const QByteArray& account) = 0;
    virtual KeyChain::Result store(const QByteArray& service, const QByteArray& account,
                                   const QByteArray& label, const QByteArray& secret) = 0;
    virtual KeyChain::Result remove(const QByteArray& service, const QByteArray& account) = 0;

    // The module's, loaded at the first call, from any thread; null when it
    // cannot be loaded (said once in the log): then every call fails in words.
    static KeyringCalls* sharedInstance();
};
