/*
 * The home layout: a margin-free column holding only the timer screen, with bind() called after
 * that child is added.
 */
#include "app/ui/root_layout.h"

#include "app/ui/event_timer.h"

#include <QVBoxLayout>

namespace cuewise {

RootLayout::RootLayout(QWidget *parent)
    : BaseView<RootLayoutViewMdl>([](auto &, auto &) {}, [](RootLayoutViewMdl &) {}, parent)
{
    setObjectName("rootLayout");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EventTimer(this));
    bind();
}

} // namespace cuewise
