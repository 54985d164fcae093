#include "app/ui/event_timer.h"

#include "app/startup/platform_helper.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cuewise {

EventTimer::EventTimer(QWidget *parent)
    : BaseView<EventTimerViewMdl>([](auto &view, auto &vm) { static_cast<EventTimer &>(view).update(vm); },
                                  [this](EventTimerViewMdl &vm) {
                                      vm.context = this;
                                      vm.init(); // started, not awaited
                                  },
                                  parent)
{
    setObjectName("eventTimer");
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    digits_ = new QLabel(this);
    digits_->setObjectName("timerDigits");
    digits_->setAlignment(Qt::AlignCenter);
    layout->addWidget(digits_);
    rebuild();
}

QString EventTimer::timeText(const EventTimerViewMdl &vm)
{
    const auto &d = vm.pickerDigits;
    QString text = QString("%1%2:%3%4").arg(d[0]).arg(d[1]).arg(d[2]).arg(d[3]);
    if (vm.clock.currentTime < 0)
        text.prepend('-');
    return text;
}

void EventTimer::update(EventTimerViewMdl &vm)
{
    if (!digits_)
        return;
    digits_->setText(timeText(vm));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(vm.currentColor.value_or(colorOf(vm.headerColor))));
    setPalette(pal);
}

void EventTimer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!digits_)
        return;
    QFont font = digits_->font();
    font.setPixelSize(std::max(8, int(SizeHelper::getScreenHeight(this) * 0.45)));
    font.setBold(true);
    digits_->setFont(font);
}

} // namespace cuewise
