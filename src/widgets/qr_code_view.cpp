#include "widgets/qr_code_view.h"

#include <QPainter>
#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace cuewise {

QrMatrix encodeQrCode(const std::string &text)
{
    // Through an input of its own: the string encoder refuses the empty text, but a symbol with
    // no data segment is valid and what a device without an Event ID shows.
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_L),
                                                            &QRinput_free);
    if (!input)
        throw std::runtime_error("QR code: out of memory");
    if (!text.empty() && QRinput_append(input.get(), QR_MODE_8, int(text.size()),
                                        reinterpret_cast<const unsigned char *>(text.data())) != 0)
        throw std::runtime_error("QR code: the text cannot be encoded");
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()),
                                                         &QRcode_free);
    if (!code)
        throw std::runtime_error("QR code: the text is too long");
    QrMatrix m;
    m.size = code->width;
    m.modules.resize(std::size_t(m.size) * std::size_t(m.size));
    for (std::size_t i = 0; i < m.modules.size(); ++i)
        m.modules[i] = (code->data[i] & 1) != 0;
    return m;
}

QrCodeView::QrCodeView(const std::string &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("qrCode");
    setAccessibleName("qr code");
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setText(text);
}

void QrCodeView::setText(const std::string &text)
{
    text_ = text;
    matrix_ = encodeQrCode(text);
    update();
}

void QrCodeView::setSide(int side)
{
    setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    if (matrix_.size == 0)
        return;
    const int side = std::min(width(), height());
    // Whole pixels per module keep every module square and sharp.
    const int module = std::max(1, side / matrix_.size);
    const int drawn = module * matrix_.size;
    const int left = (width() - drawn) / 2;
    const int top = (height() - drawn) / 2;
    QPainter p(this);
    for (int y = 0; y < matrix_.size; ++y)
        for (int x = 0; x < matrix_.size; ++x)
            if (matrix_.dark(x, y))
                p.fillRect(left + x * module, top + y * module, module, module, Qt::black);
}

} // namespace cuewise
