/*
 * Paints each IconKind with QPainter onto a transparent square, at whatever pixel size a widget
 * asks for, and wraps the result in a QIcon through a custom icon engine. drawIcon turns on
 * antialiasing, builds a round-capped pen a tenth of the side wide, and dispatches to one painter
 * per kind. Every coordinate is a fraction of the side s, so each shape scales with the size asked
 * for. DrawnIconEngine caps sizes at 96 pixels, keeps one cached pixmap keyed by its size and
 * mode, and lets the application style grey or tint disabled and selected icons.
 */
#include "app/ui/icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace cuewise {

namespace {

// One painter per icon, on a square of side s.
void drawPlus(QPainter &p, int s, const QPen &pen)
{
    // Both strokes run from 20% to 80% of the side through the centre: on a 40-pixel square, from
    // 8 to 32.
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
    p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
}

void drawMinus(QPainter &p, int s, const QPen &pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
}

void drawRestore(QPainter &p, int s, QColor colour, const QPen &pen)
{
    // An open circle turning anticlockwise, with its arrow head at the top left.
    p.setPen(pen);
    const QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    // Angles are in sixteenths of a degree: the arc starts at 120° and sweeps 300° in the negative
    // direction, ending at 180° and leaving a 60° gap at the upper left, where the arrow head is
    // filled.
    p.drawArc(r, 120 * 16, -300 * 16);
    QPainterPath head;
    head.moveTo(s * 0.1, s * 0.3);
    head.lineTo(s * 0.38, s * 0.26);
    head.lineTo(s * 0.2, s * 0.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

void drawPlay(QPainter &p, int s, QColor colour)
{
    QPainterPath tri;
    tri.moveTo(s * 0.3, s * 0.18);
    tri.lineTo(s * 0.82, s * 0.5);
    tri.lineTo(s * 0.3, s * 0.82);
    tri.closeSubpath();
    // The triangle is both filled and stroked with a round-joined pen of the same colour, which
    // rounds its corners.
    p.setPen(QPen(colour, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(tri);
}

void drawPause(QPainter &p, int s, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Each bar is 16% of the side wide and sits 25% in from its own edge (0.25 to 0.41 and 0.59 to
    // 0.75), so the pair is centred.
    p.drawRoundedRect(QRectF(s * 0.25, s * 0.2, s * 0.16, s * 0.6), 3, 3);
    p.drawRoundedRect(QRectF(s * 0.59, s * 0.2, s * 0.16, s * 0.6), 3, 3);
}

void drawCircle(QPainter &p, int s, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
}

void drawStopCircle(QPainter &p, int s, QColor colour)
{
    p.setPen(QPen(colour, s * 0.08));
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(s * 0.36, s * 0.36, s * 0.28, s * 0.28));
}

void drawChevronRight(QPainter &p, int s, const QPen &pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.38, s * 0.2), QPointF(s * 0.66, s * 0.5));
    p.drawLine(QPointF(s * 0.66, s * 0.5), QPointF(s * 0.38, s * 0.8));
}

void drawGear(QPainter &p, int s, QColor colour)
{
    // Eight teeth around a ring.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // With the origin at the centre, one tooth drawn at the top and then rotated 45° eight times
    // covers a full turn; the transform stays on the painter, which here is the pixmap's own
    // painter.
    p.translate(s / 2.0, s / 2.0);
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-s * 0.08, -s * 0.44, s * 0.16, s * 0.2), 2, 2);
        p.rotate(45);
    }
    // The ring is 14% wide at radius 22%, reaching out to 29% of the side from the centre, so it
    // overlaps the teeth's inner ends at 24%.
    p.setPen(QPen(colour, s * 0.14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), s * 0.22, s * 0.22);
}

void drawQrCode(QPainter &p, int s, QColor colour)
{
    // Three finder squares and a few modules.
    p.setPen(QPen(colour, s * 0.06));
    p.setBrush(Qt::NoBrush);
    // Three 30% squares fill every corner but the lower right, where the small modules go.
    for (const QPointF &at : {QPointF(0.12, 0.12), QPointF(0.58, 0.12), QPointF(0.12, 0.58)})
        p.drawRect(QRectF(s * at.x(), s * at.y(), s * 0.3, s * 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const QPointF &at :
         {QPointF(0.21, 0.21), QPointF(0.67, 0.21), QPointF(0.21, 0.67), QPointF(0.6, 0.6),
          QPointF(0.76, 0.76), QPointF(0.6, 0.8), QPointF(0.8, 0.6)})
        p.drawRect(QRectF(s * at.x(), s * at.y(), s * 0.12, s * 0.12));
}

void drawEye(QPainter &p, int s, QColor colour, const QPen &pen, IconKind kind)
{
    p.setPen(QPen(colour, s * 0.07));
    QPainterPath lid;
    lid.moveTo(s * 0.08, s * 0.5);
    // The lid is two quadratic curves meeting at the outer corners, at 8% and 92% across the
    // middle line.
    lid.quadTo(s * 0.5, s * 0.1, s * 0.92, s * 0.5);
    lid.quadTo(s * 0.5, s * 0.9, s * 0.08, s * 0.5);
    p.drawPath(lid);
    p.setBrush(colour);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.12, s * 0.12);
    // eyeOff is the same eye with a diagonal slash drawn in the shared round pen.
    if (kind == IconKind::eyeOff) {
        p.setPen(pen);
        p.drawLine(QPointF(s * 0.15, s * 0.15), QPointF(s * 0.85, s * 0.85));
    }
}

void drawSync(QPainter &p, int s, QColor colour, const QPen &pen)
{
    // Two arcs chasing each other, each with its arrow head.
    p.setPen(pen);
    const QRectF r(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
    // Two 130° arcs start half a turn apart, at 30° and 210°, leaving 50° gaps where the two heads
    // sit.
    p.drawArc(r, 30 * 16, 130 * 16);
    p.drawArc(r, 210 * 16, 130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath a;
    a.moveTo(s * 0.9, s * 0.28);
    a.lineTo(s * 0.9, s * 0.52);
    a.lineTo(s * 0.68, s * 0.44);
    a.closeSubpath();
    QPainterPath b;
    b.moveTo(s * 0.1, s * 0.72);
    b.lineTo(s * 0.1, s * 0.48);
    b.lineTo(s * 0.32, s * 0.56);
    b.closeSubpath();
    p.drawPath(a);
    p.drawPath(b);
}

void drawTimerOutline(QPainter &p, int s, QColor colour)
{
    p.setPen(QPen(colour, s * 0.07, Qt::SolidLine, Qt::RoundCap));
    // The dial sits a little below the middle to leave room for the short bar at the top; the hand
    // runs from its centre upward.
    p.drawEllipse(QPointF(s * 0.5, s * 0.56), s * 0.34, s * 0.34);
    p.drawLine(QPointF(s * 0.4, s * 0.08), QPointF(s * 0.6, s * 0.08));
    p.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.34));
}

void drawIcon(QPainter &p, IconKind kind, int s, QColor colour)
{
    p.setRenderHint(QPainter::Antialiasing);
    // This pen serves the stroke-only kinds; the painters for filled shapes set their own pens or
    // clear them.
    QPen pen(colour, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Every enumerator has a case here; a kind without one would leave the pixmap transparent.
    switch (kind) {
    case IconKind::plus:
        drawPlus(p, s, pen);
        break;
    case IconKind::minus:
        drawMinus(p, s, pen);
        break;
    case IconKind::restore:
        drawRestore(p, s, colour, pen);
        break;
    case IconKind::play:
        drawPlay(p, s, colour);
        break;
    case IconKind::pause:
        drawPause(p, s, colour);
        break;
    case IconKind::circle:
        drawCircle(p, s, colour);
        break;
    case IconKind::stopCircle:
        drawStopCircle(p, s, colour);
        break;
    case IconKind::chevronRight:
        drawChevronRight(p, s, pen);
        break;
    case IconKind::gear:
        drawGear(p, s, colour);
        break;
    case IconKind::qrCode:
        drawQrCode(p, s, colour);
        break;
    case IconKind::eye:
    case IconKind::eyeOff:
        drawEye(p, s, colour, pen, kind);
        break;
    case IconKind::sync:
        drawSync(p, s, colour, pen);
        break;
    case IconKind::timerOutline:
        drawTimerOutline(p, s, colour);
        break;
    }
}

// Draws the icon at the size asked for, so no large image per icon is held: a window shows some
// thirty of them. Keeps the last pixmap made, which is what a button asks for on every paint.
class DrawnIconEngine : public QIconEngine
{
public:
    DrawnIconEngine(IconKind kind, QColor colour)
        : kind_(kind)
        , colour_(colour)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is drawn from the rect's top-left corner at the size pixmap() settles on.
        painter->drawPixmap(rect.topLeft(), pixmap(rect.size(), mode, state));
    }

    // Never larger than the images these icons were drawn as, so layouts keep their sizes.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Requests above 96 pixels are cut down keeping a square: 128x128 gives 96x96, and 40x20
        // gives 20x20.
        QSize actual(largest, largest);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        // A zero or negative size gives a null pixmap, and nothing is painted.
        if (actual.isEmpty())
            return {};
        // Only the last pixmap is kept, and the icon state does not enter the key, so on and off
        // share it; a change of size or mode redraws.
        if (cache_.size() == actual && cacheMode_ == mode)
            return cache_;
        // The drawing uses the shorter side, and the translate splits any excess in the other
        // direction evenly.
        const int s = std::min(actual.width(), actual.height());
        QPixmap pm(actual);
        pm.fill(Qt::transparent);
        {
            // The painter lives in its own scope so painting has ended before the pixmap goes to
            // the style or into the cache.
            QPainter p(&pm);
            p.translate((actual.width() - s) / 2, (actual.height() - s) / 2);
            drawIcon(p, kind_, s, colour_);
        }
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            // Greyed or tinted as the style does for a pixmap icon.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (QStyle *style = QApplication::style())
                pm = style->generatedIconPixmap(mode, pm, &option);
        }
        cache_ = pm;
        cacheMode_ = mode;
        return cache_;
    }

    // A clone carries only the kind and colour, so it starts with an empty cache.
    QIconEngine *clone() const override { return new DrawnIconEngine(kind_, colour_); }
    QString key() const override { return QStringLiteral("cuewise.drawn"); }

private:
    static constexpr int largest = 96;
    IconKind kind_;
    QColor colour_;
    QPixmap cache_;
    QIcon::Mode cacheMode_ = QIcon::Normal;
};

} // namespace

// QIcon takes ownership of the engine made here.
QIcon drawnIcon(IconKind kind, QColor colour)
{
    return QIcon(new DrawnIconEngine(kind, colour));
}

} // namespace cuewise
