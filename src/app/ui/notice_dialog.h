#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <string>

namespace cuewise {

// A modal notice over `context` with one button that closes it. A click outside does not close
// it. Completes when the dialog has closed; the event loop keeps running meanwhile.
QCoro::Task<void> showNoticeDialog(QPointer<QWidget> context, std::string text, std::string button);

} // namespace cuewise
