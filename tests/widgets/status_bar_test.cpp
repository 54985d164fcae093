/*
 * Tests the status band against one shared status helper: the fixture registers that helper as a
 * singleton and a view-model factory, so every VeStatusBar built afterwards reads and follows what
 * is pushed through the helper.
 */
#include "base/service_registry.h"
#include "widgets/ve_status_bar.h"

#include <gtest/gtest.h>

using namespace cuewise;

namespace {

class StatusBarTest : public ::testing::Test
{
protected:
    std::shared_ptr<VeStatusBarHelper> helper = std::make_shared<VeStatusBarHelper>();

    void SetUp() override
    {
        locator().reset();
        locator().registerSingleton<VeStatusBarHelper>(helper);
        locator().registerFactory<VeStatusBarViewmdl>(
            [] { return std::make_shared<VeStatusBarViewmdl>(); });
    }
    void TearDown() override { locator().reset(); }
};

const QColor kGreen = veStatusColor(VeStatus::NORMAL);
const QColor kRed = veStatusColor(VeStatus::ABNOMAL);

} // namespace

TEST_F(StatusBarTest, BandShowsItsFirstMessageUnlessOneWasPushedBefore)
{
    struct Case
    {
        std::optional<std::string> pushed;
        QString text;
        QColor colour;
    };
    const Case cases[] = {{std::nullopt, "Disconnected", kRed},
                          {std::string("Joined room A"), "Joined room A", kGreen}};
    for (const auto &c : cases) {
        // Each case gets a fresh helper and registry, so a message pushed in the previous case
        // cannot show in this band.
        helper = std::make_shared<VeStatusBarHelper>();
        SetUp();
        if (c.pushed)
            helper->changeStatus(c.pushed);
        // Built after any push: the first case has none and keeps its own text in red, the second
        // shows the pushed text in green.
        VeStatusBar bar("Disconnected", VeStatus::ABNOMAL, 20);
        EXPECT_EQ(bar.text(), c.text);
        EXPECT_EQ(bar.bandColor(), c.colour);
    }
}

TEST_F(StatusBarTest, PushedMessagesReachTheNewestBandInGreen)
{
    auto first = std::make_unique<VeStatusBar>("Disconnected", VeStatus::ABNOMAL, 20);
    helper->changeStatus(std::string("Consoles 1, displays 2"));
    EXPECT_EQ(first->text(), "Consoles 1, displays 2");
    EXPECT_EQ(first->bandColor(), kGreen);

    // No message: the text stays, the band turns green.
    first->model().status = VeStatus::ABNOMAL;
    // With the status set back to ABNOMAL, a push with no message keeps the text yet turns the
    // band green.
    first->model().changeStatus(std::nullopt);
    EXPECT_EQ(first->text(), "Consoles 1, displays 2");
    EXPECT_EQ(first->bandColor(), kGreen);

    // A band made anew takes over; the old one is gone and must not be reached.
    first.reset();
    // The helper still takes a push while no band is alive, and the next band built picks it up.
    helper->changeStatus(std::string("while no band is shown"));
    VeStatusBar second("Disconnected", VeStatus::ABNOMAL, 20);
    EXPECT_EQ(second.text(), "while no band is shown");
    EXPECT_EQ(second.bandColor(), kGreen);
}

TEST_F(StatusBarTest, StateColours)
{
    EXPECT_EQ(veStatusColor(VeStatus::PENDING), QColor(0xFF, 0xEB, 0x3B));
    EXPECT_NE(kGreen, kRed);
    // With no first message and none pushed, the text stays empty.
    VeStatusBar bar(std::nullopt, VeStatus::PENDING, 20);
    EXPECT_EQ(bar.text(), "");
    EXPECT_EQ(bar.bandColor(), veStatusColor(VeStatus::PENDING));
}
