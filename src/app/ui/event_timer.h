#pragma once

#include "app/timer/event_timer_viewmdl.h"
#include "base/base_view.h"

#include <QMetaMethod>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace cuewise {

class EventTimerHandlerBody;
class EventTimerHandlerFooter;
class EventTimerHandlerHeader;
class MessageCover;
class MessageLine;
class MessagePanel;
class TopBar;
class Preset;
class VeStatusBar;
class DisplaysPanel;
class LocateFlash;
class UntilBar;

// The timer screen: top bar; the timer area (header, body, footer) beside the preset panel at
// 5:2; the room status bar. Every part is built once and refreshed in place on each
// announcement (drawn once per event-loop turn); sizes are fractions of the window height and
// follow every resize.
class EventTimer : public BaseView<EventTimerViewMdl>
{
    Q_OBJECT
public:
    explicit EventTimer(QWidget *parent = nullptr);
    // Applies a pending refresh now instead of on the event loop's next turn.
    Q_INVOKABLE void flushRefresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();
    void refresh(EventTimerViewMdl &vm);
    void refreshStatusBar(const EventTimerViewMdl &vm, double h);
    void refreshHealth(const EventTimerViewMdl &vm, double h);
    // Space starts or pauses, R resets, B toggles the blink; never while typing.
    void installShortcuts();
    bool shortcutsApply() const;

    bool refreshPending_ = false;
    // flushRefresh, called queued: unlike a queued lambda, the call allocates nothing here.
    QMetaMethod flushMethod_;
    TopBar *topBar_ = nullptr;
    QWidget *timerArea_ = nullptr;
    EventTimerHandlerHeader *header_ = nullptr;
    EventTimerHandlerBody *body_ = nullptr;
    EventTimerHandlerFooter *footer_ = nullptr;
    QHBoxLayout *row_ = nullptr; // the timer area and the side panels
    Preset *presetPanel_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QWidget *statusBarHolder_ = nullptr;
    VeStatusBar *statusBar_ = nullptr;
    bool statusBarIdle_ = false; // the band says the device is in no room
    // The speaker message: its line under the digits, the focus or blackout cover, the panel.
    MessageLine *messageLine_ = nullptr;
    MessageCover *messageCover_ = nullptr;
    MessagePanel *messagePanel_ = nullptr;
    void refreshMessage(EventTimerViewMdl &vm, double h);
    // The room's screens: the console's panel, summary and "Until…", a display's flash.
    DisplaysPanel *displaysPanel_ = nullptr;
    QLabel *healthSummary_ = nullptr;
    UntilBar *untilBar_ = nullptr;
    LocateFlash *locateFlash_ = nullptr;
};

} // namespace cuewise
