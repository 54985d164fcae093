#pragma once

#include <memory>

namespace cuewise {

class AppConfigService;
class PresetDuration;
class PresetDurationQuery;
class SocketHelper;
class VeStatusBarHelper;
class SavedMessage;
class SavedMessageQuery;
template<class T, class Q>
class RepoService;

using PresetRepoService = RepoService<PresetDuration, PresetDurationQuery>;
using SavedMessageRepoService = RepoService<SavedMessage, SavedMessageQuery>;

// What a timer view-model works with. Each may be absent: the clock runs without storage, a
// device never set up has no socket. One device's services are made by its recipe (start-up, the
// headless device, tests); several devices in one process each have their own.
struct TimerServices
{
    std::shared_ptr<PresetRepoService> presetRepo;
    std::shared_ptr<AppConfigService> appConfigService;
    std::shared_ptr<VeStatusBarHelper> statusBarHelper;
    std::shared_ptr<SocketHelper> socketHelper;
    // The operator's saved speaker messages (a console's message panel).
    std::shared_ptr<SavedMessageRepoService> savedMessageRepo;

    // The services registered in the process's registry, those that are.
    static TimerServices registered();
};

} // namespace cuewise
