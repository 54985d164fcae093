#pragma once

// Speaker messages: a short text the console puts on every display and speaker view of its room,
// beside the clock. Sent as the room event "message" in the usual notification envelope; each
// display that applies one answers "message:receive", which the venue server relays to the room's
// consoles only, so a console can tell on how many screens its message is.

#include "app/timer/enums.h"
#include "repo/repo_data.h"
#include "repo/repo_query.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace cuewise {

class EventTimerViewMdl;
class SocketNotificationPayload;

// The most a message may hold, in characters (code points) after trimming.
constexpr std::size_t kMaxMessageChars = 280;

// One state of the room's message. `id` is new for every change, so a receipt names the change
// it answers.
struct SpeakerMessage
{
    std::string id;
    std::string text;
    std::string color = "white";
    bool visible = false;
    bool flash = false;
    bool focus = false;
    bool blackout = false;
    std::int64_t sentAt = 0; // ms since the Unix epoch, the sender's clock

    // "id", "text", "color", "visible", "flash", "focus", "blackout", "sentAt".
    nlohmann::ordered_json toJson() const;
    // Strict, as every room message: a member of the wrong type, an empty id, a colour that is
    // none of ours or a text that could not be sent throws SocketMessageError. Absent members take
    // the defaults above.
    static SpeakerMessage fromJson(const nlohmann::ordered_json &json);

    // Something to put on the screen.
    bool shows() const { return visible && !text.empty(); }
    bool operator==(const SpeakerMessage &) const = default;
};

// The text as it is sent: surrounding white space removed.
std::string trimMessageText(std::string_view text);
// The text without its control characters (a paste into the message field).
std::string withoutControlCharacters(std::string_view text);
// Why `text` cannot be sent, or nothing: not UTF-8, control characters, or more than
// kMaxMessageChars characters once trimmed.
std::optional<std::string> messageTextError(std::string_view text);
// "white", "yellow", "red", "green" or "#RRGGBB".
bool isMessageColor(std::string_view color);
// The colour's ARGB value; white for anything that is not a message colour.
Color messageColorValue(std::string_view color);
// The plate drawn behind a message of colour `text`: black or white, whichever contrasts more, so
// that any colour reads on any background (green, yellow, red, the blink's white).
Color messagePlateColor(Color text);

// A message the operator keeps for one click: stored as one record of its own database.
class SavedMessage : public RepoData
{
public:
    std::optional<std::string> id; // creation time in ms since the epoch, in decimal
    std::string text;
    std::string color = "white";

    // "id", "text", "color", then "dirty".
    nlohmann::ordered_json toJson() const override;
    void fromJson(const nlohmann::ordered_json &map) override;
    static SavedMessage createFromJson(const nlohmann::ordered_json &map);
};

// Saved messages by id; with no id it matches every one.
class SavedMessageQuery : public RepoQuery
{
public:
    explicit SavedMessageQuery(std::optional<std::string> id = std::nullopt)
        : id(std::move(id))
    {}
    std::optional<std::string> id;
    docstore::Filter toFilter() const override;
};

template<class T, class Q>
class DocStoreClient;
template<class T, class Q>
class RepoService;
using SavedMessageClient = DocStoreClient<SavedMessage, SavedMessageQuery>;
using SavedMessageRepoService = RepoService<SavedMessage, SavedMessageQuery>;

// The saved-message store ("saved_message_docstore.db") in `dbDirectory`.
std::shared_ptr<SavedMessageClient> makeSavedMessageClient(const std::string &dbDirectory);

// What a device knows of the room's message; a member of the timer view-model.
struct SpeakerMessageState
{
    // The message on the room's screens: the one this device sent or last applied.
    std::optional<SpeakerMessage> current;
    // The id of "no message" as this console answers it, the same each time.
    std::string noneId;
    // Displays whose receipt for `current` arrived (a console's count).
    std::vector<std::string> seenBy;
    // A flashing message shows dimmed in every other phase until the phases run out.
    bool flashDim = false;
    int flashPhasesLeft = 0;
    std::shared_ptr<QTimer> flashTimer;
    std::chrono::milliseconds flashPeriod{300};
    static constexpr int flashPhases = 6;
    // Colour of the console's message draft and the saved list, when there is a store.
    std::shared_ptr<SavedMessageRepoService> savedRepo;
    std::vector<SavedMessage> saved;
    // The console's message panel is open (the clock's keys rest meanwhile).
    bool panelOpen = false;
};

// The operations on a view-model's message.
class SpeakerMessages
{
public:
    // A console's change: the refusal text, or nothing once the message is sent to the room (or
    // kept for the next connection). Each change gets a new id and clears the receipts.
    static std::optional<std::string> send(EventTimerViewMdl &vm, SpeakerMessage next);
    static std::optional<std::string> show(EventTimerViewMdl &vm, const std::string &text,
                                           std::optional<std::string> color = std::nullopt);
    static std::optional<std::string> hide(EventTimerViewMdl &vm);
    static std::optional<std::string> setColor(EventTimerViewMdl &vm, const std::string &color);
    static std::optional<std::string> setFocus(EventTimerViewMdl &vm, bool on);
    static std::optional<std::string> setBlackout(EventTimerViewMdl &vm, bool on);
    // Sends the shown message again, blinking a few times on the screens.
    static std::optional<std::string> flash(EventTimerViewMdl &vm);

    // Installs the "message" listener, and on a console the receipts' one.
    static void listen(const std::shared_ptr<EventTimerViewMdl> &vm);
    // A received "message": applied when valid, ignored (logged) when not; a display answers it.
    static void receive(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    // A display's receipt reaching a console.
    static void receipt(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    // After answering a state request: the console's message, to the same room.
    static void answerRequest(EventTimerViewMdl &vm, const std::string &room,
                              const std::optional<std::string> &tenantCode);
    // Receipts counted for the current message, at most the room's displays.
    static int seenCount(const EventTimerViewMdl &vm);
    // The message the screens should show now (null when none is shown).
    static const SpeakerMessage *shown(const EventTimerViewMdl &vm);
    static void dispose(EventTimerViewMdl &vm);

    // Opens the console's message panel, or closes it when open; the preset panel closes.
    static void togglePanel(EventTimerViewMdl &vm);

    // The saved list: loaded from the store, added to, deleted from. Store failures reach the
    // caller.
    static void loadSaved(EventTimerViewMdl &vm);
    static std::optional<std::string> addSaved(EventTimerViewMdl &vm, const std::string &text,
                                               const std::string &color);
    static void deleteSaved(EventTimerViewMdl &vm, std::size_t index);
};

} // namespace cuewise
