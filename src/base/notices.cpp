/*
 * Holds one process-wide notice sink and passes each notice to it; when no sink is set, it logs
 * the notice instead.
 */
#include "base/notices.h"

#include "base/log.h"

namespace cuewise {

namespace {
NoticeSink &sinkSlot()
{
    static NoticeSink sink;
    return sink;
}
} // namespace

void setNoticeSink(NoticeSink sink)
{
    sinkSlot() = std::move(sink);
}

void showNotice(const Notice &notice)
{
    if (const NoticeSink &sink = sinkSlot())
        sink(notice);
    else
        log("notice not shown (no screen): " +
            (notice.kind == NoticeKind::networkLost ? std::string("network lost") : notice.text));
}

} // namespace cuewise
