/*
 * Builds the console footer under the timer digits as a stack of four pages: the clock controls,
 * the total and reminder steps of preset entry, and a delete confirmation. Each button forwards
 * its click straight to the view-model, most of them passing vm.connected() read at click time, so
 * the footer holds no timer state of its own. refresh hides the whole footer unless it is on a
 * console with the event id not shown and a tall enough window. It then picks a page from the
 * model's flags, and only on the default page resizes icons and swaps the start/pause and
 * blink/stop pairs.
 */
#include "app/ui/event_timer_footer.h"

#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/icons.h"
#include "app/ui/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace cuewise {

namespace {

// A flat tool button with its icon above its text and a pointing-hand cursor, owned by the page
// passed in.
QToolButton *footerButton(const char *name, const char *label, IconKind icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(label);
    b->setIcon(drawnIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // The keyboard shortcuts own the space bar; a focused button would take it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A text button carrying its own black, outlined style sheet, so it looks the same on any palette;
// like the tool buttons it never takes focus.
QPushButton *outlined(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QPushButton { color: black; font-size: 16px; background: transparent;"
                     " border: 1px solid rgba(0,0,0,0.6); border-radius: 4px; padding: 4px 12px; }"
                     "QPushButton:pressed { background: rgba(0,0,0,0.12); }");
    return b;
}

// Two buttons share one place in the row; the first one added shows first, and refresh switches
// between them with setCurrentWidget, so the row keeps its layout when Start becomes Pause.
QStackedWidget *slot(const char *name, QWidget *a, QWidget *b, QWidget *parent)
{
    auto *s = new QStackedWidget(parent);
    s->setObjectName(name);
    s->addWidget(a);
    s->addWidget(b);
    return s;
}

} // namespace

EventTimerHandlerFooter::EventTimerHandlerFooter(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("timerFooter");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first page added, default_, is the one shown until the first refresh; refresh later
    // picks pages by pointer, not by index.
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    default_ = defaultFooter(vm);
    total_ = totalFooter(vm);
    reminder_ = reminderFooter(vm);
    delete_ = deleteFooter(vm);
    for (QWidget *page : {default_, total_, reminder_, delete_})
        stack_->addWidget(page);
}

QWidget *EventTimerHandlerFooter::defaultFooter(EventTimerViewMdl &vm)
{
    auto *page = new QWidget(this);
    page->setObjectName("defaultFooter");
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    reset_ = footerButton("resetButton", "Reset", IconKind::restore, page);
    start_ = footerButton("startButton", "Start", IconKind::play, page);
    pause_ = footerButton("pauseButton", "Pause", IconKind::pause, page);
    blink_ = footerButton("blinkButton", "Blink", IconKind::circle, page);
    blinkStop_ = footerButton("blinkStopButton", "Blink", IconKind::stopCircle, page);
    startPause_ = slot("startPauseSlot", start_, pause_, page);
    blinkSlot_ = slot("blinkSlot", blink_, blinkStop_, page);
    minusMinute_ = footerButton("minusMinuteButton", "\u22121 min", IconKind::minus, page);
    plusMinute_ = footerButton("plusMinuteButton", "+1 min", IconKind::plus, page);

    // Every lambda captures vm by reference, so the view-model must outlive this footer;
    // connected() is read on each click, not once at construction.
    QObject::connect(reset_, &QToolButton::clicked, this,
                     [&vm] { vm.resetButton(vm.connected()); });
    QObject::connect(start_, &QToolButton::clicked, this, [&vm] { vm.start(vm.connected()); });
    QObject::connect(pause_, &QToolButton::clicked, this, [&vm] { vm.stop(vm.connected()); });
    QObject::connect(blink_, &QToolButton::clicked, this,
                     [&vm] { vm.blinkStart(99, true, vm.connected()); });
    QObject::connect(blinkStop_, &QToolButton::clicked, this,
                     [&vm] { vm.blinkStop(vm.connected()); });
    // These move the clock by 60 seconds either way; refresh shows them only while isShowPause()
    // holds, that is, while Pause stands in the start slot.
    QObject::connect(minusMinute_, &QToolButton::clicked, this,
                     [&vm] { vm.addTime(-60, vm.connected()); });
    QObject::connect(plusMinute_, &QToolButton::clicked, this,
                     [&vm] { vm.addTime(60, vm.connected()); });

    // Stretches on both sides of Reset, the minute/start/minute cluster and the blink slot spread
    // the three groups evenly across any width.
    row->addStretch();
    row->addWidget(reset_);
    row->addStretch();
    row->addWidget(minusMinute_);
    row->addWidget(startPause_);
    row->addWidget(plusMinute_);
    row->addStretch();
    row->addWidget(blinkSlot_);
    row->addStretch();
    return page;
}

// Returns a page whose layout is a QHBoxLayout with small margins; callers reach it through
// page->layout() and cast it back to add the stretch that pushes their buttons to the two ends.
QWidget *EventTimerHandlerFooter::endsRow(const char *name)
{
    auto *page = new QWidget(this);
    page->setObjectName(name);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(8, 4, 8, 4);
    return page;
}

// Used by both the total and reminder pages; each call makes a separate button parented to the
// page it is given.
QPushButton *EventTimerHandlerFooter::cancelButton(EventTimerViewMdl &vm, QWidget *parent)
{
    auto *b = outlined("Cancel", "cancelButton", parent);
    QObject::connect(b, &QPushButton::clicked, this, [&vm] { vm.cancelButton(); });
    return b;
}

QWidget *EventTimerHandlerFooter::totalFooter(EventTimerViewMdl &vm)
{
    auto *page = endsRow("totalFooter");
    auto *row = page->layout();
    row->addWidget(cancelButton(vm, page));
    static_cast<QHBoxLayout *>(row)->addStretch();
    auto *next = outlined("Next >", "nextButton", page);
    // Next hands the picker's value, read at click time, to the model.
    QObject::connect(next, &QPushButton::clicked, this, [&vm] { vm.nextButton(vm.pickerValue()); });
    row->addWidget(next);
    return page;
}

QWidget *EventTimerHandlerFooter::reminderFooter(EventTimerViewMdl &vm)
{
    auto *page = endsRow("reminderFooter");
    auto *row = page->layout();
    row->addWidget(cancelButton(vm, page));
    static_cast<QHBoxLayout *>(row)->addStretch();
    auto *save = outlined("Save", "saveButton", page);
    // Started here and left to finish in the event loop.
    QObject::connect(save, &QPushButton::clicked, this, [&vm] { vm.saveButton(vm.connected()); });
    row->addWidget(save);
    return page;
}

QWidget *EventTimerHandlerFooter::deleteFooter(EventTimerViewMdl &vm)
{
    auto *page = endsRow("deleteFooter");
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    auto *confirm = new QLabel("Confirm delete?", page);
    confirm->setObjectName("confirmDeleteText");
    confirm->setStyleSheet("color: black; font-size: 16px;");
    row->addWidget(confirm);
    row->addStretch();
    auto *yes = outlined("Yes", "deleteYesButton", page);
    auto *no = outlined("No", "deleteNoButton", page);
    // Yes clears isDelete directly and notifies listeners before leaving update mode through
    // setIsUpdate(false).
    QObject::connect(yes, &QPushButton::clicked, this, [&vm] {
        vm.deletePreset(); // not awaited: the list follows when the deletion is done
        vm.isDelete = false;
        vm.notifyListeners();
        vm.setIsUpdate(false);
    });
    // No leaves both modes through the setters, so the next refresh falls back to the default
    // page.
    QObject::connect(no, &QPushButton::clicked, this, [&vm] {
        vm.setIsDelete(false);
        vm.setIsUpdate(false);
    });
    row->addWidget(yes);
    row->addWidget(no);
    return page;
}

void EventTimerHandlerFooter::refresh(const EventTimerViewMdl &vm, double h)
{
    // With any of the three conditions false the footer is hidden and nothing below runs; for
    // example, a window 150 pixels high hides it on a console.
    const bool shown = vm.isConsole() && !vm.isShowEventId && h >= minimumScreenHeight;
    ui::setShown(this, shown);
    if (!shown)
        return;
    // isUpdate false always means the clock controls; in update mode isTotal wins over isDelete,
    // and the reminder page is the fallback.
    QWidget *page = !vm.isUpdate  ? default_
                    : vm.isTotal  ? total_
                    : vm.isDelete ? delete_
                                  : reminder_;
    stack_->setCurrentWidget(page);
    if (page != default_)
        return;
    // The big icon side is a tenth of the height, at least 16: at h = 400 it is 40 and the minute
    // icons get 20; at h = 160 it is 16, and the small side 8 is raised to 12.
    const int big = std::max(16, int(0.1 * h));
    // Pause takes the size of its neighbours: a smaller icon centred in the row sat lower.
    for (QToolButton *b : {reset_, start_, pause_, blink_, blinkStop_})
        if (b->iconSize() != QSize(big, big))
            b->setIconSize(QSize(big, big));
    const int small = std::max(12, big / 2);
    for (QToolButton *b : {minusMinute_, plusMinute_}) {
        if (b->iconSize() != QSize(small, small))
            b->setIconSize(QSize(small, small));
        ui::setShown(b, vm.isShowPause());
    }
    // The cast gives both arms of the conditional the type QWidget *.
    startPause_->setCurrentWidget(vm.isShowPause() ? static_cast<QWidget *>(pause_) : start_);
    blinkSlot_->setCurrentWidget(vm.blinkTimer ? static_cast<QWidget *>(blinkStop_) : blink_);
}

} // namespace cuewise
