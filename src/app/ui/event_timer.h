#pragma once

#include "app/timer/event_timer_viewmdl.h"
#include "base/base_view.h"

class QLabel;

namespace cuewise {

// The timer screen: the time left in large digits on the colour of the clock's state.
class EventTimer : public BaseView<EventTimerViewMdl>
{
public:
    explicit EventTimer(QWidget *parent = nullptr);

    // "MM:SS", with a leading "-" in overrun.
    static QString timeText(const EventTimerViewMdl &vm);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void update(EventTimerViewMdl &vm);
    QLabel *digits_ = nullptr;
};

} // namespace cuewise
