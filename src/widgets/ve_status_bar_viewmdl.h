#pragma once

#include "base/base_view_mdl.h"
#include "widgets/ve_status.h"

#include <memory>
#include <optional>
#include <string>

namespace cuewise {

class VeStatusBarHelper;

// The view-model behind one shown status bar; a new one per band.
class VeStatusBarViewmdl : public BaseViewMdl,
                           public std::enable_shared_from_this<VeStatusBarViewmdl>
{
public:
    // Looks the shared helper up in the registry.
    VeStatusBarViewmdl();
    explicit VeStatusBarViewmdl(std::shared_ptr<VeStatusBarHelper> helper);

    std::optional<std::string> message;
    std::optional<VeStatus> status;
    std::shared_ptr<VeStatusBarHelper> statusBarHelper;

    // Takes the band's first message and state and attaches to the helper, which may replace
    // them at once with a message pushed earlier.
    void init(std::optional<std::string> message, VeStatus status);
    // A present message replaces the shown one; the state becomes `status` either way.
    void changeStatus(const std::optional<std::string> &message,
                      VeStatus status = VeStatus::NORMAL);
};

// Process-wide: the room protocol pushes messages here; the most recent band shows them.
class VeStatusBarHelper
{
public:
    std::optional<VeStatus> status;
    std::optional<std::string> message;
    std::weak_ptr<VeStatusBarViewmdl> viewmdl;

    // Pushes are NORMAL, but for a lost connection, which is shown as ABNOMAL: a band must not
    // stay green while nothing reaches the device.
    void changeStatus(const std::optional<std::string> &message,
                      VeStatus status = VeStatus::NORMAL);
    void setModel(const std::shared_ptr<VeStatusBarViewmdl> &model);
};

} // namespace cuewise
