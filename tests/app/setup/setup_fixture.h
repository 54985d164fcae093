#pragma once

#include "app/setup/ve_config_viewmdl.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "presets_fixture.h"
#include "support/fake_network_state.h"

#include <QApplication>
#include <QTest>

namespace cuewise::test {

// The timer screen in a window of the console's size, with the wizard's view-model registered
// and a network that is up. Widgets are found by objectName and clicked as a user clicks them.
class SetupFixture : public PresetsFixture
{
protected:
    std::unique_ptr<Root> root;
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();

    void SetUp() override
    {
        PresetsFixture::SetUp();
        Platform::setNetworkState(network);
        locator().registerFactory<VeConfigViewMdl>([] {
            auto vm = std::make_shared<VeConfigViewMdl>();
            vm->connectTimeout = std::chrono::milliseconds(3000);
            return vm;
        });
    }

    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != root.get() && w->isVisible())
                w->close();
        root.reset();
        settle();
        Platform::setNetworkState(nullptr);
        PresetsFixture::TearDown();
    }

    void open(QSize size = {500, 300})
    {
        root = std::make_unique<Root>();
        root->resize(size);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // init runs on the next turn of the event loop.
        ASSERT_TRUE(waitUntil([this] { return vm().currentColor.has_value(); }));
        settle();
    }

    EventTimerViewMdl &vm()
    {
        return static_cast<EventTimer *>(root->findChild<QWidget *>("eventTimer"))->model();
    }

    template<class T = QWidget>
    T *find(const QString &name)
    {
        settle();
        return root->findChild<T *>(name);
    }

    bool shown(const QString &name)
    {
        QWidget *w = find(name);
        return w && w->isVisible();
    }

    void click(const QString &name)
    {
        QWidget *w = find(name);
        ASSERT_TRUE(w && w->isVisible()) << name.toStdString() << " is not shown";
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    // A top-level window of the application other than the main one, by objectName.
    template<class T = QWidget>
    static T *topLevel(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return dynamic_cast<T *>(w);
        return nullptr;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace cuewise::test
