#pragma once

namespace cuewise {

// The screen a view-model is shown on, as far as the model needs it: sizes that follow the
// window. The ui gives one per screen; tests give a fixed one.
class ScreenContext
{
public:
    virtual ~ScreenContext() = default;
    // Height of the window's content area in logical pixels; follows every resize.
    virtual double screenHeight() const = 0;
};

} // namespace cuewise
