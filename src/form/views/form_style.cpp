/*
 * Sets the shared look of form widgets: three fixed colours, helpers that set a widget's pixel
 * font size, weight and text colour, and icons painted into a 32 by 32 pixmap. Text colour is
 * written to the WindowText, Text and ButtonText roles, so labels, edits and buttons all pick it
 * up.
 */
#include "form/views/form_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace cuewise::formstyle {

QColor primary()
{
    return QColor(0x19, 0x76, 0xD2);
}

QColor errorRed()
{
    return QColor(Qt::red);
}

QColor disabledGrey()
{
    return QColor(0x9E, 0x9E, 0x9E);
}

namespace {

void font(QWidget *w, int pixels, QFont::Weight weight)
{
    // Starts from the widget's current font so the family and other settings are kept; only pixel
    // size and weight change.
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    w->setFont(f);
}

void textColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::ButtonText, colour);
    w->setPalette(pal);
}

} // namespace

void largeLabel(QWidget *w)
{
    font(w, 16, QFont::Medium);
}

void mediumTitle(QWidget *w)
{
    font(w, 16, QFont::Medium);
}

void mediumLabel(QWidget *w, bool disabled)
{
    font(w, 14, QFont::Medium);
    textColour(w, disabled ? disabledGrey() : QColor(Qt::black));
}

void errorText(QWidget *w)
{
    font(w, 15, QFont::Normal);
    textColour(w, errorRed());
}

QIcon icon(FormIcon kind)
{
    // Drawn in code: the library ships no image files.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x42, 0x42, 0x42), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Every kind uses the same grey 2.5-pixel pen with round caps on a transparent background;
    // eyeOff is the eye with a diagonal stroke across it.
    switch (kind) {
    case FormIcon::close:
        p.drawLine(QPointF(9, 9), QPointF(23, 23));
        p.drawLine(QPointF(23, 9), QPointF(9, 23));
        break;
    case FormIcon::arrowDown:
        p.drawLine(QPointF(9, 13), QPointF(16, 20));
        p.drawLine(QPointF(16, 20), QPointF(23, 13));
        break;
    case FormIcon::eye:
    case FormIcon::eyeOff: {
        QPainterPath eye;
        eye.moveTo(3, 16);
        eye.quadTo(16, 3, 29, 16);
        eye.quadTo(16, 29, 3, 16);
        p.drawPath(eye);
        // The brush is set after the outline path is drawn, so only the pupil is filled.
        p.setBrush(QColor(0x42, 0x42, 0x42));
        p.drawEllipse(QPointF(16, 16), 4, 4);
        if (kind == FormIcon::eyeOff)
            p.drawLine(QPointF(5, 27), QPointF(27, 5));
        break;
    }
    }
    return QIcon(pm);
}

} // namespace cuewise::formstyle
