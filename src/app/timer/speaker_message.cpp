/*
 * Checks and encodes the room's speaker message, applies it on this device, carries it between
 * consoles and displays, and keeps a console's saved messages. A console's change goes through a
 * SpeakerMessages setter that copies the current message, changes one field and calls send. send
 * validates text and colour, gives the change a new id and time, applies it here and emits
 * "message" to the room. A display's receive applies what arrives and answers "message:receive",
 * which receipt on a console adds to seenBy for the current id. Saved messages live in a document
 * store and are reloaded and sorted after each add or delete.
 */
#include "app/timer/speaker_message.h"

#include "app/room/message_json.h"
#include "app/room/socket_helper.h"
#include "app/room/socket_messages.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_listeners.h"
#include "base/log.h"
#include "docstore/database.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {

// Upper bound on a received message id, counted in bytes by SpeakerMessage::fromJson.
constexpr std::size_t kMaxIdChars = 100;

struct NamedColor
{
    std::string_view name;
    Color value;
};
// The four named colours; green and red are lighter than the screen's own so that they read on a
// dark plate.
constexpr std::array<NamedColor, 4> kNamedColors{
    {{"white", 0xFFFFFFFF}, {"yellow", 0xFFFFE14D}, {"red", 0xFFFF7062}, {"green", 0xFF5CFF7A}}};

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSpace(char c)
{
    // Only these ASCII characters count as space when trimming; other Unicode spaces are kept.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Walks UTF-8: calls `f(codePoint, begin, length)` per character; false on a malformed sequence.
template<class F>
bool forEachCodePoint(std::string_view text, F &&f)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        // The lead byte sets the length and the first payload bits: é is C3 A9, so length 2, cp
        // starts at 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
        if (c < 0x80) {
            length = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails the whole walk.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0 80 decodes to 0, below the least value of 0x80 for two bytes, so it is
        // refused.
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // Characters before a malformed one have already been passed to f when the walk returns
        // false, which is why withoutControlCharacters then discards its output.
        f(cp, i, length);
        i += length;
    }
    return true;
}

bool isControl(char32_t cp)
{
    // The C0 controls, DEL and the C1 range; tab, newline and carriage return count as controls
    // here too.
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

std::string newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::shared_ptr<QTimer> startFlash(EventTimerViewMdl &vm)
{
    auto &state = vm.speakerMessage;
    // A running flash is stopped, not reused; the caller stores the new timer in its place.
    if (state.flashTimer)
        state.flashTimer->stop();
    state.flashPhasesLeft = SpeakerMessageState::flashPhases;
    state.flashDim = true;
    auto timer = std::make_shared<QTimer>();
    timer->setInterval(state.flashPeriod);
    QTimer *raw = timer.get();
    // The timer belongs to the view-model's state: gone with it, so `vm` is alive when it fires.
    QObject::connect(raw, &QTimer::timeout, raw, [&vm, raw] {
        auto &s = vm.speakerMessage;
        // With the default 300 ms period, the text starts dim, alternates on each tick and ends
        // bright after the sixth, about 1.8 s, and then the timer stops.
        if (--s.flashPhasesLeft <= 0) {
            s.flashDim = false;
            raw->stop();
        } else {
            s.flashDim = !s.flashDim;
        }
        vm.notifyListeners();
    });
    timer->start();
    return timer;
}

void stopFlash(SpeakerMessageState &state)
{
    // Stops the timer but keeps it; dispose is the call that releases it.
    if (state.flashTimer)
        state.flashTimer->stop();
    state.flashPhasesLeft = 0;
    state.flashDim = false;
}

// Puts `message` on this device: the flash starts for a new flashing message only, so a message
// sent again (a state request's answer) does not blink twice.
void applyMessage(EventTimerViewMdl &vm, const SpeakerMessage &message)
{
    auto &state = vm.speakerMessage;
    // A resend with the same id keeps the receipts and any flash already running.
    const bool fresh = !state.current || state.current->id != message.id;
    if (fresh)
        state.seenBy.clear();
    state.current = message;
    // A fresh message that does not flash, or is hidden, cancels a flash left from the previous
    // message.
    if (fresh && message.flash && message.shows())
        state.flashTimer = startFlash(vm);
    else if (fresh)
        stopFlash(state);
    vm.notifyListeners();
}

void emitToRoom(EventTimerViewMdl &vm, const std::string &room, const std::string &event,
                Json payload, std::optional<std::string> tenantCode)
{
    // The device's own UUID is passed with the room, and receive skips envelopes whose sources
    // hold this device's UUID.
    PresteUpdate(vm.shared_from_this())
        .emitPresteUpdate(SocketNotificationPayload({room}, std::move(payload), event,
                                                    {vm.deviceUUID()}, std::move(tenantCode)));
}

} // namespace

std::string trimMessageText(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    // Both ends are trimmed of isSpace characters; text that is all space gives an empty string.
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string withoutControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Tab, newline and carriage return each become one space, so pasted lines stay apart, and
    // other controls are dropped: "a\tb" becomes "a b". Invalid UTF-8 gives an empty string.
    const bool valid = forEachCodePoint(text, [&](char32_t cp, std::size_t at, std::size_t n) {
        if (!isControl(cp))
            out.append(text.substr(at, n));
        else if (cp == '\n' || cp == '\t' || cp == '\r')
            out.push_back(' ');
    });
    return valid ? out : std::string();
}

std::optional<std::string> messageTextError(std::string_view raw)
{
    // Trimming comes first, so leading and trailing line breaks pass while inner ones are refused.
    // The count is in code points, not bytes, so "é" counts once.
    const std::string text = trimMessageText(raw);
    std::size_t count = 0;
    bool control = false;
    if (!forEachCodePoint(text, [&](char32_t cp, std::size_t, std::size_t) {
            ++count;
            control = control || isControl(cp);
        }))
        return std::string("the message is not valid UTF-8 text");
    if (control)
        return std::string("the message holds control characters (line breaks, tabs, escapes)");
    if (count > kMaxMessageChars)
        return "the message has " + std::to_string(count) + " characters; at most " +
               std::to_string(kMaxMessageChars) + " are shown";
    return std::nullopt;
}

bool isMessageColor(std::string_view color)
{
    // A hex colour is # and exactly six hex digits in either case; names match case-sensitively,
    // so "White" is refused.
    if (color.size() == 7 && color[0] == '#')
        return std::all_of(color.begin() + 1, color.end(), isHex);
    return std::any_of(kNamedColors.begin(), kNamedColors.end(),
                       [&](const NamedColor &c) { return c.name == color; });
}

Color messageColorValue(std::string_view color)
{
    if (color.size() == 7 && color[0] == '#' && std::all_of(color.begin() + 1, color.end(), isHex))
        return 0xFF000000u | Color(std::stoul(std::string(color.substr(1)), nullptr, 16));
    for (const NamedColor &c : kNamedColors)
        if (c.name == color)
            return c.value;
    return 0xFFFFFFFF;
}

namespace {
double luminance(Color c)
{
    // Linearises each sRGB channel and weights the channels into relative luminance: 0 for black,
    // 1 for white.
    auto channel = [](unsigned v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
           0.0722 * channel(c & 0xFF);
}
} // namespace

Color messagePlateColor(Color text)
{
    const double l = luminance(text);
    // Contrast ratios against black (0) and white (1).
    const double onBlack = (l + 0.05) / 0.05;
    const double onWhite = 1.05 / (l + 0.05);
    // White text (l = 1) gives 21 against 1, so the plate is black; black text gives the reverse,
    // a white plate; a tie goes to black.
    return onBlack >= onWhite ? 0xFF000000u : 0xFFFFFFFFu;
}

Json SpeakerMessage::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["text"] = text;
    j["color"] = color;
    j["visible"] = visible;
    j["flash"] = flash;
    j["focus"] = focus;
    j["blackout"] = blackout;
    j["sentAt"] = sentAt;
    return j;
}

SpeakerMessage SpeakerMessage::fromJson(const Json &json)
{
    msgjson::requireObject(json, "message");
    SpeakerMessage m;
    m.id = msgjson::optString(json, "id").value_or("");
    // An absent or empty id fails, as does one longer than kMaxIdChars bytes.
    if (m.id.empty() || m.id.size() > kMaxIdChars)
        throw SocketMessageError("message: \"id\" must be a text of 1 to 100 characters");
    const std::string text = msgjson::optString(json, "text").value_or("");
    // Checked with the same rules as send, so a display refuses what a console would not send; the
    // stored text is the trimmed one.
    if (const auto error = messageTextError(text))
        throw SocketMessageError("message: " + *error);
    m.text = trimMessageText(text);
    // An absent colour means white; absent flags mean false and an absent sentAt means 0.
    m.color = msgjson::optString(json, "color").value_or("white");
    if (!isMessageColor(m.color))
        throw SocketMessageError("message: \"color\" must be white, yellow, red, green or #RRGGBB");
    m.visible = msgjson::optBool(json, "visible").value_or(false);
    m.flash = msgjson::optBool(json, "flash").value_or(false);
    m.focus = msgjson::optBool(json, "focus").value_or(false);
    m.blackout = msgjson::optBool(json, "blackout").value_or(false);
    m.sentAt = msgjson::optInt64(json, "sentAt").value_or(0);
    return m;
}

docstore::Filter SavedMessageQuery::toFilter() const
{
    std::vector<docstore::Filter> criteria;
    // With no id the criteria list is empty, which every record passes.
    if (id)
        criteria.push_back(docstore::Filter::equals("id", *id));
    return docstore::Filter::allOf(std::move(criteria));
}

Json SavedMessage::toJson() const
{
    Json map = Json::object();
    map["id"] = id ? Json(*id) : Json(nullptr);
    map["text"] = text;
    map["color"] = color;
    // RepoData's own keys are added after id, text and color.
    const Json base = RepoData::toJson();
    for (const auto &[key, value] : base.items())
        map[key] = value;
    return map;
}

void SavedMessage::fromJson(const Json &map)
{
    using savedjson = JsonReader<Json::type_error>;
    id = savedjson::optString(map, "id");
    text = savedjson::optString(map, "text").value_or("");
    color = savedjson::optString(map, "color").value_or("white");
    RepoData::fromJson(map);
}

SavedMessage SavedMessage::createFromJson(const Json &map)
{
    SavedMessage m;
    m.fromJson(map);
    return m;
}

std::shared_ptr<SavedMessageClient> makeSavedMessageClient(const std::string &dbDirectory)
{
    // Records are keyed by their "id" field, and each document read back becomes a SavedMessage
    // through createFromJson.
    return std::make_shared<SavedMessageClient>(
        docstore::DatabaseFactory::fileSystem(), dbDirectory, "saved_message_docstore.db",
        [](const Json &map) { return SavedMessage::createFromJson(map); }, "id");
}

std::optional<std::string> SpeakerMessages::send(EventTimerViewMdl &vm, SpeakerMessage next)
{
    if (const auto error = messageTextError(next.text))
        return "Message not sent: " + *error + ".";
    if (!isMessageColor(next.color))
        return "Message not sent: the colour must be white, yellow, red, green or #RRGGBB.";
    // Validation runs on the raw text and trimming afterwards, so a text padded with spaces passes
    // and is sent trimmed.
    next.text = trimMessageText(next.text);
    // Every send gets a new id, even one that changes nothing, so applyMessage treats it as fresh
    // and clears the receipts.
    next.id = newId();
    next.sentAt = QDateTime::currentMSecsSinceEpoch();
    applyMessage(vm, next);
    const std::string room = vm.deviceName.value_or("");
    // Queued by the client while disconnected; a device in no room keeps it for its screen.
    if (!room.empty())
        emitToRoom(vm, room, "message", next.toJson(), vm.tenantCode());
    return std::nullopt;
}

namespace {
// The console's present message as the base of the next change; a change is never a flash.
SpeakerMessage draftOf(const EventTimerViewMdl &vm)
{
    // With no current message the draft starts as a default message: white and hidden.
    SpeakerMessage m = vm.speakerMessage.current.value_or(SpeakerMessage{});
    m.flash = false;
    return m;
}
} // namespace

std::optional<std::string> SpeakerMessages::show(EventTimerViewMdl &vm, const std::string &text,
                                                 std::optional<std::string> color)
{
    SpeakerMessage m = draftOf(vm);
    m.text = text;
    if (color)
        m.color = *color;
    // A text of only spaces hides the message instead of being refused.
    m.visible = !trimMessageText(text).empty();
    return send(vm, std::move(m));
}

std::optional<std::string> SpeakerMessages::hide(EventTimerViewMdl &vm)
{
    SpeakerMessage m = draftOf(vm);
    m.visible = false;
    return send(vm, std::move(m));
}

std::optional<std::string> SpeakerMessages::setColor(EventTimerViewMdl &vm,
                                                     const std::string &color)
{
    SpeakerMessage m = draftOf(vm);
    m.color = color;
    return send(vm, std::move(m));
}

std::optional<std::string> SpeakerMessages::setFocus(EventTimerViewMdl &vm, bool on)
{
    SpeakerMessage m = draftOf(vm);
    m.focus = on;
    return send(vm, std::move(m));
}

std::optional<std::string> SpeakerMessages::setBlackout(EventTimerViewMdl &vm, bool on)
{
    SpeakerMessage m = draftOf(vm);
    m.blackout = on;
    return send(vm, std::move(m));
}

std::optional<std::string> SpeakerMessages::flash(EventTimerViewMdl &vm)
{
    SpeakerMessage m = draftOf(vm);
    // Refused when the current message is hidden or empty, since there is nothing to blink.
    if (!m.shows())
        return std::string("Nothing to flash: no message is shown.");
    m.flash = true;
    return send(vm, std::move(m));
}

void SpeakerMessages::listen(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    vm->socketHelper->on("message", [weak](const Json &data) {
        auto vm = weak.lock();
        // Each handler drops events once the view-model is gone.
        if (!vm || data.is_null())
            return;
        receive(*vm, SocketNotificationPayload::fromJson(data));
    });
    vm->socketHelper->on("message:receive", [weak](const Json &data) {
        auto vm = weak.lock();
        // Receipts count only on a console; any other device ignores them.
        if (!vm || data.is_null() || !vm->isConsole())
            return;
        receipt(*vm, SocketNotificationPayload::fromJson(data));
    });
}

void SpeakerMessages::receive(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    const std::string own = vm.deviceUUID();
    const auto &sources = envelope.sources;
    // An envelope with no source is dropped, and so is one naming this device, which is its own
    // message coming back.
    if (sources.empty() || std::find(sources.begin(), sources.end(), own) != sources.end())
        return;
    SpeakerMessage message;
    try {
        message = SpeakerMessage::fromJson(envelope.payload);
    } catch (const SocketMessageError &e) {
        // Never half-applied: the screen keeps the last good message.
        log(std::string("message ignored: ") + e.what(), "message", 100);
        return;
    }
    applyMessage(vm, message);
    // A console follows another console's message; only the displays answer.
    if (vm.isConsole())
        return;
    Json receiptPayload = Json::object();
    // The receipt names this display and the message id, the two things receipt checks.
    receiptPayload["member"] = own;
    receiptPayload["id"] = message.id;
    const std::string room = vm.deviceName.value_or("");
    if (!room.empty())
        emitToRoom(vm, room, "message:receive", std::move(receiptPayload), vm.tenantCode());
}

void SpeakerMessages::receipt(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    const Json &payload = envelope.payload;
    if (!payload.is_object())
        return;
    const auto member = msgjson::optString(payload, "member");
    const auto id = msgjson::optString(payload, "id");
    auto &state = vm.speakerMessage;
    // A receipt for another id, or one that arrives when there is no current message, is ignored,
    // so late receipts never count toward a newer change.
    if (!member || !id || member->empty() || !state.current || state.current->id != *id)
        return;
    // Each display counts once however often it answers.
    if (std::find(state.seenBy.begin(), state.seenBy.end(), *member) != state.seenBy.end())
        return;
    // A room holds a bounded number of displays; a peer inventing members cannot grow this
    // without end.
    if (state.seenBy.size() >= 10000)
        return;
    state.seenBy.push_back(*member);
    vm.notifyListeners();
}

void SpeakerMessages::answerRequest(EventTimerViewMdl &vm, const std::string &room,
                                    const std::optional<std::string> &tenantCode)
{
    auto &state = vm.speakerMessage;
    if (room.empty())
        return;
    // A console without a message says so: a display still showing one from before this console
    // came (a restart) takes it off.
    if (!state.current && state.noneId.empty())
        state.noneId = newId();
    SpeakerMessage again = state.current.value_or(SpeakerMessage{});
    if (!state.current)
        again.id = state.noneId;
    // Answered again, a flash is not repeated on the screens that saw it.
    again.flash = false;
    emitToRoom(vm, room, "message", again.toJson(), tenantCode);
}

int SpeakerMessages::seenCount(const EventTimerViewMdl &vm)
{
    // Capped at the room's display count, and a negative count reads as 0: three receipts with two
    // displays gives 2.
    return std::min<int>(int(vm.speakerMessage.seenBy.size()), std::max(0, vm.displayCount));
}

const SpeakerMessage *SpeakerMessages::shown(const EventTimerViewMdl &vm)
{
    const auto &current = vm.speakerMessage.current;
    return current && current->shows() ? &*current : nullptr;
}

void SpeakerMessages::dispose(EventTimerViewMdl &vm)
{
    // Stops the flash, then drops the state's reference to the timer.
    stopFlash(vm.speakerMessage);
    vm.speakerMessage.flashTimer.reset();
}

void SpeakerMessages::togglePanel(EventTimerViewMdl &vm)
{
    auto &state = vm.speakerMessage;
    // Only a console can open the panel; on any other device this always leaves it closed.
    state.panelOpen = !state.panelOpen && vm.isConsole();
    if (state.panelOpen && vm.isPresetsOpen)
        vm.changPresetsOpen();
    vm.notifyListeners();
}

void SpeakerMessages::loadSaved(EventTimerViewMdl &vm)
{
    auto &state = vm.speakerMessage;
    if (!state.savedRepo)
        return;
    state.saved = state.savedRepo->fetchAll();
    // Ordered by id length, then by text: for decimal millisecond ids this is numeric order, so
    // "999" comes before "1000"; a record without an id sorts first.
    std::sort(state.saved.begin(), state.saved.end(),
              [](const SavedMessage &a, const SavedMessage &b) {
                  return a.id.value_or("").size() != b.id.value_or("").size()
                             ? a.id.value_or("").size() < b.id.value_or("").size()
                             : a.id.value_or("") < b.id.value_or("");
              });
    vm.notifyListeners();
}

std::optional<std::string> SpeakerMessages::addSaved(EventTimerViewMdl &vm, const std::string &text,
                                                     const std::string &color)
{
    if (const auto error = messageTextError(text))
        return "Not saved: " + *error + ".";
    const std::string trimmed = trimMessageText(text);
    if (trimmed.empty())
        return std::string("Not saved: the message is empty.");
    if (!isMessageColor(color))
        return std::string("Not saved: the colour must be white, yellow, red, green or #RRGGBB.");
    auto &state = vm.speakerMessage;
    if (!state.savedRepo)
        return std::string("Not saved: this device has no message store.");
    SavedMessage m;
    // Since the list is sorted ascending, one pass walks past a run of taken ids: with 5 and 6
    // saved, 5 becomes 7.
    std::int64_t id = QDateTime::currentMSecsSinceEpoch();
    // Two saves within one millisecond keep apart.
    for (const SavedMessage &s : state.saved)
        if (s.id == std::to_string(id))
            ++id;
    m.id = std::to_string(id);
    m.text = trimmed;
    m.color = color;
    // After saving, the list is reloaded from the store, so the shown order and indexes follow
    // loadSaved's sort.
    state.savedRepo->saveOne(m);
    loadSaved(vm);
    return std::nullopt;
}

void SpeakerMessages::deleteSaved(EventTimerViewMdl &vm, std::size_t index)
{
    auto &state = vm.speakerMessage;
    if (!state.savedRepo || index >= state.saved.size())
        return;
    // The index refers to the sorted list as last loaded; the record is removed by its id and the
    // list reloaded.
    state.savedRepo->remove(SavedMessageQuery(state.saved[index].id));
    loadSaved(vm);
}

} // namespace cuewise
