/*
 * Reports network state through QNetworkInformation. connectionKinds maps reachability and
 * transport medium to a single ConnectionKind, and listeners are stored under increasing handles.
 * Whenever reachability or the transport medium changes, notify reads the kinds afresh and passes
 * them to each listener still subscribed.
 */
#include "qt_network_state.h"

#include <QNetworkInformation>

namespace cuewise {

QtNetworkState::QtNetworkState()
{
    // Without a backend no signals are connected, so listeners never fire; instance() then stays
    // null and connectionKinds answers other.
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    auto *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { notify(); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { notify(); });
}

std::vector<ConnectionKind> QtNetworkState::connectionKinds()
{
    auto *info = QNetworkInformation::instance();
    // Unknown reachability maps to other, not none, so an unsure platform never reads as offline.
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return {ConnectionKind::other};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    default:
        return {ConnectionKind::other};
    }
}

int QtNetworkState::subscribe(Listener listener)
{
    // Handles start at 1 and only grow, so an unsubscribed handle is never reused for a later
    // listener.
    listeners_.emplace(++lastHandle_, std::move(listener));
    return lastHandle_;
}

void QtNetworkState::unsubscribe(int handle)
{
    listeners_.erase(handle);
}

void QtNetworkState::notify()
{
    const auto kinds = connectionKinds();
    // Iterating a copy lets a listener subscribe or unsubscribe during the call. The count check
    // skips a listener removed earlier in the same pass, and listeners added during the pass are
    // not called until the next change.
    auto copy = listeners_;
    for (auto &[handle, listener] : copy)
        if (listeners_.count(handle))
            listener(kinds);
}

} // namespace cuewise
