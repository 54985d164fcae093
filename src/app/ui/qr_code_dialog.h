#pragma once

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <string>

namespace cuewise {

class EventTimerViewMdl;
class QrCodeView;

// The Event ID as a QR code with the ID under it, for setting another device up for the same
// event. No buttons: a tap outside closes it.
class QrCodeDialog : public QDialog
{
public:
    // `screenHeight` sizes the box (0.8 high, 0.5 wide); `displayView` picks the symbol's side.
    QrCodeDialog(const std::string &eventId, double screenHeight, bool displayView,
                 QWidget *parent = nullptr);

    QrCodeView *code() const { return code_; }
    // Side of the symbol for a screen height: 0.5 of it on the display view, 0.7 elsewhere, never
    // wider than the box.
    static int symbolSide(double screenHeight, bool displayView);

private:
    QrCodeView *code_;
};

// Opens the Event ID's QR code over `screen` and completes when it closes.
QCoro::Task<void> showQRCode(const EventTimerViewMdl &vm, QPointer<QWidget> screen);

} // namespace cuewise
