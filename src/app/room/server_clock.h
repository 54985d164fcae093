#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace cuewise {

class SocketHelper;

// This machine's wall clock against the venue server's. Every device of a room reads the time in
// server time, so a state's send time on one and its applied time on another compare, and every
// screen shows the same second of the day.
//
// A round is a few request/answer exchanges ("time"); the exchange with the shortest round trip
// bounds the error best (at most half its round trip), so its offset is kept until a later round
// replaces it. A round taken while the machine or the network was busy (its best round trip more
// than twice the kept one's) replaces it only once that is older than kKeepBetterFor: clocks
// drift far slower than a busy moment passes.
class ServerClock : public std::enable_shared_from_this<ServerClock>
{
public:
    struct Estimate
    {
        double offsetMs = 0;      // server time minus local time
        double rttMs = 0;         // round trip of the exchange it came from
        double uncertaintyMs = 0; // half that round trip: the most the offset can be wrong by
    };

    // Exchanges per round.
    static constexpr int kSamples = 5;
    static constexpr double kKeepBetterForMs = 5 * 60 * 1000;

    // Local wall time in ms (sub-millisecond), from the program's clock seam.
    static double localNowMs();
    // Local time corrected by the estimate (local time until one exists).
    double serverNowMs() const { return localNowMs() + (estimate_ ? estimate_->offsetMs : 0.0); }
    const std::optional<Estimate> &estimate() const { return estimate_; }

    // One exchange: sent at local `sentMs`, answered with `serverMs`, the answer read at local
    // `receivedMs`. Collected into the present round.
    void addSample(double sentMs, double serverMs, double receivedMs);
    // Ends the round: its best exchange becomes the estimate (see above). False when it had none
    // or kept the last one.
    bool finishRound();

    // Runs a round over the socket, one exchange after the other; `done` is called after it,
    // also when it brought nothing. A round already running is left alone (false).
    bool measure(SocketHelper &socket, std::function<void()> done = {});
    bool measuring() const { return running_; }

private:
    void exchange(SocketHelper &socket, int left, std::function<void()> done);

    std::optional<Estimate> estimate_;
    double estimatedAtMs_ = 0;
    std::optional<Estimate> roundBest_;
    bool running_ = false;
    double roundStartedMs_ = 0;
};

} // namespace cuewise
