#include "host_window.h"

#include <QChildEvent>

namespace cuewise {

HostWindow::HostWindow()
{
    setObjectName(QStringLiteral("cuewiseMainWindow"));
    setWindowTitle(QStringLiteral("cuewise"));
    move(10, 10);
    resize(1280, 720);
}

bool HostWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded && !showScheduled_ &&
        static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
        // The child is still being built; show once the event loop has it laid out.
        showScheduled_ = true;
        QMetaObject::invokeMethod(this, &HostWindow::showFirstFrame, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void HostWindow::showFirstFrame()
{
    showNormal();
    Q_EMIT firstFrameShown();
}

} // namespace cuewise
