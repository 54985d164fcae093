#pragma once

namespace cuewise {

// The layout a device shows; it also picks the window size.
enum class TimerView { consoleView, dispalyView, speakerView };

} // namespace cuewise
