// The Event ID's QR code: the drawn symbol read back with a decoder, the dialog's sizes on each
// view, its caption, and that showing it completes when a tap outside closes it.
#include "app/ui/qr_code_dialog.h"
#include "support/setup_fixture.h"
#include "widgets/qr_code_view.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <zbar.h>

using namespace zbar;

using namespace cuewise;

namespace {

// The symbols a decoder finds in what the widget draws, over white with a quiet zone.
std::vector<std::string> decode(QWidget *w)
{
    const int quiet = 40;
    QImage canvas(w->size() + QSize(2 * quiet, 2 * quiet), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        w->render(&p, QPoint(quiet, quiet), QRegion(), QWidget::DrawChildren);
    }
    const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        pixels.insert(pixels.end(), line, line + grey.width());
    }
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
    std::vector<std::string> found;
    if (zbar_scan_image(scanner, image) > 0)
        for (const zbar_symbol_t *s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
            found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}

TEST(QrCodeView, DrawnSymbolDecodesToItsText)
{
    // The empty text (no Event ID yet), a typical ID, and text a decoder must not alter.
    for (const std::string &text :
         std::vector<std::string>{"", "DEMO2026", "event/2026 ünïcode ✓", std::string(300, 'x')}) {
        QrCodeView view(text);
        view.setSide(240);
        EXPECT_EQ(decode(&view), std::vector<std::string>{text}) << text;
    }
}

TEST(QrCodeView, SmallestVersionAndSquareModules)
{
    // Version 1 (21 modules) holds up to 17 bytes at level L; one byte more needs version 2.
    EXPECT_EQ(encodeQrCode("").size, 21);
    EXPECT_EQ(encodeQrCode(std::string(17, 'a')).size, 21);
    EXPECT_EQ(encodeQrCode(std::string(18, 'a')).size, 25);
    EXPECT_THROW(encodeQrCode(std::string(3000, 'a')), std::runtime_error);

    QrCodeView view("DEMO2026");
    view.setSide(100);
    EXPECT_EQ(view.size(), QSize(100, 100));
    EXPECT_EQ(view.accessibleName(), "qr code");
    // Drawn on a transparent background: the corners outside the symbol stay clear.
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

class QrDialogTest : public test::SetupFixture
{
};

TEST_F(QrDialogTest, SidesFollowTheViewAndStayInsideTheBox)
{
    // 0.5 of the height on the display view; 0.7 elsewhere, held to the box's 0.5.
    EXPECT_EQ(QrCodeDialog::symbolSide(200, true), 100);
    EXPECT_EQ(QrCodeDialog::symbolSide(300, false), 150);
    EXPECT_EQ(QrCodeDialog::symbolSide(100, false), 50);
    EXPECT_GE(QrCodeDialog::symbolSide(0, true), 1);
}

TEST_F(QrDialogTest, OpensFromTheBarShowsTheEventIdAndClosesOnATapOutside)
{
    for (const std::optional<std::string> &id :
         {std::optional<std::string>("DEMO2026"), std::optional<std::string>()}) {
        open();
        vm().eventId = id;
        click("consoleQrCode");
        auto *dialog = topLevel<QrCodeDialog>("qrCodeDialog");
        ASSERT_TRUE(dialog);
        auto *code = dialog->code();
        EXPECT_EQ(code->text(), id.value_or(""));
        EXPECT_EQ(code->accessibleName(), "qr code");
        const double h = root->height();
        EXPECT_EQ(code->width(), int(0.5 * h));
        EXPECT_EQ(decode(code), std::vector<std::string>{id.value_or("")});
        EXPECT_EQ(dialog->findChild<QLabel *>("qrCodeCaption")->text().toStdString(),
                  id.value_or(""));
        QWidget *box = dialog->findChild<QWidget *>("qrCodeBox");
        EXPECT_EQ(box->size(), QSize(int(0.5 * h), int(0.8 * h)));
        EXPECT_TRUE(dialog->findChildren<QAbstractButton *>().isEmpty());
        // A click outside a popup closes it.
        QPointer<QrCodeDialog> guard(dialog);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-5, -5));
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
        root.reset();
        settle();
    }
}

TEST_F(QrDialogTest, ShowQRCodeCompletesWhenClosed)
{
    open();
    vm().eventId = "E1";
    waitForTask(vm().setView(TimerView::dispalyView));
    settle();
    auto task = showQRCode(vm(), root.get());
    settle();
    auto *dialog = topLevel<QrCodeDialog>("qrCodeDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->code()->width(), int(0.5 * root->height()));
    EXPECT_FALSE(task.isReady());
    bool finished = false;
    QObject::connect(dialog, &QDialog::finished, [&] { finished = true; });
    dialog->reject();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
}

} // namespace
