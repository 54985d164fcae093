/*
 * Drives a looping animation from 0 to 1 over one cycle; each new value is stored as the phase and
 * triggers a repaint, and paintEvent turns that phase into three bar heights through barScale. The
 * animation starts on the first show, pauses on hide and resumes from where it stopped on the next
 * show.
 */
#include "widgets/loading_progress_wave.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace cuewise {

namespace {
constexpr int kBars = 3;
constexpr double kBarHeight = 30;
constexpr double kBarWidth = 6;
constexpr double kGap = 4;
} // namespace

LoadingProgressWave::LoadingProgressWave(QWidget *parent, std::chrono::milliseconds cycle)
    : QWidget(parent)
    , animation_(new QVariantAnimation(this))
{
    setObjectName("loadingProgressWave");
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(cycle.count()));
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        phase_ = v.toDouble();
        update();
    });
}

bool LoadingProgressWave::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void LoadingProgressWave::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Paused means it ran before and was hidden, so it resumes at its phase; Stopped means the
    // first show, so it starts from 0.
    if (animation_->state() == QAbstractAnimation::Paused)
        animation_->resume();
    else if (animation_->state() == QAbstractAnimation::Stopped)
        animation_->start();
}

void LoadingProgressWave::hideEvent(QHideEvent *event)
{
    // Hidden (its page not shown, its window minimised or gone): nothing to draw, so nothing
    // may wake the process.
    QWidget::hideEvent(event);
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->pause();
}

double LoadingProgressWave::barScale(int bar, double phase)
{
    // Each bar peaks a third of a cycle after the one on its left.
    double local = phase - double(bar) / kBars;
    // Subtracting the floor wraps the shifted phase into [0, 1): bar 2 at phase 0.1 gives 0.1 -
    // 0.667 = -0.567, which becomes 0.433.
    local -= std::floor(local);
    // Only the first half of each bar's cycle is a sine hump, peaking at local 0.25; the second
    // half rests, so heights run from 0.3 to 1.0.
    const double pulse = local < 0.5 ? std::sin(local * 2 * M_PI) : 0.0;
    return 0.3 + 0.7 * std::max(0.0, pulse);
}

void LoadingProgressWave::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = palette().color(QPalette::Highlight);
    // Three 6-pixel bars and two 4-pixel gaps make a 26-pixel row, centred across the widget.
    const double total = kBars * kBarWidth + (kBars - 1) * kGap;
    const double left = (width() - total) / 2;
    const double middle = height() / 2.0;
    for (int i = 0; i < kBars; ++i) {
        const double h = kBarHeight * barScale(i, phase_);
        const QRectF bar(left + i * (kBarWidth + kGap), middle - h / 2, kBarWidth, h);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(bar, 2, 2);
    }
}

} // namespace cuewise
