/*
 * Builds the timer screen once and keeps it in step with its view-model. Each announcement goes
 * through scheduleRefresh, which queues at most one flushRefresh per event-loop turn, and refresh
 * then pushes the model's state into every part. The preset, displays, until and message panels
 * are made the first time the model asks for them, and after that are only shown or hidden. Sizes
 * come from the screen height on each refresh and resize, and shortcuts act only when
 * shortcutsApply allows them.
 */
#include "app/ui/event_timer.h"

#include "app/room/socket_helper.h"
#include "app/shell/platform_helper.h"
#include "app/timer/room_health.h"
#include "app/ui/event_timer_body.h"
#include "app/ui/event_timer_footer.h"
#include "app/ui/message_panel.h"
#include "app/ui/notice_dialog.h"
#include "app/ui/preset.h"
#include "app/ui/room_health_views.h"
#include "app/ui/size_helper.h"
#include "app/ui/speaker_message_view.h"
#include "app/ui/top_bar.h"
#include "app/ui/ui_helpers.h"
#include "widgets/ve_status_bar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace cuewise {

// The first callback turns every announcement into a scheduled refresh; the second wires the
// view-model to this screen.
EventTimer::EventTimer(QWidget *parent)
    : BaseView<EventTimerViewMdl>(
          [](auto &view, auto &) { static_cast<EventTimer &>(view).scheduleRefresh(); },
          [this](EventTimerViewMdl &vm) {
              vm.context = std::make_shared<WidgetScreenContext>(this);
              // The QPointer turns null once this screen is destroyed, so the notice call holds no
              // dangling widget.
              vm.noticeDialog = [screen = QPointer<QWidget>(this)](std::string text,
                                                                   std::string button) {
                  return showNoticeDialog(screen, std::move(text), std::move(button));
              };
              // Started on the next turn of the event loop, once the screen is fully built, and
              // not awaited: the first build shows the constructor state.
              QMetaObject::invokeMethod(
                  this, [&vm] { vm.init(); }, Qt::QueuedConnection);
          },
          parent)
{
    setObjectName("eventTimer");
    // The string must match flushRefresh's declaration exactly; otherwise the QMetaMethod is
    // invalid and each queued invoke does nothing.
    flushMethod_ = staticMetaObject.method(staticMetaObject.indexOfMethod("flushRefresh()"));
    auto &vm = model();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    topBar_ = new TopBar(vm, this);
    column_->addWidget(topBar_);
    // The "Until…" bar goes under the top bar when first opened.

    auto *row = new QHBoxLayout;
    row_ = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    timerArea_ = new QWidget(this);
    timerArea_->setObjectName("timerArea");
    auto *area = new QVBoxLayout(timerArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    header_ = new EventTimerHandlerHeader(timerArea_);
    body_ = new EventTimerHandlerBody(vm, timerArea_);
    footer_ = new EventTimerHandlerFooter(vm, timerArea_);
    // The minute and second labels centre over digit columns 0–1 and 2–3, and are placed again
    // whenever a column or one of these ancestors moves, resizes or shows.
    header_->follow({body_->digits()->column(0), body_->digits()->column(1),
                     body_->digits()->column(2), body_->digits()->column(3)},
                    {body_->digits(), body_->digits()->parentWidget(), body_});
    area->addWidget(header_);
    area->addWidget(body_, 1);
    messageLine_ = new MessageLine(timerArea_);
    area->addWidget(messageLine_);
    area->addWidget(footer_);
    // Stretch 5 here, against 2 for the preset panel and 5 for the displays panel, divides the
    // row's width.
    row->addWidget(timerArea_, 5);
    // The preset and displays panels join the row, in that order, when first opened.
    column_->addLayout(row, 1);

    statusBarHolder_ = new QWidget(this);
    statusBarHolder_->setObjectName("statusBarHolder");
    auto *holder = new QVBoxLayout(statusBarHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(statusBarHolder_);
    // The console's one-line sum of its displays, under the band.
    healthSummary_ = new QLabel(this);
    healthSummary_->setObjectName("healthSummary");
    healthSummary_->setAlignment(Qt::AlignCenter);
    healthSummary_->setAutoFillBackground(true);
    healthSummary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column_->addWidget(healthSummary_);
    // Neither sits in a layout: the flash is stretched over the whole screen in resizeEvent, and
    // the cover gets its rectangle from refreshMessage.
    locateFlash_ = new LocateFlash(this);

    messageCover_ = new MessageCover(this);
    // The message panel is built when first opened: its text fields and list are a good part of
    // what a start would otherwise load and keep.

    installShortcuts();
    bind();
    refresh(vm);
}

void EventTimer::scheduleRefresh()
{
    // Announcements of one event (a tick announces up to three times, an operation may announce
    // before its last step) are drawn once, from the state the event left behind.
    if (refreshPending_)
        return;
    // With three announcements in one tick, the first sets the flag and queues one call, the next
    // two return at the check above, and one refresh draws.
    refreshPending_ = true;
    flushMethod_.invoke(this, Qt::QueuedConnection);
}

void EventTimer::flushRefresh()
{
    // After a direct call the flag is already clear, so the queued call that arrives later does
    // nothing.
    if (!refreshPending_)
        return;
    // Cleared before drawing, so an announcement made during refresh queues a new call.
    refreshPending_ = false;
    refresh(model());
}

void EventTimer::refresh(EventTimerViewMdl &vm)
{
    // Sizes below are fractions of this height: the band font at 0.07 × 800 is 56 pixels.
    const double h = SizeHelper::getScreenHeight(this);
    // No fill until the view-model has a colour.
    setAutoFillBackground(vm.currentColor.has_value());
    if (vm.currentColor)
        ui::setRole(this, QPalette::Window, QColor::fromRgba(*vm.currentColor));
    ui::setRole(this, QPalette::WindowText, QColor::fromRgba(vm._resetCurrentTextColor()));

    topBar_->refresh(vm);
    header_->refresh(vm);
    body_->refresh(vm, h);
    footer_->refresh(vm, h);
    if (vm.isPresetsOpen && !presetPanel_) {
        presetPanel_ = new Preset(vm, this);
        // Index 1 keeps the preset panel right after the timer area, ahead of a displays panel
        // that was added earlier.
        row_->insertWidget(1, presetPanel_, 2);
    }
    if (presetPanel_)
        ui::setShown(presetPanel_, vm.isPresetsOpen);
    if (vm.isPresetsOpen)
        presetPanel_->refresh(vm);
    const bool displays = DisplaysPanel::isOpen(vm);
    if (displays && !displaysPanel_) {
        displaysPanel_ = new DisplaysPanel(vm, this);
        row_->addWidget(displaysPanel_, 5);
    }
    if (displaysPanel_)
        ui::setShown(displaysPanel_, displays);
    if (displays)
        displaysPanel_->refresh(vm, h);
    if (!untilBar_ && vm.health->untilBarOpen) {
        untilBar_ = new UntilBar(vm, this);
        // Index 1 is just under the top bar; once made, the bar is refreshed on every pass.
        column_->insertWidget(1, untilBar_);
    }
    if (untilBar_)
        untilBar_->refresh(vm, h);
    // The status bar comes first because refreshMessage reads the holder's visibility and height
    // to size the message panel.
    refreshStatusBar(vm, h);
    refreshHealth(vm, h);
    refreshMessage(vm, h);
}

void EventTimer::refreshMessage(EventTimerViewMdl &vm, double h)
{
    messageLine_->refresh(vm, timerArea_->width(), timerArea_->height(), h);
    // Below the top bar: the timer area and, while a panel is open, the panel's room too.
    const int top = topBar_->isVisible() ? topBar_->height() : 0;
    const int bottom = statusBarHolder_->isVisible() ? statusBarHolder_->height() : 0;
    // A 600-high screen with a 50 top bar and a 40 band gives (0, 50, width, 510); std::max keeps
    // the height from going negative.
    const QRect below(0, top, width(), std::max(0, height() - top - bottom));
    messageCover_->refresh(vm, below, rect(), h);
    const bool open = vm.speakerMessage.panelOpen && vm.isConsole() && !vm.isShowEventId;
    if (open && !messagePanel_)
        messagePanel_ = new MessagePanel(vm, this);
    if (open) {
        if (messagePanel_->geometry() != below)
            messagePanel_->setGeometry(below);
        messagePanel_->refresh(vm, h);
        // Shown, raised and opened() only on the change from hidden, so this runs once per
        // opening.
        if (messagePanel_->isHidden()) {
            messagePanel_->show();
            messagePanel_->raise();
            messagePanel_->opened();
        }
    } else if (messagePanel_ && !messagePanel_->isHidden()) {
        messagePanel_->hide();
        // Focus returns to the screen itself, off any edit field where shortcutsApply would count
        // keys as typing.
        setFocus(Qt::OtherFocusReason);
    }
}

void EventTimer::refreshStatusBar(const EventTimerViewMdl &vm, double h)
{
    // Out of any room, a device that has one to join says so in the same band.
    const bool idle = !vm.showStatusBar() && vm.idleNotice && !vm.isShowEventId;
    const bool show = vm.showStatusBar() || idle;
    // A band of the other kind is dropped here, so the block below makes the right kind on this
    // same pass.
    if (statusBar_ && statusBarIdle_ != idle) {
        statusBar_->hide();
        statusBar_->deleteLater();
        statusBar_ = nullptr;
    }
    if (show && !statusBar_) {
        // A band made anew gets a view-model of its own and takes the message of this moment.
        statusBar_ =
            idle ? new VeStatusBar(*vm.idleNotice, VeStatus::ABNOMAL, int(0.07 * h),
                                   statusBarHolder_)
                 : new VeStatusBar(vm.message(), vm.status(), int(0.07 * h), statusBarHolder_);
        if (idle)
            statusBar_->setObjectName("idleBand");
        statusBarIdle_ = idle;
        statusBarHolder_->layout()->addWidget(statusBar_);
    } else if (!show && statusBar_) {
        statusBar_->hide();
        statusBar_->deleteLater();
        statusBar_ = nullptr;
    }
    if (statusBar_)
        statusBar_->setFontPixelSize(int(0.07 * h));
    ui::setShown(statusBarHolder_, statusBar_ != nullptr);
}

void EventTimer::refreshHealth(const EventTimerViewMdl &vm, double h)
{
    // Only the console sees how its displays are doing: never a display or a speaker view.
    const std::string summary = vm.health->summary();
    const bool show = vm.isConsole() && vm.timerView == TimerView::consoleView &&
                      !vm.isShowEventId && !summary.empty();
    ui::setShown(healthSummary_, show);
    if (show) {
        const bool behind = vm.health->behindCount() > 0;
        // The font is 5% of the height, held to 10–18 pixels: 300 gives 15, while 800 gives 40,
        // which is capped to 18.
        ui::setPixelSize(healthSummary_, std::clamp(int(0.05 * h), 10, 18));
        // The height is fixed here, to the line height plus 4.
        healthSummary_->setFixedHeight(healthSummary_->fontMetrics().height() + 4);
        ui::setRole(healthSummary_, QPalette::Window,
                    behind ? QColor(0xc6, 0x28, 0x28) : QColor(0x33, 0x33, 0x33));
        ui::setRole(healthSummary_, QPalette::WindowText, Qt::white);
        ui::setText(healthSummary_, QString::fromStdString(summary));
    }
    locateFlash_->refresh(vm);
}

void EventTimer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (locateFlash_)
        locateFlash_->setGeometry(rect());
    // Refreshed at once rather than scheduled, so height-based sizes follow the resize in the same
    // turn.
    refresh(model());
}

bool EventTimer::shortcutsApply() const
{
    const auto &vm = model();
    // No key acts off the console, in update mode, on the set-up page or with the message panel
    // open, so M can open the panel but not close it.
    if (!vm.isConsole() || vm.isUpdate || vm.isShowEventId || vm.speakerMessage.panelOpen)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // A focused text field, spin box or editable combo keeps its keys, so Space types a space
    // rather than pausing.
    const bool typing =
        qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus) ||
        (qobject_cast<QComboBox *>(focus) && static_cast<QComboBox *>(focus)->isEditable());
    return !typing;
}

void EventTimer::installShortcuts()
{
    const auto add = [this](int key, const char *name,
                            std::function<void(EventTimerViewMdl &)> act) {
        // Each shortcut is a child of this screen with window context: it fires wherever focus is
        // in the window and is deleted with the screen.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setObjectName(name);
        shortcut->setContext(Qt::WindowShortcut);
        // Checked at each press, so it follows the model and the focus of that moment.
        QObject::connect(shortcut, &QShortcut::activated, this, [this, act] {
            if (shortcutsApply())
                act(model());
        });
    };
    add(Qt::Key_Space, "startPauseShortcut", [](EventTimerViewMdl &vm) {
        if (vm.isShowPause())
            vm.stop(vm.connected());
        else
            vm.start(vm.connected());
    });
    add(Qt::Key_Up, "plusMinuteShortcut",
        [](EventTimerViewMdl &vm) { vm.addTime(60, vm.connected()); });
    add(Qt::Key_Down, "minusMinuteShortcut",
        [](EventTimerViewMdl &vm) { vm.addTime(-60, vm.connected()); });
    add(Qt::Key_D, "displaysShortcut", [](EventTimerViewMdl &vm) { DisplaysPanel::toggle(vm); });
    add(Qt::Key_R, "resetShortcut", [](EventTimerViewMdl &vm) { vm.resetButton(vm.connected()); });
    add(Qt::Key_M, "messageShortcut",
        [](EventTimerViewMdl &vm) { SpeakerMessages::togglePanel(vm); });
    add(Qt::Key_B, "blinkShortcut", [](EventTimerViewMdl &vm) {
        // A running blink is stopped; otherwise one is started.
        if (vm.blinkTimer)
            vm.blinkStop(vm.connected());
        else
            vm.blinkStart(99, true, vm.connected());
    });
}

} // namespace cuewise
