// Screen colours, text colour, digit size and the blink.
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/update_data.h"
#include "base/log.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QTimer>

namespace cuewise {

namespace {
constexpr Color kWhite = 0xFFFFFFFF;
constexpr Color kBlack = 0xFF000000;
constexpr const char *kBlinkNotSent = "Blink not sent: no connection to the server.";

// Only the blinking field is set; 99 goes out when a blink is started and 0 when it is stopped.
nlohmann::ordered_json blinkMessage(int value)
{
    UpdateData data;
    data.blinking = value;
    return data.toJson();
}
} // namespace

// White text on the red background, black text on every other colour.
Color EventTimerViewMdl::_resetCurrentTextColor() const
{
    return currentColor == colorOf(HeaderColor::red) ? kWhite : kBlack;
}

// The digit height is a fraction of the screen height, checked in this order: speaker view, preset
// entry, running clock, then the rest. On a 1000-pixel screen, a stopped clock outside entry gets
// 280. Without a context every size is 0.
double EventTimerViewMdl::getNumberSize() const
{
    const double h = context ? context->screenHeight() : 0.0;
    if (timerView == TimerView::speakerView)
        return 0.4 * h;
    if (isUpdate)
        return 0.24 * h;
    if (clock.isRunning())
        return 0.4 * h;
    return 0.28 * h;
}

// A positive value starts a blink only when none runs, and 0 stops only a running one; anything
// else changes nothing. On each tick the colour is saved, white is shown for blinkFlash, and then
// the saved colour is put back.
void EventTimerViewMdl::blinkStart(std::optional<int> value, bool emit, bool connect)
{
    if (value && *value > 0 && !isBlinking) {
        isBlinking = true;
        blinkTimer = std::make_shared<QTimer>();
        blinkTimer->setInterval(blinkPeriod);
        QTimer *timer = blinkTimer.get();
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            log("blink");
            blinkSavedColor = currentColor;
            currentColor = kWhite;
            notifyListeners();
            // Tied to the timer: a stopped blink or a gone view-model drops the pending restore.
            QTimer::singleShot(blinkFlash, timer, [this] {
                currentColor = blinkSavedColor;
                notifyListeners();
            });
        });
        blinkTimer->start();
    } else if (value && *value == 0 && isBlinking) {
        blinkStop(false);
    }
    if (emit)
        emitBlinkEvent(connect, blinkMessage(99));
    // The operator's blink blinks here only: the screens it was meant for must not be assumed to.
    if (emit && !connect && value && *value > 0 && statusBarHelper && socketHelper &&
        socketHelper->socket && !deviceName.value_or("").empty())
        statusBarHelper->changeStatus(kBlinkNotSent, VeStatus::ABNOMAL);
    notifyListeners();
}

void EventTimerViewMdl::blinkStop(bool connect)
{
    // The colour comes from the clock's status, not from blinkSavedColor, so stopping during a
    // flash does not leave the screen white.
    headerColor = headerColorOf(statusOf(clock.currentTime, clock.reminderTime));
    currentColor = opaque(colorOf(headerColor));
    if (blinkTimer) {
        blinkTimer->stop();
        blinkTimer.reset();
    }
    isBlinking = false;
    notifyListeners();
    emitBlinkEvent(connect, blinkMessage(0));
}

} // namespace cuewise
