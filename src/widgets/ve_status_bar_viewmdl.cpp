/*
 * Links each band's view-model to one shared helper. init registers the model with the helper
 * through a weak pointer, and each helper push is stored and forwarded to the most recently
 * registered model unless it is disposed. A model registered after a push gets that stored message
 * and state at once.
 */
#include "widgets/ve_status_bar_viewmdl.h"

#include "base/service_registry.h"

namespace cuewise {

VeStatusBarViewmdl::VeStatusBarViewmdl()
    : VeStatusBarViewmdl(locator().get<VeStatusBarHelper>())
{}

VeStatusBarViewmdl::VeStatusBarViewmdl(std::shared_ptr<VeStatusBarHelper> helper)
    : statusBarHelper(std::move(helper))
{}

void VeStatusBarViewmdl::init(std::optional<std::string> msg, VeStatus st)
{
    message = std::move(msg);
    status = st;
    if (statusBarHelper)
        statusBarHelper->setModel(shared_from_this());
    notifyListeners();
}

void VeStatusBarViewmdl::changeStatus(const std::optional<std::string> &msg, VeStatus st)
{
    // An absent message keeps the text already shown; only the state changes.
    if (msg)
        message = msg;
    status = st;
    notifyListeners();
}

void VeStatusBarHelper::changeStatus(const std::optional<std::string> &msg, VeStatus st)
{
    message = msg;
    status = st;
    if (auto model = viewmdl.lock(); model && !model->isDisposed())
        model->changeStatus(msg, st);
}

void VeStatusBarHelper::setModel(const std::shared_ptr<VeStatusBarViewmdl> &model)
{
    viewmdl = model;
    if (status && model)
        model->changeStatus(message, *status);
}

} // namespace cuewise
