/*
 * Draws a square or round mark with three states: ticked, clear, and neither (std::nullopt).
 * setMark is the only way to change ticked_ and fill_. Painting reads ticked_, not the button's
 * checked state, so a click that toggles checked does not change the picture until the owner calls
 * setMark.
 */
#include "form/views/ve_check_mark.h"

#include "form/views/form_style.h"

#include <QPainter>

namespace cuewise {

VeCheckMark::VeCheckMark(Shape shape, QWidget *parent)
    : QAbstractButton(parent)
    , shape_(shape)
    , fill_(formstyle::primary())
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

void VeCheckMark::setMark(std::optional<bool> ticked, const QColor &fill)
{
    ticked_ = ticked;
    fill_ = fill;
    // Keeps the button's checked state in step with the mark; the neither state counts as
    // unchecked.
    setChecked(ticked.value_or(false));
    update();
}

void VeCheckMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 3-unit inset leaves room for the dotted focus frame drawn along the edge.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool indeterminate = !ticked_.has_value();
    const bool on = ticked_.value_or(false);
    if (shape_ == Shape::square) {
        // Ticked and neither states show a solid box in fill_; the clear state shows a grey
        // outline only.
        p.setPen(QPen(on || indeterminate ? fill_ : QColor(0x61, 0x61, 0x61), 2));
        p.setBrush(on || indeterminate ? fill_ : QColor(Qt::transparent));
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is placed by fractions of the box, so it scales with the widget; the neither
        // state draws a white dash inset 4 units.
        if (on)
            p.drawPolyline(QPolygonF{{r.left() + r.width() * 0.2, r.center().y()},
                                     {r.left() + r.width() * 0.42, r.bottom() - r.height() * 0.22},
                                     {r.right() - r.width() * 0.18, r.top() + r.height() * 0.22}});
        else if (indeterminate)
            p.drawLine(QPointF(r.left() + 4, r.center().y()),
                       QPointF(r.right() - 4, r.center().y()));
    } else {
        // A circle with a one-unit black outline; a chosen radio is a filled circle.
        p.setPen(QPen(Qt::black, 1));
        // The neither state fills the whole disc; ticked draws a smaller disc 3 units further in.
        p.setBrush(indeterminate ? fill_ : QColor(Qt::transparent));
        p.drawEllipse(r);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill_);
            p.drawEllipse(r.adjusted(3, 3, -3, -3));
        } else if (indeterminate) {
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(r.left() + 4, r.center().y()),
                       QPointF(r.right() - 4, r.center().y()));
        }
    }
    // Focus is shown as a dotted frame around the whole widget, in both shapes.
    if (hasFocus()) {
        p.setPen(QPen(formstyle::primary(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace cuewise
