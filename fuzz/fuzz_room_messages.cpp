// Feeds arbitrary JSON to every room message decoder. Refusal (SocketMessageError) is a value;
// any other exception, a crash or a sanitizer report is a finding. What decodes must encode, and
// the encoding must decode again to the same encoding.
#include "app/room/socket_messages.h"
#include "app/timer/update_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

template<class F>
void refusalOnly(F &&f)
{
    try {
        f();
    } catch (const SocketMessageError &) {
    }
}

void decodeAll(const Json &json)
{
    refusalOnly([&] {
        SocketNotificationPayload p = SocketNotificationPayload::fromJson(json);
        const Json once = p.toJson("ns", "dev");
        SocketNotificationPayload again = SocketNotificationPayload::fromJson(once);
        if (again.toJson("ns", "other") != once)
            std::abort();
    });
    refusalOnly([&] {
        const Json once = UpdateData::fromJson(json).toJson();
        if (UpdateData::fromJson(once).toJson() != once)
            std::abort();
    });
    refusalOnly([&] {
        const SocketApiResponse r = SocketApiResponse::fromJson(json);
        (void)r.toString();
        if (r.err && SocketApiError::fromJson(r.err->toJson()).toJson() != r.err->toJson())
            std::abort();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        return 0;
    decodeAll(json);
    // Messages nest: an envelope's payload is a timer state, whose payload is a reply route.
    if (json.is_object())
        for (const auto &[key, value] : json.items())
            decodeAll(value);
    return 0;
}
