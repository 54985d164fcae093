#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace cuewise {

// The modules of a QR code symbol: `size` rows of `size` booleans, true for a dark module.
struct QrMatrix
{
    int size = 0;
    std::vector<bool> modules;
    bool dark(int x, int y) const { return modules[std::size_t(y * size + x)]; }
};

// Encodes `text` as UTF-8 bytes with error correction level L in the smallest version that holds
// it; the empty text gives the smallest symbol with no data. Throws when the text is too long for
// any version.
QrMatrix encodeQrCode(const std::string &text);

// A QR code symbol drawn with square black modules on a transparent background, as large as a
// whole number of pixels per module allows inside the widget and centred in it.
class QrCodeView : public QWidget
{
public:
    explicit QrCodeView(const std::string &text = {}, QWidget *parent = nullptr);

    void setText(const std::string &text);
    const std::string &text() const { return text_; }
    // Side of the drawn symbol; the widget keeps a square of that side.
    void setSide(int side);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string text_;
    QrMatrix matrix_;
};

} // namespace cuewise
