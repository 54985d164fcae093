/*
 * Lays out and paints the speaker message. MessageFit::fit walks pixel sizes downward: first it
 * tries one line, then, from the minimum size down, a greedy wrap of at most three lines. A final
 * wrap at the smallest size is the last resort. paintMessage draws any fit on a rounded plate
 * centred in an area. MessageLine shows the message under the digits, and MessageCover shows it
 * over the whole area in focus, with a corner clock, or blacks out a display. Both keep their fit
 * per message id and size, so a tick causes no relayout.
 */
#include "app/ui/speaker_message_view.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/speaker_message.h"
#include "app/ui/ui_helpers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace cuewise {

namespace {

// This caps the line count only in the main size search; the last-resort wrap may use more lines.
constexpr int kMaxLines = 3;
constexpr int kSmallestPx = 5;

// The plate's margin around the text block, for a text of `px` pixels.
int plateMargin(int px)
{
    // For example, 40 px gives a margin of 10, and 6 px gives 2.
    return std::max(2, px / 4);
}

// Greedy word wrap; empty when a word alone is wider than `width`.
QStringList wrap(const QStringList &words, const QFontMetrics &fm, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : words) {
        // A single word too wide for the width makes the whole size fail, so the caller tries a
        // smaller size instead of cutting the word.
        if (fm.horizontalAdvance(word) > width)
            return {};
        const QString joined = line.isEmpty() ? word : line + ' ' + word;
        if (fm.horizontalAdvance(joined) <= width) {
            line = joined;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

MessageFit make(int px, QStringList lines, const QFontMetrics &fm)
{
    int w = 0;
    for (const QString &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    // The block's width is its widest line, and its height is the line count times the line
    // spacing.
    const int h = int(lines.size()) * fm.lineSpacing();
    return {px, std::move(lines), QSize(w, h)};
}

} // namespace

MessageFit MessageFit::fit(const QString &text, QFont font, int width, int maxHeight, int maxPx,
                           int minPx)
{
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    // maxPx is raised to at least 5, and minPx is clamped into the range from 5 to maxPx.
    maxPx = std::max(maxPx, kSmallestPx);
    minPx = std::clamp(minPx, kSmallestPx, maxPx);
    // Large sizes drop by about 7% per step, and small ones by 1 pixel. For example: 100, 93, 86
    // and so on; from 14 on, the steps are 13, 12, 11.
    for (int px = maxPx; px >= kSmallestPx; px = std::min(px - 1, int(px * 0.93))) {
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        const int margin = 2 * plateMargin(px);
        const int w = width - margin;
        const int room = maxHeight - margin;
        // The whole text on one line needs only the width and a single line's spacing.
        if (fm.horizontalAdvance(text) <= w && fm.lineSpacing() <= room)
            return make(px, {text}, fm);
        // Above minPx, a smaller single line is preferred over wrapping.
        if (px > minPx)
            continue;
        QStringList lines = wrap(words, fm, w);
        if (!lines.isEmpty() && lines.size() <= kMaxLines &&
            int(lines.size()) * fm.lineSpacing() <= room)
            return make(px, std::move(lines), fm);
    }
    // Too much for three lines even at the smallest size: more lines, still never a cut word.
    font.setPixelSize(kSmallestPx);
    const QFontMetrics fm(font);
    // The width is floored at 1 so a tiny box still gets a positive width.
    QStringList lines = wrap(words, fm, std::max(1, width - 2 * plateMargin(kSmallestPx)));
    if (lines.isEmpty())
        lines = words;
    return make(kSmallestPx, std::move(lines), fm);
}

void paintMessage(QPainter &p, const QRect &area, const MessageFit &fit, const QFont &base,
                  unsigned textColor, bool dim)
{
    if (fit.lines.isEmpty())
        return;
    QFont font = base;
    font.setPixelSize(fit.pixelSize);
    const QFontMetrics fm(font);
    const int margin = plateMargin(fit.pixelSize);
    // The plate is the text block plus one margin on each side, centred in the area.
    QRect plate(0, 0, fit.size.width() + 2 * margin, fit.size.height() + 2 * margin);
    plate.moveCenter(area.center());
    QColor text = QColor::fromRgba(textColor);
    // The plate colour comes from messagePlateColor applied to the text colour.
    QColor back = QColor::fromRgba(messagePlateColor(textColor));
    // A flash swaps the two: the message stays readable in every phase.
    if (dim)
        std::swap(text, back);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(plate, margin, margin);
    p.setFont(font);
    p.setPen(text);
    int y = plate.top() + margin;
    for (const QString &line : fit.lines) {
        // Each line is centred horizontally in a row one line spacing tall.
        p.drawText(QRect(plate.left(), y, plate.width(), fm.lineSpacing()), Qt::AlignCenter, line);
        y += fm.lineSpacing();
    }
}

MessageLine::MessageLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("messageLine");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The height is fixed, set from the fit in refresh; the width follows the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
    hide();
}

void MessageLine::refresh(const EventTimerViewMdl &vm, int width, int areaHeight, double h)
{
    const SpeakerMessage *m = SpeakerMessages::shown(vm);
    // In focus or (on a display) blackout the cover shows the message, or nothing.
    const bool covered = m && (vm.isConsole() ? false : (m->focus || m->blackout));
    const bool show = m && !covered && !vm.isShowEventId && !vm.isUpdate;
    if (!show) {
        ui::setShown(this, false);
        // Clearing the id forces a fresh layout when a message shows again.
        id_.clear();
        return;
    }
    const QSize room(width, areaHeight);
    if (id_ != m->id || laidOutFor_ != room) {
        id_ = m->id;
        laidOutFor_ = room;
        // The text gets 8 pixels less than the width, and its height limit is 38% of the area.
        // Sizes run from 13% of h down to 8% of h, with at least 9. For example, with h at 1000
        // and an area 400 tall, sizes run from 130 to 80 within 152 pixels.
        fit_ = MessageFit::fit(QString::fromStdString(m->text), font(), width - 8,
                               int(0.38 * areaHeight), int(0.13 * h), std::max(9, int(0.08 * h)));
        color_ = messageColorValue(m->color);
        const int margin = plateMargin(fit_.pixelSize);
        // The widget's height is the text block, plus the plate margins on both sides, plus 4.
        setFixedHeight(fit_.size.height() + 2 * margin + 4);
        update();
    }
    const bool dim = vm.speakerMessage.flashDim;
    if (dim != dim_) {
        dim_ = dim;
        update();
    }
    ui::setShown(this, true);
}

void MessageLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintMessage(p, rect(), fit_, font(), color_, dim_);
}

MessageCover::MessageCover(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("messageCover");
    // The bar's entries under a blacked-out screen still answer a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
    hide();
}

void MessageCover::refresh(const EventTimerViewMdl &vm, const QRect &area, const QRect &whole,
                           double h)
{
    const auto &current = vm.speakerMessage.current;
    const bool display = !vm.isConsole();
    // Blackout follows the current message rather than the shown one. It applies only on displays,
    // and never while the event id is shown.
    const bool blackout = display && current && current->blackout && !vm.isShowEventId;
    const SpeakerMessage *m = SpeakerMessages::shown(vm);
    // When both apply, blackout wins over focus.
    const bool focus = display && !blackout && m && m->focus && !vm.isShowEventId;
    if (!blackout && !focus) {
        ui::setShown(this, false);
        blackout_ = false;
        id_.clear();
        return;
    }
    // Blackout covers the parent's whole rectangle, while focus covers only the timer area.
    const QRect target = blackout ? whole : area;
    if (geometry() != target)
        setGeometry(target);
    if (blackout != blackout_) {
        blackout_ = blackout;
        update();
    }
    focus_ = focus;
    if (focus) {
        // An empty currentColor falls back to opaque black.
        const unsigned background = vm.currentColor.value_or(0xFF000000);
        const unsigned clockColor = vm._resetCurrentTextColor();
        if (background != background_ || clockColor != clockColor_) {
            background_ = background;
            clockColor_ = clockColor;
            update();
        }
        // The corner clock's size is 12% of h, with at least 9.
        const int clockPx = std::max(9, int(0.12 * h));
        if (id_ != m->id || laidOutFor_ != target.size() || clockPx != clockPx_) {
            id_ = m->id;
            laidOutFor_ = target.size();
            clockPx_ = clockPx;
            color_ = messageColorValue(m->color);
            // The message's height leaves room for two clock rows plus 8 pixels. Its sizes run
            // from 30% of h down to 12% of h, with at least 10.
            fit_ = MessageFit::fit(QString::fromStdString(m->text), font(), target.width() - 12,
                                   target.height() - 2 * clockPx - 8, int(0.3 * h),
                                   std::max(10, int(0.12 * h)));
            update();
        }
        // Into a buffer: a tick makes no text until the corner is drawn.
        const int t = vm.clock.currentTime;
        const int s = std::abs(t);
        char text[8];
        int n = 0;
        if (t < 0)
            text[n++] = '-';
        // The sign is followed by mm:ss. For example, -754 gives "-12:34". The tens-of-minutes
        // digit is capped at 9, and at most 6 characters fill the 8-byte buffer.
        text[n++] = char('0' + std::min(9, s / 600));
        text[n++] = char('0' + s / 60 % 10);
        text[n++] = ':';
        text[n++] = char('0' + s % 60 / 10);
        text[n++] = char('0' + s % 10);
        if (n != clockLength_ || !std::equal(text, text + n, clock_)) {
            std::copy(text, text + n, clock_);
            clockLength_ = n;
            // Only the clock band at the top is repainted.
            update(QRect(0, 0, width(), 2 * clockPx_));
        }
        const bool dim = vm.speakerMessage.flashDim;
        if (dim != dim_) {
            dim_ = dim;
            update();
        }
    }
    ui::setShown(this, true);
    // Raising the cover keeps it above its siblings while it is shown.
    raise();
}

void MessageCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Blackout paints black and nothing else.
    if (blackout_) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.fillRect(rect(), QColor::fromRgba(background_));
    QFont clockFont = font();
    clockFont.setPixelSize(clockPx_);
    p.setFont(clockFont);
    p.setPen(QColor::fromRgba(clockColor_));
    // The corner rectangle is inset 6 pixels from the sides, starts 2 pixels down, and is one font
    // height tall.
    const QRect corner(6, 2, width() - 12, QFontMetrics(clockFont).height());
    p.drawText(corner, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(clock_, clockLength_));
    // The message is centred in the space below the corner clock.
    paintMessage(p, rect().adjusted(0, corner.bottom(), 0, 0), fit_, font(), color_, dim_);
}

} // namespace cuewise
