#pragma once

#include "app/cloud/event_presenter.h"
#include "net/api_response.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace cuewise {

// Downloads the event's presenter through the shared HTTP client and keeps the registered one
// up to date. Failures are std::runtime_error carrying the message texts below, or the HTTP
// client's and the envelope reader's own.
class EventPresenterHelper
{
public:
    // The one presenter of the envelope at `url`; also copied into the registered presenter.
    // "failed to download event presenter" unless the envelope's "total" is exactly 1.
    static QCoro::Task<EventPresenter> fetchOneEventPresenterFromApi(std::string url);
    // Copies the first record of `response` into `registered`.
    static void _setEventPresenter(EventPresenter &registered,
                                   const ApiResponse<EventPresenter> &response);
    // "empty url" for an empty address, "no network" when the platform reports none.
    static QCoro::Task<void> _validate(std::string url);
    // The registered presenter's event short code: "Event Presenter Invalid" without an id,
    // "Invalid Event Short Code In Event Presenter" without a code.
    static std::string getEventShortCode();
};

} // namespace cuewise
