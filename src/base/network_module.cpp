/*
 * Loads the network implementation from a shared library beside this code on the first request and
 * keeps it for the rest of the process. If the library cannot be loaded or lacks its entry point,
 * the reason is logged and a MissingModule is kept in its place. Its HTTP client answers every GET
 * with failure other and the reason. Its WebSocket reports the reason to the error handler on a
 * later turn of the event loop. Either outcome is cached in one static state, so later calls
 * return the same module without retrying, and networkModuleLoaded tells the two apart.
 */
#include "base/network_module.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace cuewise {

namespace {

// Stands in when the module cannot be loaded: every request fails with the reason.
class MissingModule final : public NetworkModule
{
public:
    explicit MissingModule(QString reason)
        : reason_(std::move(reason))
    {}

    // Each call makes a new client that carries the same reason.
    std::shared_ptr<HttpClient> httpClient() override { return std::make_shared<Client>(reason_); }

    WebSocketLink *webSocket(qint64, WebSocketLink::Handlers handlers) override
    {
        // The link is allocated on the heap and deletes itself in drop.
        return new Link(reason_, std::move(handlers));
    }

    void insistOnVerifiedPeers() override {}

private:
    class Client final : public HttpClient
    {
    public:
        explicit Client(QString reason)
            : reason_(std::move(reason))
        {}
        QCoro::Task<HttpAnswer> get(HttpGet) override
        {
            HttpAnswer answer;
            answer.failure = HttpAnswer::Failure::other;
            answer.errorString = reason_;
            co_return answer;
        }

    private:
        QString reason_;
    };

    class Link final : public WebSocketLink
    {
    public:
        Link(QString reason, Handlers handlers)
            : reason_(std::move(reason))
            , handlers_(std::make_shared<Handlers>(std::move(handlers)))
        {}
        void open(const QUrl &, const HeaderList &) override
        {
            // As a socket would: the failure arrives on the event loop, not inside the call.
            QTimer::singleShot(0, [handlers = std::weak_ptr<Handlers>(handlers_), r = reason_] {
                if (auto h = handlers.lock(); h && h->error)
                    h->error(r);
            });
        }
        void send(const QString &) override {}
        // Deletes the link at once; the pending error callback then finds its handlers gone.
        void drop(bool) override { delete this; }

    private:
        QString reason_;
        std::shared_ptr<Handlers> handlers_;
    };

    QString reason_;
};

// The directory of the library holding this code: the module is installed beside it.
QString ownDirectory()
{
#ifndef Q_OS_WIN
    Dl_info info{};
    // dladdr, given the address of a function in this library, reports the file of the shared
    // object that contains it. Its directory is where the module is looked for.
    if (dladdr(reinterpret_cast<void *>(&networkModuleName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    // On Windows, or when dladdr finds nothing, the data directory beside the executable is used.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data");
}

struct Loaded
{
    std::unique_ptr<NetworkModule> module;
    bool real = false;
};

Loaded &loaded()
{
    // A function-local static, so the first call to networkModule decides the module for the whole
    // process.
    static Loaded state;
    return state;
}

} // namespace

QString networkModuleName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("netio.dll");
#else
    return QStringLiteral("netio.so");
#endif
}

NetworkModule &networkModule()
{
    Loaded &state = loaded();
    // A module that failed to load is cached as well, so a failure is never retried.
    if (state.module)
        return *state.module;
    const QString path = QDir(ownDirectory()).filePath(networkModuleName());
    // Never unloaded: replies and sockets of the module live until the process ends.
    auto *library = new QLibrary(path);
    // The QLibrary object is never deleted and asked not to unload, which keeps the module's code
    // mapped.
    library->setLoadHints(QLibrary::PreventUnloadHint);
    QString reason;
    if (!library->load()) {
        reason = QStringLiteral("the network module cannot be loaded: ") + library->errorString();
    } else if (auto entry =
                   reinterpret_cast<NetworkModuleEntry>(library->resolve(networkModuleEntryName))) {
        // The state takes ownership of the module object that the entry point returns.
        state.module.reset(entry());
        state.real = true;
        return *state.module;
    } else {
        reason = QStringLiteral("the network module %1 has no entry point").arg(path);
    }
    log(reason.toStdString(), "network");
    // From here on, every request fails with this reason.
    state.module = std::make_unique<MissingModule>(reason);
    return *state.module;
}

bool networkModuleLoaded()
{
    return loaded().real;
}

} // namespace cuewise
