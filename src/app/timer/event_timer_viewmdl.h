#pragma once

#include "app/room/socket_messages.h"
#include "app/shell/screen_context.h"
#include "app/timer/enums.h"
#include "app/timer/preset_duration.h"
#include "app/timer/room_session.h"
#include "app/timer/speaker_message.h"
#include "app/timer/timer_services.h"
#include "app/timer/update_data.h"
#include "app/timer/ve_timer.h"
#include "base/base_view_mdl.h"
#include "widgets/ve_status.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace cuewise {

class RoomHealth;
class SocketNotificationPayload;

// The timer screen's view-model. It owns all timer state: the clock, the blink, the presets in
// memory, the device's name and role and the room counts. Its operations live in one file per
// concern (clock, presets, blink, room, set-up).
class EventTimerViewMdl : public BaseViewMdl, public std::enable_shared_from_this<EventTimerViewMdl>
{
public:
    explicit EventTimerViewMdl(TimerServices services = {});
    ~EventTimerViewMdl() override;

    // Services, given by the device's recipe
    std::shared_ptr<PresetRepoService> presetRepo;
    std::shared_ptr<AppConfigService> appConfigService;
    std::shared_ptr<VeStatusBarHelper> statusBarHelper;
    // The device's one socket connection.
    std::shared_ptr<SocketHelper> socketHelper;
    // The screen showing this view-model; none without a screen.
    std::shared_ptr<ScreenContext> context;

    // Clock and blink
    VeTimer clock;
    std::shared_ptr<QTimer> blinkTimer;
    std::optional<PresetDuration> presetDuration;
    std::optional<std::vector<int>> currentSegment;
    std::optional<Color> currentColor;

    std::string appVersion;
    std::string buildNumber;

    // Modes
    bool isPresetsOpen = false;
    bool isUpdate = false;
    bool isDelete = false;
    bool isTotal = false;
    bool isShowEventId = false;
    bool isStateOwner = true;
    bool isBlinking = false;
    bool isLoading = false;

    // Presets and digit entry
    std::vector<PresetDuration> presets;
    int presetReminder = -1;
    int duration = 0;
    std::vector<int> newDurations;
    std::optional<std::vector<int>> remainingDurations;
    std::array<int, 4> pickerDigits{0, 0, 0, 0};
    HeaderColor headerColor = HeaderColor::green;
    int selectedIndex = -1;
    int newDurationCount = 0;
    std::optional<Color> blinkSavedColor;
    // The preset a delete confirmation shows; the one on the clock stays in `presetDuration`.
    std::optional<PresetDuration> presetToDelete;

    // Room
    int consoleCount = 1;
    int displayCount = 0;
    // The room's speaker message (operations in SpeakerMessages).
    SpeakerMessageState speakerMessage;

    // Device set-up
    std::string urlPrefix;
    std::optional<nlohmann::ordered_json> form;
    std::optional<std::string> eventId;
    std::optional<std::string> deviceName;
    std::optional<std::string> role;
    std::optional<nlohmann::ordered_json> deviceNameOptions;
    // Shown in the status band while the device is in no room (a display after a restart).
    std::optional<std::string> idleNotice;
    bool alwaysOnTop = true;
    TimerView timerView = TimerView::consoleView;

    // Clock
    QCoro::Task<void> init();
    void callback(VeTicker &ticker);
    void updateTime(int seconds);
    void resetting(int seconds, std::optional<int> reminder = std::nullopt);
    void start(bool connected);
    void stop(bool connected);
    void resetButton(bool connected);
    void updateVeTimer(const UpdateData &data);
    QCoro::Task<void> setView(TimerView view);
    void dispose() override;
    bool isConsole() const { return !role || *role == "Console"; }
    bool isShowPause() const { return clock.isRunning(); }

    // Presets and digit entry
    void handleButtonClick(int step, bool connected);
    // Adds (or with a negative value takes) time on the console: a running clock keeps running
    // from the new value, a stopped one steps its digits. Sent to the room like any change.
    void addTime(int seconds, bool connected);
    // Entering a preset uses the clock's digits, so it is offered only while the clock stands.
    bool canAddPreset() const { return !isUpdate && !clock.isRunning(); }
    void clearAllNumberPicker();
    void setPresetDuration(const PresetDuration &preset);
    void setSelected(int index);
    void setIsUpdate(bool value);
    void setIsDelete(bool value);
    QCoro::Task<void> addPresetButton();
    // Shows a modal notice with one button and completes when it is closed. The timer screen
    // puts its dialog here (the view-model knows no widgets); tests put a stub so nothing blocks.
    std::function<QCoro::Task<void>(std::string text, std::string button)> noticeDialog;
    void nextButton(int total);
    QCoro::Task<void> saveButton(bool connected);
    QCoro::Task<PresetDuration> createPreset();
    void cancelButton();
    QCoro::Task<void> deletePreset();
    QCoro::Task<std::vector<PresetDuration>> _findAllPresetDurations();
    QCoro::Task<void> updatePresetList(std::optional<std::vector<PresetDuration>> list);
    void changPresetsOpen();
    int presetDurationCount() const { return int(presets.size()); }
    // Value of the four digits in seconds.
    int pickerValue() const;
    // After preset entry or deletion the digits and the background follow the clock again.
    void showClock();

    // Colours and blink
    Color _resetCurrentTextColor() const;
    void blinkStart(std::optional<int> value, bool emit, bool connect = false);
    void blinkStop(bool connect = false);
    // Font size of the digits, a fraction of the screen height.
    double getNumberSize() const;
    // Blink flash periods; tests shorten them.
    std::chrono::milliseconds blinkPeriod{500};
    std::chrono::milliseconds blinkFlash{200};

    // Room
    nlohmann::ordered_json
    getTimerStatus(const std::optional<std::vector<PresetDuration>> &presets = std::nullopt) const;
    void emitUpdateEvent(bool connected, const nlohmann::ordered_json &status);
    void emitBlinkEvent(bool connected, const nlohmann::ordered_json &blink);
    // Sends the stored presets alone to the room (a preset saved on a console).
    // How many presets the device keeps (the configuration's limit).
    int presetLimit() const;
    void emitPresetList(const std::vector<PresetDuration> &list);
    QCoro::Task<void> updateHandler(SocketNotificationPayload envelope);
    // What the "update" listener calls: the first state from other devices in a turn of the
    // event loop is applied at once, the rest of that turn's burst once at its end (its newest);
    // this device's own returning ones are handled at once, in the relay's order.
    void receiveUpdate(SocketNotificationPayload envelope);
    // A state received and waiting for the end of the turn to be applied.
    std::optional<SocketNotificationPayload> pendingUpdate;
    // The turn of the event loop (see eventLoopTurn()) in which this device last applied a state
    // from another device: later ones of the same turn wait for its end.
    std::uint64_t appliedInTurn = 0;
    // Sends an "update" of this device's own, to come back in the relay's order.
    void sendOwnUpdate(SocketNotificationPayload envelope);
    void updateRequestHandler(const SocketNotificationPayload &envelope);
    void blink(const SocketNotificationPayload &envelope);
    void updateCount(int consoles, int displays);
    QCoro::Task<void> sync();
    // Connects the socket (once per process) and joins the room of `deviceName` with the present
    // role; the steps that confirming the device form runs. A room joined before on this
    // connection under another name is left first.
    QCoro::Task<void> startRoom();
    std::string tenantCode() const;
    std::string deviceUUID() const;
    std::string message() const;
    VeStatus status() const;
    bool showStatusBar() const;
    // The socket exists and is connected, read at the moment of the call: the one answer to
    // "connected" for the screens and the operator's actions.
    bool connected() const;
    // The room joined, the last join and the network subscription.
    RoomSession roomSession;
    // The screens' measured sync, the room's time-of-day line, locate and "until"
    // (room_health.h; the view-model's part in event_timer_viewmdl_health.cpp).
    std::shared_ptr<RoomHealth> health;
    // Sets the duration to the time left until HH:MM of today, or of tomorrow once past (a
    // console); a later start counts from the wall clock again. Why not, when refused.
    std::optional<std::string> countUntil(int hour, int minute, bool connected);
    // A start counting to a time of day sets the time left from the wall clock first.
    void applyUntil();

    // Device set-up. Downloads never fail to the caller: they show a toast instead.
    QCoro::Task<void> getConfig(std::string url);
    // The event's device names; an empty list when none could be fetched, nothing when the
    // presenter has no sessions address.
    QCoro::Task<std::optional<nlohmann::ordered_json>> getDeviceNames();
    QCoro::Task<void> updateForm(nlohmann::ordered_json result);
    // The stored device form with `deviceNameOptions` as the device name's options.
    nlohmann::ordered_json updateFormOptions();
    // Finishes a set-up step: the Event ID step when `url` is given (configuration, device
    // names, form options), the device form step when `result` is given (device name and role,
    // socket, room); then stores `form`.
    QCoro::Task<void> onSuccess(std::optional<std::string> url, std::string eventId,
                                std::optional<nlohmann::ordered_json> result);
    // The stored device form keeping only "deviceName" and "role", with the chosen values as
    // their defaults.
    nlohmann::ordered_json setupForm();
    // Opens the set-up page, or closes it when open, and leaves any preset entry.
    QCoro::Task<void> setIsShowEventId();
    QCoro::Task<void> setOnTop(bool value);
    // Why the last set-up step could not finish, shown on the set-up page; cleared by the next.
    std::optional<std::string> setupError;
};

} // namespace cuewise
