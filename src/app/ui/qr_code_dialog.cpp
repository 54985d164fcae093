/*
 * Shows the Event ID as a QR code in a popup dialog. showQRCode reads the screen height and builds
 * a QrCodeDialog sized from it. It centres the dialog over the screen's window, opens it, and
 * waits for finished before deleting it. A guard pointer covers the dialog being destroyed during
 * that wait.
 */
#include "app/ui/qr_code_dialog.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/size_helper.h"
#include "app/ui/ui_helpers.h"
#include "widgets/qr_code_view.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace cuewise {

// The box is half the height, so the result is 0.5 × height on either view: h = 800 gives min(400,
// 400) on the display view and min(560, 400) elsewhere, both 400. The floor of 1 keeps a tiny
// height from giving an empty symbol.
int QrCodeDialog::symbolSide(double screenHeight, bool displayView)
{
    const double box = 0.5 * screenHeight;
    const double side = (displayView ? 0.5 : 0.7) * screenHeight;
    return std::max(1, int(std::min(side, box)));
}

QrCodeDialog::QrCodeDialog(const std::string &eventId, double h, bool displayView, QWidget *parent)
    : QDialog(parent, Qt::Popup)
{
    // A popup closes on a click outside it, which ends the dialog as rejected.
    setObjectName("qrCodeDialog");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *box = new QWidget(this);
    box->setObjectName("qrCodeBox");
    // Half the height wide and 0.8 of it high, at least 1 pixel each, leaving room for the caption
    // under the symbol.
    box->setFixedSize(std::max(1, int(0.5 * h)), std::max(1, int(0.8 * h)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    code_ = new QrCodeView(eventId, box);
    code_->setSide(symbolSide(h, displayView));
    column->addWidget(code_, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(QString::fromStdString(eventId), box);
    caption->setObjectName("qrCodeCaption");
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setWordWrap(true);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(caption);
    column->addStretch();
    outer->addWidget(box);
}

QCoro::Task<void> showQRCode(const EventTimerViewMdl &vm, QPointer<QWidget> screen)
{
    const double h = SizeHelper::getScreenHeight(screen);
    auto *dialog =
        new QrCodeDialog(vm.eventId.value_or(""), h, vm.timerView == TimerView::dispalyView,
                         screen ? screen->window() : nullptr);
    QPointer<QrCodeDialog> guard(dialog);
    // Without a screen the dialog has no parent and keeps its default position.
    if (screen) {
        const QRect area = screen->window()->geometry();
        dialog->adjustSize();
        dialog->move(area.center() - dialog->rect().center());
    }
    dialog->open();
    // Deleted only after the wait: the completion is delivered queued, and a dialog deleted on
    // close would drop it.
    co_await qCoro(dialog, &QDialog::finished);
    // The guard is null if the dialog was destroyed during the wait, so deleteLater is only called
    // on a live dialog.
    if (guard)
        guard->deleteLater();
}

} // namespace cuewise
