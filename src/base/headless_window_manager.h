#pragma once

#include "base/platform.h"

namespace cuewise {

// The window manager of a device without a window (the headless tool, benchmarks): every request
// is accepted and nothing happens.
class HeadlessWindowManager final : public WindowManager
{
public:
    void ensureInitialized() override {}
    void setAlwaysOnTop(bool) override {}
    void setMinimumSize(int, int) override {}
    void setSize(int, int) override {}
    void setPreferredOrientations(bool) override {}
};

} // namespace cuewise
