#pragma once

#include <QWidget>

namespace cuewise {

// The root screen: the timer screen for the whole run of the application.
class Root : public QWidget
{
    Q_OBJECT
public:
    explicit Root(QWidget *parent = nullptr);
};

} // namespace cuewise
