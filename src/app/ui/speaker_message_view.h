#pragma once

// The speaker message on a screen: a line under the digits, or, in focus, the whole screen with
// the clock small in a corner; in blackout a display shows nothing at all.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

namespace cuewise {

class EventTimerViewMdl;

// A message laid out in a box: as large as `maxPx` allows on one line, shrunk to `minPx`, then
// wrapped at word boundaries to at most three lines, then shrunk further, so that no word is ever
// cut. Only when even the smallest size cannot hold it in three lines are there more.
struct MessageFit
{
    int pixelSize = 0;
    QStringList lines;
    QSize size; // the text block, without the plate's margins

    static MessageFit fit(const QString &text, QFont font, int width, int maxHeight, int maxPx,
                          int minPx);
};

// Draws `fit` centred in `area` on its plate. Used by the line and the focus cover.
void paintMessage(QPainter &p, const QRect &area, const MessageFit &fit, const QFont &font,
                  unsigned textColor, bool dim);

// The message line under the digits. Laid out again only when the message or the room it has
// changed, so a tick costs it nothing.
class MessageLine : public QWidget
{
public:
    explicit MessageLine(QWidget *parent = nullptr);
    // `width` and `height` are the timer area's; `h` the screen height the sizes follow.
    void refresh(const EventTimerViewMdl &vm, int width, int areaHeight, double h);
    const MessageFit &layout() const { return fit_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    MessageFit fit_;
    std::string id_;
    QSize laidOutFor_;
    unsigned color_ = 0xFFFFFFFF;
    bool dim_ = false;
};

// Focus (the message over the whole timer area, the clock small in the corner) and a display's
// blackout (everything black). Hidden otherwise.
class MessageCover : public QWidget
{
public:
    explicit MessageCover(QWidget *parent = nullptr);
    // `area`: the timer area in the parent's coordinates; `whole`: the parent's whole rectangle.
    void refresh(const EventTimerViewMdl &vm, const QRect &area, const QRect &whole, double h);
    bool blackout() const { return blackout_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The clock in the corner, as the digits show it.
    char clock_[8] = {};
    int clockLength_ = 0;
    int clockPx_ = 0;
    unsigned clockColor_ = 0xFF000000;
    bool focus_ = false;
    MessageFit fit_;
    std::string id_;
    QSize laidOutFor_;
    unsigned color_ = 0xFFFFFFFF;
    unsigned background_ = 0xFF000000;
    bool dim_ = false;
    bool blackout_ = false;
};

} // namespace cuewise
