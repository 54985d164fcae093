#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace cuewise::win32 {

// Keeps the main window's title bar dark or light with the user's choice: applies it once the
// native window exists, and again on every colourisation or theme change message.
class TitleBarFilter final : public QAbstractNativeEventFilter
{
public:
    explicit TitleBarFilter(QWidget *window);
    ~TitleBarFilter() override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QWidget *window_;
};

} // namespace cuewise::win32
