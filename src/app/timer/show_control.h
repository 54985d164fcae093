#pragma once

// Commands from the venue's show control (a button desk, a cue list), sent by the venue server to
// a room's consoles as "command" and answered with "command:done". A console carries each one out
// through the operations its operator's buttons use, so the room follows as it does for them.

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cuewise {

class EventTimerViewMdl;

// {"id", "command", "args"} as the server sends it.
struct ShowCommand
{
    std::string id;
    std::string command;
    nlohmann::ordered_json args = nlohmann::ordered_json::object();

    // Throws SocketMessageError when the id or the command is not a text, or args not an object.
    static ShowCommand fromJson(const nlohmann::ordered_json &json);
};

// What the console answers: carried out, or why not.
struct ShowCommandResult
{
    bool ok = true;
    std::optional<std::string> error;

    // {"id", "ok", "error"}
    nlohmann::ordered_json toJson(const std::string &id) const;
};

class ShowControl
{
public:
    // The largest magnitude the four digits show: 99:59.
    static constexpr int maxSeconds = 9 * 600 + 9 * 60 + 59;

    // Installs the "command" listener on the view-model's socket; for consoles.
    static void listen(const std::shared_ptr<EventTimerViewMdl> &viewMdl);

    // Runs the command on the view-model as the operator's button or key would, sending to the
    // room what that sends.
    static QCoro::Task<ShowCommandResult> carryOut(std::shared_ptr<EventTimerViewMdl> viewMdl,
                                                   ShowCommand command);

    // Told of every command a console carried out or refused (cuewise-device prints them). One
    // per process; empty by default.
    static std::function<void(const ShowCommand &, const ShowCommandResult &)> &observer();
};

} // namespace cuewise
