/*
 * Exercises the static toast helper: setHost picks the window toasts are parented to and timing()
 * the shared durations, both reset at the end so later tests get the defaults.
 */
#include "widgets/show_toast.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace cuewise;
using namespace std::chrono_literals;

TEST(ShowToast, ToastsOverlapInTheCentreTakeNoClicksAndFadeAway)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    ShowToast::setHost(&window);
    ShowToast::timing() = {10ms, 300ms};

    // A QPointer turns null once its toast is deleted, which is how the test sees each one go.
    QPointer<QWidget> first = ShowToast::showContent(ShowToast::getToast());
    QPointer<QWidget> second = ShowToast::showToast("network error");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->findChild<QLabel *>("toastMessage")->text(), "Network disconnection");
    EXPECT_EQ(second->findChild<QLabel *>("toastMessage")->text(), "network error");
    for (QWidget *t : {first.data(), second.data()}) {
        EXPECT_EQ(t->parentWidget(), &window);
        EXPECT_TRUE(t->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_LE(std::abs(t->geometry().center().x() - window.rect().center().x()), 1);
        EXPECT_LE(std::abs(t->geometry().center().y() - window.rect().center().y()), 1);
    }
    // Both are up at once: the second does not dismiss the first.
    auto opacity = [](QWidget *t) {
        return static_cast<QGraphicsOpacityEffect *>(t->graphicsEffect())->opacity();
    };
    // Waits for the first toast to reach full opacity while the second is still up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && opacity(first) == 1.0; }));
    EXPECT_TRUE(second);

    window.resize(800, 600);
    // One event loop turn lets the toast follow the resize; it may already be gone, hence the
    // check.
    QTest::qWait(1);
    if (first) {
        EXPECT_LE(std::abs(first->geometry().center().x() - 400), 1);
    }

    EXPECT_TRUE(QTest::qWaitFor([&] { return !first && !second; }));
    ShowToast::setHost(nullptr);
    ShowToast::timing() = {};
}
