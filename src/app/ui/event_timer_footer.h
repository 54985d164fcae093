#pragma once

#include <QWidget>

class QStackedWidget;
class QToolButton;
class QPushButton;

namespace cuewise {

class EventTimerViewMdl;

// The controls under the digits on a console: the clock controls, the two steps of preset
// entry and the delete confirmation. One page per mode, all built once.
class EventTimerHandlerFooter : public QWidget
{
public:
    EventTimerHandlerFooter(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double screenHeight);
    // Below this window height the footer would leave the digits only a few pixels: it is
    // hidden and the keys do its work.
    static constexpr double minimumScreenHeight = 160;

private:
    QWidget *defaultFooter(EventTimerViewMdl &vm);
    QWidget *totalFooter(EventTimerViewMdl &vm);
    QWidget *reminderFooter(EventTimerViewMdl &vm);
    QWidget *deleteFooter(EventTimerViewMdl &vm);
    QPushButton *cancelButton(EventTimerViewMdl &vm, QWidget *parent);
    QWidget *endsRow(const char *name);

    QStackedWidget *stack_;
    QWidget *default_, *total_, *reminder_, *delete_;
    QStackedWidget *startPause_, *blinkSlot_;
    QToolButton *reset_, *start_, *pause_, *blink_, *blinkStop_;
    // Time added or taken while the clock runs, where the digits' own controls are hidden.
    QToolButton *minusMinute_, *plusMinute_;
};

} // namespace cuewise
