#include "app/ui/event_timer_body.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/shell/platform_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/icons.h"
#include "app/ui/room_health_views.h"
#include "app/ui/setup_page.h"
#include "app/ui/size_helper.h"
#include "app/ui/ui_helpers.h"
#include "widgets/loading_progress_wave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>

namespace cuewise {

EventTimerHandlerHeader::EventTimerHandlerHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("timerHeader");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    minute_ = new QLabel("minute", this);
    minute_->setObjectName("header_minute");
    second_ = new QLabel("second", this);
    second_->setObjectName("header_second");
}

QSize EventTimerHandlerHeader::sizeHint() const
{
    const QSize a = minute_->sizeHint();
    const QSize b = second_->sizeHint();
    return {a.width() + 50 + b.width(), std::max(a.height(), b.height()) + 8};
}

void EventTimerHandlerHeader::follow(std::array<QWidget *, 4> columns,
                                     std::vector<QWidget *> movers)
{
    columns_ = columns;
    for (QWidget *w : columns)
        w->installEventFilter(this);
    for (QWidget *w : movers)
        w->installEventFilter(this);
    place();
}

bool EventTimerHandlerHeader::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (!isHidden() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void EventTimerHandlerHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void EventTimerHandlerHeader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
}

void EventTimerHandlerHeader::place()
{
    // Centre of a pair of digit columns in this widget's coordinates; without digits on screen,
    // the two labels sit 50 apart about the middle.
    const auto centreOf = [this](QWidget *a, QWidget *b, int fallback) {
        if (!a || !b || !a->isVisible() || !b->isVisible())
            return fallback;
        const int left = mapFromGlobal(a->mapToGlobal(QPoint(0, 0))).x();
        const int right = mapFromGlobal(b->mapToGlobal(QPoint(b->width(), 0))).x();
        return (left + right) / 2;
    };
    const QSize m = minute_->sizeHint();
    const QSize s = second_->sizeHint();
    const int mid = width() / 2;
    const int mx = centreOf(columns_[0], columns_[1], mid - 25 - m.width() / 2);
    const int sx = centreOf(columns_[2], columns_[3], mid + 25 + s.width() / 2);
    minute_->setGeometry(mx - m.width() / 2, 0, m.width(), m.height());
    second_->setGeometry(sx - s.width() / 2, 0, s.width(), s.height());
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
    sign_ = new ClockGlyph("-", 1, this);
    sign_->setObjectName("timerSign");
    row->addWidget(sign_);
    const int steps[] = {600, 60, 10, 1};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            colon_ = new ClockGlyph(":", 1, this);
            colon_->setCharacters(":");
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

QWidget *DigitsView::column(std::size_t i) const
{
    return columns_[i].digit->parentWidget();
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
                     [&vm, step] { vm.handleButtonClick(step, vm.connected()); });
    return button;
}

DigitsView::Column DigitsView::showNumber(EventTimerViewMdl &vm, int step, QWidget *parent)
{
    auto *layout = static_cast<QVBoxLayout *>(parent->layout());
    Column c{};
    c.plus = editButton(vm, step, parent);
    layout->addWidget(c.plus, 0, Qt::AlignHCenter);
    // The first place shows the tens of minutes, "10" at 100 minutes.
    c.digit = new ClockGlyph("0123456789", step == 600 ? 2 : 1, parent);
    c.digit->setCharacters("0");
    c.digit->setObjectName(QString("digit%1").arg(step));
    layout->addWidget(c.digit, 0, Qt::AlignHCenter);
    c.minus = editButton(vm, -step, parent);
    layout->addWidget(c.minus, 0, Qt::AlignHCenter);
    return c;
}

void DigitsView::refresh(const EventTimerViewMdl &vm, double h, QSize space)
{
    const QColor text = QColor::fromRgba(vm._resetCurrentTextColor());
    const bool controls = !vm.isShowPause() && vm.isConsole();

    sign_->setCharacters(vm.clock.currentTime < 0 ? "-" : "");
    for (ClockGlyph *g : {sign_, colon_})
        ui::setRole(g, QPalette::WindowText, text);
    for (std::size_t i = 0; i < 4; ++i) {
        auto &c = columns_[i];
        // Into a buffer on the stack: a tick makes no text.
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, vm.pickerDigits[i]).ptr;
        c.digit->setCharacters({digits, std::size_t(end - digits)});
        ui::setRole(c.digit, QPalette::WindowText, text);
        for (QToolButton *b : {c.plus, c.minus})
            ui::setShown(b, controls);
    }
    // Measured again only when something that changes the room the digits take has changed:
    // not on the ordinary tick.
    Fit aim;
    aim.number = int(vm.getNumberSize());
    aim.sign = int(0.24 * h);
    aim.icon = std::max(12, int(0.07 * h));
    aim.space = space;
    aim.controls = controls;
    aim.minus = vm.clock.currentTime < 0;
    aim.firstDigitLength = columns_[0].digit->length();
    if (aim == fitted_)
        return;
    // Not while hidden: before the window is shown the space is not laid out yet, and each size
    // tried loads fonts of its own. Fitted when shown, for the last space asked for.
    pending_ = aim;
    if (isVisible())
        fit(aim);
}

void DigitsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (pending_ && !(*pending_ == fitted_))
        fit(*pending_);
}

void DigitsView::apply(int number, int sign, int icon, int margin)
{
    for (ClockGlyph *g : {sign_, colon_})
        ui::setPixelSize(g, sign);
    for (auto &c : columns_) {
        QLayout *column = c.digit->parentWidget()->layout();
        if (column->contentsMargins().left() != margin)
            column->setContentsMargins(margin, 0, margin, 0);
        ui::setPixelSize(c.digit, number, 700);
        for (QToolButton *b : {c.plus, c.minus})
            if (b->iconSize() != QSize(icon, icon))
                b->setIconSize(QSize(icon, icon));
    }
}

QSize DigitsView::needed(int margin) const
{
    // Added up from the parts' own size hints: the layouts' cached hints lag a font change.
    int width = 0;
    int height = 0;
    for (ClockGlyph *g : {sign_, colon_}) {
        const QSize hint = g->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
    }
    for (const auto &c : columns_) {
        QSize column = c.digit->sizeHint();
        for (QToolButton *b : {c.plus, c.minus})
            if (!b->isHidden()) {
                column.setWidth(std::max(column.width(), b->sizeHint().width()));
                column.rheight() += b->sizeHint().height();
            }
        width += column.width() + 2 * margin;
        height = std::max(height, column.height());
    }
    return {width, height};
}

QSize DigitsView::predicted(int number, int sign, int icon, int margin) const
{
    int width = 0;
    int height = 0;
    for (ClockGlyph *g : {sign_, colon_}) {
        const QSize hint = g->predictedHint(std::max(1, sign));
        width += hint.width();
        height = std::max(height, hint.height());
    }
    for (const auto &c : columns_) {
        QSize column = c.digit->predictedHint(std::max(1, number), 700);
        for (QToolButton *b : {c.plus, c.minus})
            if (!b->isHidden()) {
                // The button is its icon and the style's frame around it.
                const QSize frame = b->sizeHint() - b->iconSize();
                column.setWidth(std::max(column.width(), icon + frame.width()));
                column.rheight() += icon + frame.height();
            }
        width += column.width() + 2 * margin;
        height = std::max(height, column.height());
    }
    return {width, height};
}

void DigitsView::fit(const Fit &aim)
{
    fitted_ = aim;
    pending_.reset();
    double scale = 1.0;
    const auto marginAt = [](double s) {
        return std::clamp(int(10 * s), 1, 10);
    };
    // First on the fonts' proportions, so that only the size chosen is made, then checked on the
    // real fonts (a pixel of rounding may still take a round off).
    for (int round = 0; round < 8 && !aim.space.isEmpty(); ++round) {
        const QSize need = predicted(int(aim.number * scale), int(aim.sign * scale),
                                     std::max(6, int(aim.icon * scale)), marginAt(scale));
        if (need.width() <= aim.space.width() && need.height() <= aim.space.height())
            break;
        scale *= std::min({0.97, double(aim.space.width()) / need.width(),
                           double(aim.space.height()) / need.height()});
    }
    // Font metrics are close to linear in the pixel size: a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const int margin = marginAt(scale);
        apply(std::max(1, int(aim.number * scale)), std::max(1, int(aim.sign * scale)),
              std::max(6, int(aim.icon * scale)), margin);
        const QSize need = needed(margin);
        if (aim.space.isEmpty() ||
            (need.width() <= aim.space.width() && need.height() <= aim.space.height()))
            return;
        scale *= std::min({0.97, double(aim.space.width()) / need.width(),
                           double(aim.space.height()) / need.height()});
    }
}

EventTimerHandlerBody::EventTimerHandlerBody(EventTimerViewMdl &vm, QWidget *parent)
    : QWidget(parent)
    , vm_(vm)
    , setupVm_(vm)
{
    setObjectName("timerBody");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // The set-up page is built the first time it opens: most starts never show it, and its form and
    // fonts are a large part of what a start costs.

    deleteText_ = new QLabel(stack_);
    deleteText_->setObjectName("deletePresetText");
    deleteText_->setAlignment(Qt::AlignCenter);
    ui::setPixelSize(deleteText_, 40);
    stack_->addWidget(deleteText_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName("digitsScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The digits are fitted to the space instead: a scroll bar would cover them.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    timeOfDay_ = new TimeOfDayLine(this);
    layout->addWidget(timeOfDay_);
    // Pages not shown must not hold the small speaker window open: none asks for a minimum.
    for (QWidget *page : {static_cast<QWidget *>(deleteText_), static_cast<QWidget *>(scroll_)})
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void EventTimerHandlerBody::refresh(const EventTimerViewMdl &vm, double h)
{
    if (vm.isShowEventId || (vm.isUpdate && vm.isDelete))
        ui::setShown(timeOfDay_, false);
    if (vm.isShowEventId) {
        if (!setup_) {
            setup_ = new SetupPage(setupVm_, stack_);
            // Pages not shown must not hold the small speaker window open.
            setup_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            stack_->addWidget(setup_);
        }
        stack_->setCurrentWidget(setup_);
        setup_->refresh(vm);
        return;
    }
    // A closed page lets its wizard go, so the next opening starts a new one.
    if (setup_)
        setup_->closed();
    if (vm.isUpdate && vm.isDelete) {
        stack_->setCurrentWidget(deleteText_);
        const auto &shownPreset = vm.presetToDelete ? vm.presetToDelete : vm.presetDuration;
        ui::setText(deleteText_,
                    QString::fromStdString(shownPreset ? shownPreset->transToString() : ""));
        ui::setRole(deleteText_, QPalette::WindowText,
                    QColor::fromRgba(vm._resetCurrentTextColor()));
        return;
    }
    // Preset entry and the clock both show the digits.
    stack_->setCurrentWidget(scroll_);
    timeOfDay_->refresh(vm, h);
    digits_->refresh(vm, h, digitsSpace());
}

QSize EventTimerHandlerBody::digitsSpace() const
{
    if (timeOfDay_->isHidden())
        return size();
    return {width(), std::max(0, height() - timeOfDay_->height())};
}

void EventTimerHandlerBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (stack_->currentWidget() == scroll_)
        digits_->refresh(vm_, SizeHelper::getScreenHeight(this), digitsSpace());
}

} // namespace cuewise
