/*
 * Shows one VeContainer around a control. apply turns the box's margin plus its border width into
 * layout margins, and swaps the child widget in place. paintEvent draws the border as a ring: the
 * outer rounded rectangle minus an inner one inset by the width. Both use the same clamped values,
 * so the control sits exactly inside the ring.
 */
#include "form/views/ve_container.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace cuewise {

namespace {

// Descriptions are outside input: keep sizes to something a screen can show.
int clampUnits(double v)
{
    // Rounds after clamping to 0–200. For example, 250.4 becomes 200, 3.6 becomes 4 and negatives
    // become 0.
    return int(std::lround(std::clamp(v, 0.0, 200.0)));
}

} // namespace

VeContainerWidget::VeContainerWidget(QWidget *parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void VeContainerWidget::apply(const VeContainer &box, QWidget *control)
{
    decoration_ = box.decoration;
    margin_ = box.margin;
    QMargins m;
    if (margin_)
        m = QMargins(clampUnits(margin_->left()), clampUnits(margin_->top()),
                     clampUnits(margin_->right()), clampUnits(margin_->bottom()));
    if (decoration_) {
        const int w = clampUnits(decoration_->width);
        // The border width is added on every side, so margin 10 with width 2 puts the control 12
        // units in.
        m += QMargins(w, w, w, w);
    }
    // Margins are set only when they change, sparing a relayout on repeated apply calls.
    if (layout_->contentsMargins() != m)
        layout_->setContentsMargins(m);
    // control_ is a QPointer, so a control deleted elsewhere reads as null here and a new one is
    // added. removeWidget only takes the old control out of the layout; it does not delete it.
    if (control_ != control) {
        if (control_)
            layout_->removeWidget(control_);
        control_ = control;
        if (control)
            layout_->addWidget(control);
    }
    update();
}

void VeContainerWidget::paintEvent(QPaintEvent *)
{
    if (!decoration_ || clampUnits(decoration_->width) == 0)
        return;
    QRectF r = rect();
    // The ring is drawn inside the margin, matching the layout margins set in apply.
    if (margin_)
        r = r.marginsRemoved(QMarginsF(clampUnits(margin_->left()), clampUnits(margin_->top()),
                                       clampUnits(margin_->right()),
                                       clampUnits(margin_->bottom())));
    const double w = clampUnits(decoration_->width);
    const double radius = clampUnits(decoration_->radius);
    QPainter p(this);
    // Antialiasing is used only for rounded corners, so square borders stay crisp.
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    QPainterPath outer;
    outer.addRoundedRect(r, radius, radius);
    QPainterPath inner;
    const QRectF in = r.adjusted(w, w, -w, -w);
    // When the width swallows the rectangle, the inner path stays empty and the whole outer shape
    // is filled.
    if (in.isValid())
        inner.addRoundedRect(in, std::max(0.0, radius - w), std::max(0.0, radius - w));
    p.fillPath(outer.subtracted(inner), decoration_->colour);
}

} // namespace cuewise
