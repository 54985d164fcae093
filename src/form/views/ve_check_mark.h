#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace cuewise {

// A check mark of three states (ticked, clear, and neither for a disabled entry), square or
// circular, filled with a colour of its own.
class VeCheckMark : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { square, circle };
    VeCheckMark(Shape shape, QWidget *parent);

    void setMark(std::optional<bool> ticked, const QColor &fill);
    std::optional<bool> mark() const { return ticked_; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape shape_;
    std::optional<bool> ticked_ = false;
    QColor fill_;
};

} // namespace cuewise
