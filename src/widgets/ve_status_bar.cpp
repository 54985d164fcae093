#include "widgets/ve_status_bar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace cuewise {

namespace {
constexpr int kLineWidth = 2;
}

VeStatusBar::VeStatusBar(std::optional<std::string> message, VeStatus status, int fontPixelSize,
                         QWidget *parent)
    : BaseView<VeStatusBarViewmdl>(
          [](auto &view, auto &vm) { static_cast<VeStatusBar &>(view).update(vm); },
          [](VeStatusBarViewmdl &) {}, parent)
{
    setObjectName("statusBar");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2 + kLineWidth, 8, 2 + kLineWidth);
    label_ = new QLabel(this);
    label_->setObjectName("statusBarMessage");
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // Its own text colour: the screen's follows the screen's background (white in overrun),
    // which is unreadable on the band. Black reads on the green, yellow and red bands alike.
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(palette);
    layout->addWidget(label_);
    setFontPixelSize(fontPixelSize);
    bind();
    // Runs once per band: attaches to the helper, which may replace the message at once.
    model().init(std::move(message), status);
    rebuild();
}

void VeStatusBar::setFontPixelSize(int pixels)
{
    QFont font = label_->font();
    if (font.pixelSize() == std::max(1, pixels))
        return;
    font.setPixelSize(std::max(1, pixels));
    label_->setFont(font);
}

QColor VeStatusBar::bandColor() const
{
    return veStatusColor(model().status.value_or(VeStatus::ABNOMAL));
}

QString VeStatusBar::text() const
{
    return label_->text();
}

void VeStatusBar::update(VeStatusBarViewmdl &vm)
{
    if (!label_)
        return;
    label_->setText(QString::fromStdString(vm.message.value_or("")));
    QWidget::update();
}

void VeStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), bandColor());
    p.fillRect(QRect(0, 0, width(), kLineWidth), Qt::white);
    p.fillRect(QRect(0, height() - kLineWidth, width(), kLineWidth), Qt::white);
}

} // namespace cuewise
