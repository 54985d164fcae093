#pragma once

#include "app/shell/navigation_service.h"
#include "base/base_view.h"

namespace cuewise {

// The application shell's home screen: the timer screen.
class RootLayout : public BaseView<RootLayoutViewMdl>
{
public:
    explicit RootLayout(QWidget *parent = nullptr);
};

} // namespace cuewise
