// Feeds arbitrary text to the Socket.IO frame decoder as if it came off the WebSocket. Refusal is
// a value; a crash, a hang or a sanitizer report is a finding. What decodes must encode again and
// decode to the same packet.
#include "socketio/packet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace cuewise::sio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto frame = decodeFrame(text);
    (void)decodeOpen(text);
    if (const auto *f = std::get_if<Frame>(&frame); f && f->packet) {
        const std::string again = encodePacket(*f->packet);
        const auto redecoded = decodePacket(again);
        const auto *p = std::get_if<Packet>(&redecoded);
        if (!p || p->type != f->packet->type || p->nsp != f->packet->nsp || p->id != f->packet->id)
            std::abort();
        (void)p->data.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return 0;
}
