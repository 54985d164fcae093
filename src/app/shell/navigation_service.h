#pragma once

#include "base/base_view_mdl.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace cuewise {

// Lets code without a screen reach the navigator (the stack of pages in the main window, a
// QStackedWidget the ui puts here).
class NavigatorKey
{
public:
    QPointer<QObject> currentState;
};

class NavigationService
{
public:
    NavigationService()
        : navigatorKey(std::make_shared<NavigatorKey>())
    {}
    std::shared_ptr<NavigatorKey> navigatorKey;
};

class RootViewMdl : public BaseViewMdl
{
public:
    RootViewMdl();
    std::shared_ptr<NavigationService> navigationService;
};

// The root layout's view-model has no state of its own.
class RootLayoutViewMdl : public BaseViewMdl
{
};

} // namespace cuewise
