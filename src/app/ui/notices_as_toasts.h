#pragma once

namespace cuewise {

// Shows the application's notices as toasts over the current screen.
void showNoticesAsToasts();

} // namespace cuewise
