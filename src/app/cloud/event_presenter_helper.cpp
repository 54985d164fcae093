/*
 * Downloads the event presenter. The address is checked and connectivity confirmed, then the
 * shared HTTP client fetches the envelope and each record is read through
 * EventPresenter::fromJson. The single record is copied into the registered presenter before a
 * copy is returned. getEventShortCode reads that registered presenter, so it works only after a
 * successful download.
 */
#include "app/cloud/event_presenter_helper.h"

#include "base/service_registry.h"
#include "net/connectivity_helper.h"
#include "net/network_client.h"

#include <stdexcept>

namespace cuewise {

QCoro::Task<void> EventPresenterHelper::_validate(std::string url)
{
    if (url.empty())
        throw std::runtime_error("empty url");
    if (!co_await ConnectivityHelper::hasConnectivity())
        throw std::runtime_error("no network");
}

void EventPresenterHelper::_setEventPresenter(EventPresenter &registered,
                                              const ApiResponse<EventPresenter> &response)
{
    if (response.data.empty())
        throw std::runtime_error("failed to download event presenter");
    // The registered object is updated in place, so every holder of its shared pointer sees the
    // new values.
    registered.fromJson(response.data.front().toJson());
}

QCoro::Task<EventPresenter> EventPresenterHelper::fetchOneEventPresenterFromApi(std::string url)
{
    co_await _validate(url);
    const std::shared_ptr<NetworkClient> client = locator().get<NetworkClient>();
    const NetResponse response = co_await client->request(url);
    const ApiResponse<EventPresenter> envelope =
        response.getApiresponse<EventPresenter>([](const nlohmann::ordered_json &json) {
            EventPresenter presenter;
            presenter.fromJson(json);
            return presenter;
        });
    // "total" decides; a total of 1 over an empty "data" fails too rather than reading nothing.
    if (envelope.total != 1 || envelope.data.empty())
        throw std::runtime_error("failed to download event presenter");
    _setEventPresenter(*locator().get<EventPresenter>(), envelope);
    EventPresenter first = envelope.data.front();
    co_return first;
}

std::string EventPresenterHelper::getEventShortCode()
{
    const std::shared_ptr<EventPresenter> presenter = locator().get<EventPresenter>();
    // Checked in this order: a presenter without an id fails even when it has a code.
    if (!presenter->id)
        throw std::runtime_error("Event Presenter Invalid");
    if (!presenter->eventShortCode)
        throw std::runtime_error("Invalid Event Short Code In Event Presenter");
    return *presenter->eventShortCode;
}

} // namespace cuewise
