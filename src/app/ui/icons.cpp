#include "app/ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cuewise {

QIcon drawnIcon(IconKind kind, QColor colour)
{
    constexpr int s = 96;
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
    case IconKind::plus:
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
        break;
    case IconKind::minus:
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        break;
    case IconKind::restore: {
        // An open circle turning anticlockwise, with its arrow head at the top left.
        p.setPen(pen);
        const QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
        p.drawArc(r, 120 * 16, -300 * 16);
        QPainterPath head;
        head.moveTo(s * 0.1, s * 0.3);
        head.lineTo(s * 0.38, s * 0.26);
        head.lineTo(s * 0.2, s * 0.5);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
        break;
    }
    case IconKind::play: {
        QPainterPath tri;
        tri.moveTo(s * 0.3, s * 0.18);
        tri.lineTo(s * 0.82, s * 0.5);
        tri.lineTo(s * 0.3, s * 0.82);
        tri.closeSubpath();
        p.setPen(QPen(colour, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(colour);
        p.drawPath(tri);
        break;
    }
    case IconKind::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(s * 0.25, s * 0.2, s * 0.16, s * 0.6), 3, 3);
        p.drawRoundedRect(QRectF(s * 0.59, s * 0.2, s * 0.16, s * 0.6), 3, 3);
        break;
    case IconKind::circle:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
        break;
    case IconKind::stopCircle:
        p.setPen(QPen(colour, s * 0.08));
        p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(s * 0.36, s * 0.36, s * 0.28, s * 0.28));
        break;
    case IconKind::chevronRight:
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.38, s * 0.2), QPointF(s * 0.66, s * 0.5));
        p.drawLine(QPointF(s * 0.66, s * 0.5), QPointF(s * 0.38, s * 0.8));
        break;
    }
    return QIcon(pixmap);
}

} // namespace cuewise
