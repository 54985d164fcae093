#include "app/ui/root.h"

#include "app/ui/event_timer.h"

#include <QVBoxLayout>

namespace cuewise {

Root::Root(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("root");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EventTimer(this));
}

} // namespace cuewise
