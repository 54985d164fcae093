/*
 * Sends every application notice to a toast: a lost network shows the prepared toast content, any
 * other notice shows its own text.
 */
#include "app/ui/notices_as_toasts.h"

#include "base/notices.h"
#include "widgets/show_toast.h"

namespace cuewise {

void showNoticesAsToasts()
{
    setNoticeSink([](const Notice &notice) {
        if (notice.kind == NoticeKind::networkLost)
            ShowToast::showContent(ShowToast::getToast());
        else
            ShowToast::showToast(QString::fromStdString(notice.text));
    });
}

} // namespace cuewise
