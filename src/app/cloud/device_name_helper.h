#pragma once

#include "app/cloud/session.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

class AppConfigService;

// Turns the event's sessions into device names: {"key": room, "value": room} for each distinct
// room, sorted, the option format of the device form.
class DeviceNameHelper
{
public:
    // The registered configuration service.
    static std::shared_ptr<AppConfigService> appConfigService();
    // A session with no remarks and no venue, filled from `json`.
    static Session instanceBuilder(const nlohmann::ordered_json &json);

    // Downloads the presenter, stores its tenant code as "tenantCode", then downloads the
    // sessions and reduces them to device names (a JSON array). Nothing when the presenter has
    // no sessions address.
    static QCoro::Task<std::optional<nlohmann::ordered_json>>
    findAllDeviceNameFromCloud(std::string presenterUrl);
    // Every session of the event at `sessionUrl`, in order; "No Session" when the answer has no
    // body.
    static QCoro::Task<std::vector<Session>> _fetchSessionsFromCloud(std::string sessionUrl);
    // One device name per venue, in the same order.
    static nlohmann::ordered_json _getAllSessionRoomName(const std::vector<SessionVenue> &venues);
};

} // namespace cuewise
