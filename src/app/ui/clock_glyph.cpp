#include "app/ui/clock_glyph.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace cuewise {

// Images of a set of characters in one font, colour and pixel ratio, each cut to its ink and
// placed from the pen position on the baseline.
class GlyphImages
{
public:
    struct Glyph
    {
        QPixmap image;
        QPoint offset; // of the image's top left from the pen position on the baseline
        int advance = 0;
        bool made = false;
    };

    GlyphImages(const char *set, const QFont &font, QColor colour, qreal ratio);

    bool matches(const char *set, const QFont &font, QRgb colour, qreal ratio) const
    {
        return set == set_ && colour == colour_ && ratio == ratio_ && font == font_;
    }
    // Made when first asked for: a start paints a few characters of the set.
    const Glyph *glyph(char c) const
    {
        const char *at = c ? std::strchr(set_, c) : nullptr;
        if (!at)
            return nullptr;
        Glyph &g = glyphs_[std::size_t(at - set_)];
        if (!g.made)
            make(*at, g);
        return &g;
    }
    bool complete() const
    {
        return std::all_of(glyphs_.begin(), glyphs_.end(), [](const Glyph &g) { return g.made; });
    }
    // The rest of the set, so that no later tick draws an image.
    void makeAll() const
    {
        for (const char *c = set_; *c; ++c)
            glyph(*c);
    }
    int ascent() const { return ascent_; }
    int height() const { return height_; }

    // The images in use are shared; the last few made stay alive for a while, so the colours a
    // flash alternates between are not drawn again at every change.
    static std::shared_ptr<const GlyphImages> get(const char *set, const QFont &font, QColor colour,
                                                  qreal ratio);

private:
    void make(char c, Glyph &g) const;

    const char *set_;
    QFont font_;
    QRgb colour_;
    qreal ratio_;
    int ascent_ = 0;
    int height_ = 0;
    mutable std::vector<Glyph> glyphs_;
};

GlyphImages::GlyphImages(const char *set, const QFont &font, QColor colour, qreal ratio)
    : set_(set)
    , font_(font)
    , colour_(colour.rgba())
    , ratio_(ratio)
    , glyphs_(std::strlen(set))
{
    const QFontMetrics fm(font);
    ascent_ = fm.ascent();
    height_ = fm.height();
}

void GlyphImages::make(char c, Glyph &g) const
{
    const QFontMetrics fm(font_);
    const QChar ch = QLatin1Char(c);
    // Room for antialiasing and a bold face's overhang beyond the font's ink box.
    const int pad = std::max(2, fm.height() / 20);
    const QRect ink = fm.boundingRect(ch).adjusted(-pad, -pad, pad, pad);
    QImage image(ink.size() * ratio_, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio_);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font_);
        p.setPen(QColor::fromRgba(colour_));
        p.drawText(QPoint(-ink.left(), -ink.top()), QString(ch));
    }
    g.image = QPixmap::fromImage(std::move(image));
    g.offset = ink.topLeft();
    g.advance = fm.horizontalAdvance(ch);
    g.made = true;
}

std::shared_ptr<const GlyphImages> GlyphImages::get(const char *set, const QFont &font,
                                                    QColor colour, qreal ratio)
{
    static std::vector<std::shared_ptr<const GlyphImages>> recent;
    const auto found = std::find_if(recent.begin(), recent.end(), [&](const auto &images) {
        return images->matches(set, font, colour.rgba(), ratio);
    });
    std::shared_ptr<const GlyphImages> images;
    if (found != recent.end()) {
        images = *found;
        recent.erase(found);
    } else {
        images = std::make_shared<const GlyphImages>(set, font, colour, ratio);
    }
    recent.push_back(images);
    // Two colours of the digits and of the sign and colon, with room for a resize.
    if (recent.size() > 6)
        recent.erase(recent.begin());
    return images;
}

ClockGlyph::ClockGlyph(const char *characters, int maxLength, QWidget *parent)
    : QWidget(parent)
    , set_(characters)
    , maxLength_(std::clamp(maxLength, 1, maxChars))
{}

ClockGlyph::~ClockGlyph() = default;

void ClockGlyph::setCharacters(std::string_view text)
{
    const int length = int(std::min<std::size_t>(text.size(), std::size_t(maxLength_)));
    if (length == length_ && std::equal(text.begin(), text.begin() + length, shown_.begin()))
        return;
    const bool relayout = length != length_;
    std::copy(text.begin(), text.begin() + length, shown_.begin());
    length_ = length;
    // Each character has the same cell: only a change of length moves anything.
    if (relayout)
        updateGeometry();
    update();
}

QString ClockGlyph::text() const
{
    return QString::fromLatin1(shown_.data(), length_);
}

QSize ClockGlyph::sizeHint() const
{
    const QFontMetrics fm(font());
    if (cellWidth_ == 0)
        for (const char *c = set_; *c; ++c)
            cellWidth_ = std::max(cellWidth_, fm.horizontalAdvance(QLatin1Char(*c)));
    return {length_ * cellWidth_, fm.height()};
}

QSize ClockGlyph::predictedHint(int pixels, int weight) const
{
    struct Proportions
    {
        QString family;
        int weight;
        const char *set;
        double cell;   // widest advance per pixel of size
        double height; // line height per pixel of size
    };
    // A handful of fonts at most: the digits' and the sign's.
    static std::vector<Proportions> measured;
    QFont f = font();
    if (weight >= 0)
        f.setWeight(QFont::Weight(weight));
    auto it = std::find_if(measured.begin(), measured.end(), [&](const Proportions &p) {
        return p.set == set_ && p.weight == f.weight() && p.family == f.family();
    });
    if (it == measured.end()) {
        // Measured at the first size asked for, which is most often the size kept, so its font
        // serves the paint too; never below a size where rounding would spoil the proportions.
        const int reference = std::max(pixels, 64);
        QFont big = f;
        big.setPixelSize(reference);
        const QFontMetricsF fm(big);
        double cell = 0;
        for (const char *c = set_; *c; ++c)
            cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(*c)));
        measured.push_back(
            {f.family(), f.weight(), set_, cell / reference, fm.height() / reference});
        it = measured.end() - 1;
    }
    // A pixel over for each measure: hinting at the real size may round either way.
    const int cell = int(std::ceil(it->cell * pixels)) + 1;
    const int height = int(std::ceil(it->height * pixels)) + 1;
    return {length_ * cell, height};
}

QSize ClockGlyph::minimumSizeHint() const
{
    return sizeHint();
}

void ClockGlyph::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        cellWidth_ = 0;
        updateGeometry();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void ClockGlyph::paintEvent(QPaintEvent *)
{
    if (length_ == 0)
        return;
    const QColor colour = palette().color(foregroundRole());
    const qreal ratio = devicePixelRatioF();
    if (!images_ || !images_->matches(set_, font(), colour.rgba(), ratio)) {
        images_ = GlyphImages::get(set_, font(), colour, ratio);
        // This paint makes the characters shown; the others right after it.
        if (!images_->complete())
            QTimer::singleShot(0, this, [images = images_] { images->makeAll(); });
    }
    int advance = 0;
    for (int i = 0; i < length_; ++i)
        if (const auto *g = images_->glyph(shown_[std::size_t(i)]))
            advance += g->advance;
    // Centred like a label's text: the run across, the font's line box down.
    int x = (width() - advance) / 2;
    const int baseline = (height() - images_->height()) / 2 + images_->ascent();
    QPainter p(this);
    for (int i = 0; i < length_; ++i)
        if (const auto *g = images_->glyph(shown_[std::size_t(i)])) {
            p.drawPixmap(x + g->offset.x(), baseline + g->offset.y(), g->image);
            x += g->advance;
        }
}

} // namespace cuewise
