#pragma once

#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "support/presets_fixture.h"

#include <QApplication>
#include <QTest>

namespace cuewise::test {

// The application's root screen in a window, driven as a user drives it: widgets found by
// objectName, clicked where a user clicks them.
class ScreenFixture : public PresetsFixture
{
protected:
    std::unique_ptr<Root> root;

    void TearDown() override
    {
        // Dialogs a test left open go with it, before the screen they belong to.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != root.get() && w->isVisible())
                w->close();
        root.reset();
        settle();
        PresetsFixture::TearDown();
    }

    void open(QSize size = {500, 300})
    {
        root = std::make_unique<Root>();
        root->resize(size);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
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
        T *w = root->findChild<T *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }

    bool shown(const QString &name)
    {
        settle();
        QWidget *w = root->findChild<QWidget *>(name);
        return w && w->isVisible();
    }

    void click(const QString &name)
    {
        QWidget *w = find(name);
        ASSERT_TRUE(w && w->isVisible()) << name.toStdString() << " is not shown";
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    // The clock as drawn: sign, minutes, colon, seconds.
    QString time()
    {
        QString text = find<ClockGlyph>("timerSign")->text();
        for (const char *d : {"digit600", "digit60", "digit10", "digit1"}) {
            if (QString(d) == "digit10")
                text += ":";
            text += find<ClockGlyph>(d)->text();
        }
        return text;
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

    // The screen draws an announcement on a later turn of the event loop; a layout may take
    // another turn to settle.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace cuewise::test
