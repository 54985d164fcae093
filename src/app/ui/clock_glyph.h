#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string_view>

namespace cuewise {

class GlyphImages;

// One place of the clock face (a digit, the colon or the sign), painted from images of its
// characters made once per font and colour and shared by the places that look alike. A tick only
// compares a few characters and repaints this place when they changed: no text layout, no
// relayout, no allocation. Font and text colour come from the widget's font and palette
// (foreground role), as for a label.
class ClockGlyph : public QWidget
{
    Q_OBJECT
public:
    // `characters`: what this place can show (a literal; unknown characters are not drawn).
    // `maxLength`: characters it may show at once; its width follows the length shown, so a
    // change of character never changes the layout.
    ClockGlyph(const char *characters, int maxLength, QWidget *parent = nullptr);
    ~ClockGlyph() override;

    // Shows these characters (at most the maximum length). Empty: nothing, no width.
    void setCharacters(std::string_view text);
    std::string_view characters() const { return {shown_.data(), std::size_t(length_)}; }
    int length() const { return length_; }
    // What it shows, as text (for tests and tools; allocates).
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // About its size hint were its font at `pixels` (and `weight`, when not -1), a pixel over
    // rather than under: from the font's proportions, measured once. Fitting the clock tries
    // several sizes, and each real size costs a font of its own.
    QSize predictedHint(int pixels, int weight = -1) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static constexpr int maxChars = 3;
    const char *set_;
    int maxLength_;
    std::array<char, maxChars> shown_{};
    int length_ = 0;
    std::shared_ptr<const GlyphImages> images_;
    // Widest advance of the set in the present font, 0 until measured.
    mutable int cellWidth_ = 0;
};

} // namespace cuewise
