#pragma once

#include "base/notices.h"

#include <string>
#include <vector>

namespace cuewise::test {

// Records the application's notices while it lives, in place of the screen's toasts.
class NoticeRecorder
{
public:
    NoticeRecorder()
    {
        setNoticeSink([this](const Notice &notice) { notices.push_back(notice); });
    }
    ~NoticeRecorder() { setNoticeSink({}); }
    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    std::vector<Notice> notices;

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Notice &notice : notices)
            out.push_back(notice.text);
        return out;
    }
    void clear() { notices.clear(); }
};

} // namespace cuewise::test
