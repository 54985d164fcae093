/*
 * Builds the root screen: a margin-free column holding a stacked navigator whose first page is the
 * home layout. It hands that navigator to the navigation service's key when both exist, and it
 * makes itself the toast host.
 */
#include "app/ui/root.h"

#include "app/ui/root_layout.h"
#include "widgets/show_toast.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace cuewise {

Root::Root(QWidget *parent)
    : BaseView<RootViewMdl>([](auto &, auto &) {}, [](RootViewMdl &) {}, parent)
{
    setObjectName("root");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new QStackedWidget(this);
    navigator->setObjectName("navigator");
    navigator->addWidget(new RootLayout(navigator));
    layout->addWidget(navigator);
    if (auto &vm = model(); vm.navigationService && vm.navigationService->navigatorKey)
        vm.navigationService->navigatorKey->currentState = navigator;
    ShowToast::setHost(this);
    bind();
}

Root::~Root()
{
    // Another root may have taken the host since, so only this root's own registration is cleared.
    if (ShowToast::host() == this)
        ShowToast::setHost(nullptr);
}

} // namespace cuewise
