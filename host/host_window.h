#pragma once

#include <QWidget>

namespace cuewise {

// The main window: title "cuewise", 1280 x 720 logical pixels at (10, 10), created hidden. It
// shows itself once the application has put its first screen into it, so the user never sees an
// empty frame.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    HostWindow();

Q_SIGNALS:
    void firstFrameShown();

protected:
    bool event(QEvent *event) override;

private:
    void showFirstFrame();
    bool showScheduled_ = false;
};

} // namespace cuewise
