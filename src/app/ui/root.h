#pragma once

#include "app/shell/navigation_service.h"
#include "base/base_view.h"

namespace cuewise {

// The root screen: the navigator with the home screen, and the host of toasts, so a toast can be
// shown from anywhere.
class Root : public BaseView<RootViewMdl>
{
public:
    explicit Root(QWidget *parent = nullptr);
    ~Root() override;
};

} // namespace cuewise
