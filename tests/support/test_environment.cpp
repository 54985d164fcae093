// Linked into every test binary: what ctest sets for a test, the binary sets for itself when it
// is absent, so a test started by hand runs as it does under ctest.
#include <cstdlib>

namespace {

struct TestEnvironment
{
    TestEnvironment()
    {
        // Before main, so before the Qt application reads the platform name.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("CUEWISE_DOCUMENTS_DIR", CUEWISE_TEST_DOCUMENTS_DIR, 0);
        setenv("CUEWISE_SOURCE_DIR", CUEWISE_TEST_SOURCE_DIR, 0);
        setenv("CUEWISE_BINARY_DIR", CUEWISE_TEST_BINARY_DIR, 0);
    }
} environment;

} // namespace
