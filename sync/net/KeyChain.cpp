#include "KeyChain.h"

#include "KeyringCalls.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace {

QByteArray labelFor(const QString& service, const QString& account)
{
    return (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
}

// Every call's answer when the keyring module could not be loaded.
KeyChain::Result unloaded()
{
    KeyChain::Result result;
    result.ok = false;
    result.password = QLatin1String("");
    result.error = QStringLiteral("The keyring module could not be loaded.");
    return result;
}

// One worker for the keyring when the event loop cannot run libsecret's own
// asynchronous calls: the calls still end in the order asked.
QThreadPool& keyringWorker()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

// libsecret's asynchronous calls answer in the main context that was the
// thread's default when they were made; Qt turns that context only with its
// glib dispatcher (not under QT_NO_GLIB).
bool loopRunsGlib()
{
    const QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(QThread::currentThread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

struct KeyChain::Call {
    enum class Kind { Lookup, Store, Remove };
    Kind kind = Kind::Lookup;
    QByteArray service, account, secret, label;
    bool hasContext = false;
    QPointer<QObject> context;
    Done done;
    void* cancellable = nullptr; // the keyring module's
    QMetaObject::Connection contextGone;

    ~Call()
    {
        secret.fill('\0');
        QObject::disconnect(contextGone);
        if (cancellable)
            KeyringCalls::sharedInstance()->release(cancellable);
    }
};

namespace {

std::unique_ptr<KeyChain::Call> makeCall(KeyChain::Call::Kind kind, const QString& service,
                                         const QString& account, QObject* context,
                                         KeyChain::Done done)
{
    auto call = std::make_unique<KeyChain::Call>();
    call->kind = kind;
    call->service = service.toUtf8();
    call->account = account.toUtf8();
    call->hasContext = context != nullptr;
    call->context = context;
    call->done = std::move(done);
    return call;
}

} // namespace

KeyChain& KeyChain::sharedInstance()
{
    // Never destroyed: a call may still be in flight when the program ends.
    static KeyChain* keyChain = new KeyChain;
    return *keyChain;
}

QString KeyChain::serviceForAddress(const QString& address)
{
    return QStringLiteral("plumet : ") + address;
}

QString KeyChain::authServiceForAddress(const QString& address)
{
    return QStringLiteral("plumet(auth) : ") + address;
}

void KeyChain::lookup(const QString& service, const QString& account, QObject* context, Done done)
{
    enqueue(makeCall(Call::Kind::Lookup, service, account, context, std::move(done)));
}

void KeyChain::store(const QString& password, const QString& service, const QString& account,
                     QObject* context, Done done)
{
    if (password.isEmpty()) {
        remove(service, account, context, std::move(done));
        return;
    }
    auto call = makeCall(Call::Kind::Store, service, account, context, std::move(done));
    call->secret = password.toUtf8();
    call->label = labelFor(service, account);
    enqueue(std::move(call));
}

void KeyChain::remove(const QString& service, const QString& account, QObject* context, Done done)
{
    enqueue(makeCall(Call::Kind::Remove, service, account, context, std::move(done)));
}

void KeyChain::enqueue(std::unique_ptr<Call> call)
{
    KeyringCalls* keyring = KeyringCalls::sharedInstance();
    call->cancellable = keyring ? keyring->newCancellable() : nullptr;
    // A lookup nobody waits for any more need not hold a prompt open; a store
    // or removal always ends, so the keyring ends as the user left it.
    if (call->kind == Call::Kind::Lookup && call->context && call->cancellable) {
        void* cancellable = call->cancellable;
        call->contextGone =
            QObject::connect(call->context, &QObject::destroyed,
                             [keyring, cancellable] { keyring->cancel(cancellable); });
    }
    m_queue.push_back(std::move(call));
    // Never inside the call: the caller hears the end from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { runNext(); }, Qt::QueuedConnection);
}

void KeyChain::runNext()
{
    if (m_running || m_queue.empty())
        return;
    m_running = true;
    Call& call = *m_queue.front();
    const bool gone = call.hasContext && !call.context && call.kind == Call::Kind::Lookup;
    if (call.service.isEmpty() || call.account.isEmpty() || gone) {
        Result nothing;
        nothing.password = QLatin1String("");
        finishHead(nothing);
        return;
    }
    if (!KeyringCalls::sharedInstance())
        finishHead(unloaded());
    else if (loopRunsGlib())
        runOnLoop(call);
    else
        runOnWorker(call);
}

void KeyChain::runOnLoop(Call& call)
{
    KeyringCalls* keyring = KeyringCalls::sharedInstance();
    // The call that ends is always the head of the queue.
    const auto ended = [](const Result& result) { KeyChain::sharedInstance().finishHead(result); };
    switch (call.kind) {
    case Call::Kind::Lookup:
        keyring->beginLookup(call.service, call.account, call.cancellable, ended);
        break;
    case Call::Kind::Store:
        keyring->beginStore(call.service, call.account, call.label, call.secret, call.cancellable,
                            ended);
        break;
    case Call::Kind::Remove:
        keyring->beginRemove(call.service, call.account, call.cancellable, ended);
        break;
    }
}

void KeyChain::runOnWorker(Call& call)
{
    const Call::Kind kind = call.kind;
    const QString service = QString::fromUtf8(call.service);
    const QString account = QString::fromUtf8(call.account);
    QString secret = QString::fromUtf8(call.secret);
    keyringWorker().start([this, kind, service, account, secret]() mutable {
        Result result;
        switch (kind) {
        case Call::Kind::Lookup:
            result = lookupSync(service, account);
            break;
        case Call::Kind::Store:
            result.ok = setGenericPassword(secret, service, account, &result.error);
            break;
        case Call::Kind::Remove:
            result.ok = removeGenericPassword(service, account, &result.error);
            break;
        }
        secret.fill(QLatin1Char('\0'));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, result] { finishHead(result); },
            Qt::QueuedConnection);
    });
}

void KeyChain::finishHead(const Result& result)
{
    if (m_queue.empty())
        return;
    std::unique_ptr<Call> call = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = false;
    if (call->done && (!call->hasContext || call->context))
        call->done(result);
    call.reset();
    runNext();
}

bool KeyChain::setGenericPassword(const QString& password, const QString& service,
                                  const QString& account, QString* error)
{
    if (service.isEmpty() || account.isEmpty())
        return true;
    if (password.isEmpty())
        return removeGenericPassword(service, account, error);
    KeyringCalls* keyring = KeyringCalls::sharedInstance();
    QByteArray secret = password.toUtf8();
    const Result result = keyring ? keyring->store(service.toUtf8(), account.toUtf8(),
                                                   labelFor(service, account), secret)
                                  : unloaded();
    secret.fill('\0');
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

QString KeyChain::genericPassword(const QString& service, const QString& account,
                                  QString* error) const
{
    const Result result = lookupSync(service, account);
    if (error)
        *error = result.error;
    return result.password;
}

KeyChain::Result KeyChain::lookupSync(const QString& service, const QString& account)
{
    Result result;
    result.password = QLatin1String("");
    if (service.isEmpty() || account.isEmpty())
        return result;
    KeyringCalls* keyring = KeyringCalls::sharedInstance();
    return keyring ? keyring->lookup(service.toUtf8(), account.toUtf8()) : unloaded();
}

bool KeyChain::removeGenericPassword(const QString& service, const QString& account, QString* error)
{
    if (service.isEmpty() || account.isEmpty())
        return true;
    KeyringCalls* keyring = KeyringCalls::sharedInstance();
    const Result result =
        keyring ? keyring->remove(service.toUtf8(), account.toUtf8()) : unloaded();
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}
