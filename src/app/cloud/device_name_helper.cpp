/*
 * Builds the device form's room options from the cloud. It downloads the presenter, refreshes the
 * registered presenter and the stored tenant code from it, then downloads the event's sessions
 * from the presenter's sessions address. The sessions are reduced to distinct sorted rooms, and
 * each room becomes a key/value pair. The sessions query reads the event short code from the
 * registered presenter, so the presenter must be stored before the sessions are requested.
 */
#include "app/cloud/device_name_helper.h"

#include "app/cloud/event_presenter.h"
#include "app/cloud/event_presenter_helper.h"
#include "app/cloud/reduce_unique_session_room.h"
#include "app/config/app_config_service.h"
#include "base/service_registry.h"
#include "net/network_client.h"

#include <stdexcept>

namespace cuewise {

using Json = nlohmann::ordered_json;

std::shared_ptr<AppConfigService> DeviceNameHelper::appConfigService()
{
    // Looked up at each use rather than cached, so a fresh registry (tests) is always honoured.
    return locator().get<AppConfigService>();
}

Session DeviceNameHelper::instanceBuilder(const Json &json)
{
    Session session;
    session.fromJson(json);
    return session;
}

QCoro::Task<std::optional<Json>>
DeviceNameHelper::findAllDeviceNameFromCloud(std::string presenterUrl)
{
    const EventPresenter presenter =
        co_await EventPresenterHelper::fetchOneEventPresenterFromApi(presenterUrl);
    locator().get<EventPresenter>()->fromJson(presenter.toJson());
    // Written even when the presenter has no tenant code, as null, which the configuration reads
    // as absent. It is also written before the sessions address is checked, so a nullopt result
    // still changes it.
    appConfigService()->write(configkey::tenantCode,
                              presenter.tenantCode ? Json(*presenter.tenantCode) : Json());
    if (!presenter.endpoint || !presenter.endpoint->sessionUrl)
        co_return std::nullopt;
    const std::vector<Session> sessions =
        co_await _fetchSessionsFromCloud(*presenter.endpoint->sessionUrl);
    co_return _getAllSessionRoomName(ReduceUniqueSessionRoom::reduceUniqueVenues(sessions));
}

QCoro::Task<std::vector<Session>> DeviceNameHelper::_fetchSessionsFromCloud(std::string sessionUrl)
{
    const SessionQuery query(EventPresenterHelper::getEventShortCode());
    const std::shared_ptr<NetworkClient> client = locator().get<NetworkClient>();
    const NetResponse response = co_await client->request(sessionUrl, query.toUrlParam());
    // A body that is JSON null is refused; any other body goes to the envelope reader.
    if (response.data.is_null())
        throw std::runtime_error("No Session");
    std::vector<Session> sessions = response.getApiresponse<Session>(&instanceBuilder).data;
    co_return sessions;
}

Json DeviceNameHelper::_getAllSessionRoomName(const std::vector<SessionVenue> &venues)
{
    Json names = Json::array();
    for (const SessionVenue &venue : venues) {
        const Json name = venue.name ? Json(*venue.name) : Json();
        names.push_back(Json{{"key", name}, {"value", name}});
    }
    return names;
}

} // namespace cuewise
