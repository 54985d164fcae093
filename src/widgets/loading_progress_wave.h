#pragma once

#include <QWidget>
#include <chrono>

class QVariantAnimation;

namespace cuewise {

// Three vertical bars that grow and shrink one after another, left to right, for as long as the
// control is shown; it animates only then.
class LoadingProgressWave : public QWidget
{
public:
    explicit LoadingProgressWave(QWidget *parent = nullptr,
                                 std::chrono::milliseconds cycle = std::chrono::milliseconds(1200));

    // Position in the cycle, 0 to 1.
    double phase() const { return phase_; }
    // Height factor (0.3 to 1) of a bar at a cycle position.
    static double barScale(int bar, double phase);
    QSize sizeHint() const override { return {60, 40}; }
    // Runs only while the control is visible.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *animation_;
    double phase_ = 0;
};

} // namespace cuewise
