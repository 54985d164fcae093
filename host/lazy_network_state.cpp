/*
 * Puts off loading the network module until the application first asks for connection kinds or
 * subscribes. state() loads it once, resolves cuewise_network_state and takes ownership of the
 * object it returns. If loading or resolving fails, one message goes to standard error and an
 * UnknownNetwork answers from then on.
 */
#include "lazy_network_state.h"

#include "app_loader.h"

#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace cuewise {

namespace {

// Reports the single kind other and never calls listeners: subscribe hands out 0 and unsubscribe
// ignores it.
class UnknownNetwork final : public NetworkState
{
public:
    std::vector<ConnectionKind> connectionKinds() override { return {ConnectionKind::other}; }
    int subscribe(Listener) override { return 0; }
    void unsubscribe(int) override {}
};

} // namespace

QString networkModulePath(const QString &applicationLibraryPath)
{
    return QFileInfo(applicationLibraryPath).absolutePath() + QLatin1Char('/') +
           moduleFileName(QStringLiteral("netio"));
}

LazyNetworkState::LazyNetworkState(QString modulePath)
    : modulePath_(std::move(modulePath))
{}

LazyNetworkState::~LazyNetworkState() = default;

NetworkState &LazyNetworkState::state()
{
    // Once state_ is set, later calls neither reload nor retry, so a failed load is reported only
    // once.
    if (state_)
        return *state_;
    // Never unloaded: the state's connections live until the process ends.
    auto *library = new QLibrary(modulePath_);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    using Entry = NetworkState *(*)();
    const auto entry = library->load()
                           ? reinterpret_cast<Entry>(library->resolve("cuewise_network_state"))
                           : nullptr;
    if (entry) {
        state_.reset(entry());
    } else {
        std::fprintf(stderr, "cuewise: no network state from %s: %s\n",
                     modulePath_.toLocal8Bit().constData(),
                     library->errorString().toLocal8Bit().constData());
        state_ = std::make_unique<UnknownNetwork>();
    }
    return *state_;
}

std::vector<ConnectionKind> LazyNetworkState::connectionKinds()
{
    return state().connectionKinds();
}

int LazyNetworkState::subscribe(Listener listener)
{
    return state().subscribe(std::move(listener));
}

void LazyNetworkState::unsubscribe(int handle)
{
    // Deliberately skips state(): unsubscribing before anything was loaded must not load the
    // module just to do nothing.
    if (state_)
        state_->unsubscribe(handle);
}

} // namespace cuewise
