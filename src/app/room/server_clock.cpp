#include "app/room/server_clock.h"

#include "app/room/message_json.h"
#include "app/room/socket_helper.h"
#include "base/clock.h"
#include "base/log.h"

#include <cmath>

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {
// A round whose answers went with a lost connection is given up after this long.
constexpr double kRoundLimitMs = 10000;

// The server's time from its answer; none when the answer is not one.
std::optional<double> serverTimeOf(const Json &ack)
{
    if (!ack.is_object())
        return std::nullopt;
    const auto data = ack.find("data");
    if (data == ack.end() || !data->is_array() || data->empty() || !data->front().is_object())
        return std::nullopt;
    const auto now = data->front().find("now");
    if (now == data->front().end() || !now->is_number())
        return std::nullopt;
    const double value = now->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}
} // namespace

double ServerClock::localNowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(clock::wallNow().time_since_epoch()).count();
}

void ServerClock::addSample(double sentMs, double serverMs, double receivedMs)
{
    const double rtt = receivedMs - sentMs;
    // A wall clock stepped back during the exchange gives nothing to trust.
    if (!(rtt >= 0) || !std::isfinite(serverMs))
        return;
    if (roundBest_ && roundBest_->rttMs <= rtt)
        return;
    roundBest_ = Estimate{serverMs - (sentMs + receivedMs) / 2, rtt, rtt / 2};
}

bool ServerClock::finishRound()
{
    const bool got = roundBest_.has_value();
    const double now = localNowMs();
    const bool worse = got && estimate_ && roundBest_->rttMs > 2 * estimate_->rttMs + 1 &&
                       now - estimatedAtMs_ < kKeepBetterForMs;
    if (got && !worse) {
        estimate_ = roundBest_;
        estimatedAtMs_ = now;
    }
    roundBest_.reset();
    return got && !worse;
}

bool ServerClock::measure(SocketHelper &socket, std::function<void()> done)
{
    if (running_ && localNowMs() - roundStartedMs_ < kRoundLimitMs)
        return false;
    if (!socket.socket)
        return false;
    running_ = true;
    roundStartedMs_ = localNowMs();
    roundBest_.reset();
    exchange(socket, kSamples, std::move(done));
    return true;
}

void ServerClock::exchange(SocketHelper &socket, int left, std::function<void()> done)
{
    if (left == 0 || !socket.socket || !socket.connected()) {
        finishRound();
        running_ = false;
        if (done)
            done();
        return;
    }
    std::weak_ptr<ServerClock> weak = weak_from_this();
    const double sent = localNowMs();
    // The acknowledgement belongs to the helper's socket and goes with it, so `socket` outlives
    // it; the clock may not, and is checked.
    socket.emitWithAck(
        "time", Json::object(),
        [weak, sent, left, &socket, done = std::move(done)](const Json &ack) {
            const double received = localNowMs();
            auto self = weak.lock();
            if (!self)
                return;
            if (const auto server = serverTimeOf(ack))
                self->addSample(sent, *server, received);
            else
                log("time: the server's answer holds no time: " + ack.dump().substr(0, 200));
            self->exchange(socket, left - 1, done);
        },
        false, "time");
}

} // namespace cuewise
