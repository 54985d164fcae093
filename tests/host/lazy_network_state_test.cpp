// The host's network state comes from the network module when first asked for, and a missing
// module reads as a connection of unknown kind, never as offline.
#include "lazy_network_state.h"

#include <gtest/gtest.h>

namespace cuewise {
namespace {

TEST(LazyNetworkState, AnswersFromTheModuleAndSurvivesItsAbsence)
{
    LazyNetworkState state(networkModulePath(QStringLiteral(CUEWISE_APP_LIBRARY_FILE)));
    EXPECT_FALSE(state.connectionKinds().empty());
    const int handle = state.subscribe([](const std::vector<ConnectionKind> &) {});
    EXPECT_GT(handle, 0);
    state.unsubscribe(handle);

    LazyNetworkState missing(QStringLiteral("/nonexistent/netio.so"));
    EXPECT_EQ(missing.connectionKinds(), std::vector<ConnectionKind>{ConnectionKind::other});
}

} // namespace
} // namespace cuewise
