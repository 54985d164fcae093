#pragma once

#include <functional>
#include <string>

namespace cuewise {

// What the application tells the user in passing: a failed download, a lost network. The model
// reports, the screen decides how to show it (the application shows toasts); tests record them.
enum class NoticeKind { message, networkLost };

struct Notice
{
    NoticeKind kind = NoticeKind::message;
    std::string text; // empty for networkLost, whose look is the screen's own
};

using NoticeSink = std::function<void(const Notice &notice)>;

// Replaces the process's sink; an empty one drops notices (a headless device has no screen).
void setNoticeSink(NoticeSink sink);
void showNotice(const Notice &notice);
inline void showNotice(std::string text)
{
    showNotice(Notice{NoticeKind::message, std::move(text)});
}

} // namespace cuewise
