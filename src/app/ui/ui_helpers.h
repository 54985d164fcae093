#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace cuewise::ui {

// Small setters that touch a widget only on a real change, so an announcement that changes
// nothing costs no relayout or repaint.
inline void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

inline void setPixelSize(QWidget *w, int pixels, int weight = -1)
{
    pixels = std::max(1, pixels);
    QFont f = w->font();
    if (f.pixelSize() == pixels && (weight < 0 || f.weight() == weight))
        return;
    f.setPixelSize(pixels);
    if (weight >= 0)
        f.setWeight(QFont::Weight(weight));
    w->setFont(f);
}

inline void setRole(QWidget *w, QPalette::ColorRole role, const QColor &colour)
{
    // An equal colour that is only inherited is not enough: the parent's next change would
    // reach this widget (white text on a white panel once the screen turns red).
    const QPalette &now = w->palette();
    if (now.color(role) == colour && now.isBrushSet(QPalette::Active, role))
        return;
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

inline void setShown(QWidget *w, bool shown)
{
    if (w->isHidden() == shown)
        w->setVisible(shown);
}

} // namespace cuewise::ui
