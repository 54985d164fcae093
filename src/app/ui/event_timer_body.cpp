#include "app/ui/event_timer_body.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/icons.h"
#include "app/ui/setup_page.h"
#include "app/ui/ui_helpers.h"
#include "widgets/loading_progress_wave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cuewise {

EventTimerHandlerHeader::EventTimerHandlerHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("timerHeader");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(50);
    row->addStretch();
    for (const char *text : {"minute", "second"}) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString("header_") + text);
        row->addWidget(label);
    }
    row->addStretch();
}

void EventTimerHandlerHeader::refresh(const EventTimerViewMdl &vm)
{
    ui::setShown(this, vm.isUpdate && !vm.isDelete && !vm.isShowEventId);
}

DigitsView::DigitsView(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("digits");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    sign_ = new QLabel(this);
    sign_->setObjectName("timerSign");
    row->addWidget(sign_);
    const int steps[] = {600, 60, 10, 1};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            colon_ = new QLabel(":", this);
            colon_->setObjectName("timerColon");
            row->addWidget(colon_);
        }
        auto *column = new QWidget(this);
        auto *col = new QVBoxLayout(column);
        col->setContentsMargins(10, 0, 10, 0);
        col->setSpacing(0);
        columns_[std::size_t(i)] = showNumber(vm, steps[i], column);
        row->addWidget(column);
    }
    row->addStretch();
}

QToolButton *DigitsView::editButton(EventTimerViewMdl &vm, int step, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString(step > 0 ? "plus%1" : "minus%1").arg(std::abs(step)));
    button->setIcon(drawnIcon(step >= 1 ? IconKind::plus : IconKind::minus));
    button->setAccessibleName(QString("%1%2 seconds").arg(step > 0 ? "+" : "").arg(step));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button,
                     [&vm, step] { vm.handleButtonClick(step, socketConnected()); });
    return button;
}

DigitsView::Column DigitsView::showNumber(EventTimerViewMdl &vm, int step, QWidget *parent)
{
    auto *layout = static_cast<QVBoxLayout *>(parent->layout());
    Column c{};
    c.plus = editButton(vm, step, parent);
    layout->addWidget(c.plus, 0, Qt::AlignHCenter);
    c.digit = new QLabel("0", parent);
    c.digit->setObjectName(QString("digit%1").arg(step));
    c.digit->setAlignment(Qt::AlignCenter);
    layout->addWidget(c.digit, 0, Qt::AlignHCenter);
    c.minus = editButton(vm, -step, parent);
    layout->addWidget(c.minus, 0, Qt::AlignHCenter);
    return c;
}

void DigitsView::refresh(const EventTimerViewMdl &vm, double h)
{
    const QColor text = QColor::fromRgba(vm._resetCurrentTextColor());
    const int numberSize = int(vm.getNumberSize());
    const int signSize = int(0.24 * h);
    const bool controls = !vm.isShowPause() && vm.isConsole();
    const int iconSize = std::max(12, int(0.07 * h));

    ui::setText(sign_, vm.clock.currentTime < 0 ? "-" : "");
    for (QLabel *l : {sign_, colon_}) {
        ui::setPixelSize(l, signSize);
        ui::setRole(l, QPalette::WindowText, text);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        auto &c = columns_[i];
        ui::setText(c.digit, QString::number(vm.pickerDigits[i]));
        ui::setPixelSize(c.digit, numberSize, 700);
        ui::setRole(c.digit, QPalette::WindowText, text);
        for (QToolButton *b : {c.plus, c.minus}) {
            ui::setShown(b, controls);
            if (b->iconSize() != QSize(iconSize, iconSize))
                b->setIconSize(QSize(iconSize, iconSize));
        }
    }
}

EventTimerHandlerBody::EventTimerHandlerBody(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("timerBody");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    setup_ = new SetupPage(vm, stack_);
    stack_->addWidget(setup_);

    deleteText_ = new QLabel(stack_);
    deleteText_->setObjectName("deletePresetText");
    deleteText_->setAlignment(Qt::AlignCenter);
    ui::setPixelSize(deleteText_, 40);
    stack_->addWidget(deleteText_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName("digitsScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->viewport()->setAutoFillBackground(false);
    digits_ = new DigitsView(vm, scroll_);
    digits_->setAutoFillBackground(false);
    auto *centre = new QWidget;
    centre->setAutoFillBackground(false);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addStretch();
    centreLayout->addWidget(digits_);
    centreLayout->addStretch();
    scroll_->setWidget(centre);
    stack_->addWidget(scroll_);
    // Pages not shown must not hold the small speaker window open: none asks for a minimum.
    for (QWidget *page : {static_cast<QWidget *>(setup_), static_cast<QWidget *>(deleteText_),
                          static_cast<QWidget *>(scroll_)})
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void EventTimerHandlerBody::refresh(const EventTimerViewMdl &vm, double h)
{
    if (vm.isShowEventId) {
        stack_->setCurrentWidget(setup_);
        setup_->refresh(vm);
        return;
    }
    if (vm.isUpdate && vm.isDelete) {
        stack_->setCurrentWidget(deleteText_);
        ui::setText(deleteText_, QString::fromStdString(
                                     vm.presetDuration ? vm.presetDuration->transToString() : ""));
        ui::setRole(deleteText_, QPalette::WindowText,
                    QColor::fromRgba(vm._resetCurrentTextColor()));
        return;
    }
    // Preset entry and the clock both show the digits.
    stack_->setCurrentWidget(scroll_);
    digits_->refresh(vm, h);
}

} // namespace cuewise
