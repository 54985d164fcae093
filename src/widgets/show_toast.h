#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>

namespace cuewise {

// Short messages shown over the current screen for a moment. Toasts shown together lie on top
// of one another in the centre of the host; they never take clicks.
class ShowToast
{
public:
    struct Timing
    {
        std::chrono::milliseconds fade{250};
        std::chrono::milliseconds shown{2300};
    };

    // The widget toasts are shown over; falls back to the active window.
    static void setHost(QWidget *host);
    static QWidget *host();
    // Tests shorten the phases.
    static Timing &timing();

    // The content for a lost network: a grey rectangle with "Network disconnection".
    static QWidget *getToast(QWidget *parent = nullptr);
    // Shows a toast with the message at once; returns its overlay (gone when it has faded out).
    static QWidget *showToast(const QString &message);
    // Shows any content as a toast.
    static QWidget *showContent(QWidget *content);
};

} // namespace cuewise
