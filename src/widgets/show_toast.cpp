/*
 * Builds toasts as overlay children of a host widget. The host is the set one, else the main
 * window, else the active window. Each overlay wraps its content in a dark rounded box and stays
 * centred by watching its host's resizes. A sequential animation group owned by the overlay fades
 * it in, holds it, then fades it out, and the group's end deletes the overlay together with its
 * content. Timing is copied once per toast, so changing it affects only later toasts.
 */
#include "widgets/show_toast.h"

#include "widgets/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

namespace cuewise {

namespace {

// The QPointer clears itself when the set host is destroyed, so host() then falls back to the main
// window.
QPointer<QWidget> &hostRef()
{
    static QPointer<QWidget> host;
    return host;
}

// The rounded dark box around a toast's content; it keeps itself centred in its host.
class ToastOverlay : public QWidget
{
public:
    ToastOverlay(QWidget *host, QWidget *content)
        : QWidget(host)
    {
        setObjectName("toast");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content);
        host->installEventFilter(this);
        recentre();
    }

    void recentre()
    {
        // Resized to its content first, so the position computed next centres the box's current
        // size.
        adjustSize();
        const QWidget *h = parentWidget();
        move((h->width() - width()) / 2, (h->height() - height()) / 2);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            recentre();
        // Returning false lets the host go on handling its own resize.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        // 0.87 of full alpha is int(221.85) = 221 of 255 for the black fill.
        p.fillPath(path, QColor(0, 0, 0, int(0.87 * 255)));
    }
};

QLabel *greyBox(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName("toastMessage");
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(0x9E, 0x9E, 0x9E));
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

} // namespace

void ShowToast::setHost(QWidget *host)
{
    hostRef() = host;
}

QWidget *ShowToast::host()
{
    if (hostRef())
        return hostRef();
    if (QWidget *w = mainWindow())
        return w;
    return QApplication::activeWindow();
}

ShowToast::Timing &ShowToast::timing()
{
    static Timing t;
    return t;
}

QWidget *ShowToast::getToast(QWidget *parent)
{
    return greyBox("Network disconnection", parent);
}

QWidget *ShowToast::showToast(const QString &message)
{
    return showContent(greyBox(message, nullptr));
}

QWidget *ShowToast::showContent(QWidget *content)
{
    QWidget *h = host();
    // With no host, nothing would ever own the content, so it is deleted and null is returned.
    if (!h) {
        delete content;
        return nullptr;
    }
    auto *overlay = new ToastOverlay(h, content);
    auto *effect = new QGraphicsOpacityEffect(overlay);
    // Opacity starts at 0, so the overlay, though shown and raised, stays invisible until the
    // fade-in runs.
    effect->setOpacity(0.0);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    overlay->raise();

    const Timing t = timing();
    auto *group = new QSequentialAnimationGroup(overlay);
    auto *fadeIn = new QPropertyAnimation(effect, "opacity");
    fadeIn->setDuration(int(t.fade.count()));
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setEasingCurve(QEasingCurve::InCubic);
    group->addAnimation(fadeIn);
    // The toast stays its full time counted from the moment it appears.
    group->addPause(int(std::max<long long>(0, (t.shown - t.fade).count())));
    auto *fadeOut = new QPropertyAnimation(effect, "opacity");
    fadeOut->setDuration(int(t.fade.count()));
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    group->addAnimation(fadeOut);
    // The group, the effect and the content are all children of the overlay, so this one deletion
    // frees the whole toast.
    QObject::connect(group, &QAbstractAnimation::finished, overlay, &QObject::deleteLater);
    group->start();
    return overlay;
}

} // namespace cuewise
