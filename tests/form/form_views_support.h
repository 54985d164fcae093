#pragma once

#include "form/model/ve_form.h"
#include "form/views/ve_form_view.h"
#include "form_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace cuewise::test {

// A form with its views in a shown window, as the set-up dialog shows it.
struct ShownForm
{
    explicit ShownForm(const std::string &description)
    {
        form.create(j(description));
        show();
    }

    void show()
    {
        view = std::make_unique<VeFormView>(form);
        view->resize(520, 900);
        view->show();
        view->activateWindow();
        (void)QTest::qWaitForWindowExposed(view.get());
    }
    // The window closed: every view ends, the nodes stay.
    void close() { view.reset(); }

    template<typename T = QWidget>
    T *find(const QString &objectName) const
    {
        return view->findChild<T *>(objectName);
    }
    // The node view of the node with this name.
    VeFormNodeState *node(const QString &name) const
    {
        return view->findChild<VeFormNodeState *>(name);
    }
    VeFormNodePtr root() const { return form.nodes.front(); }

    VeForm form;
    std::unique_ptr<VeFormView> view;
};

// The first widget under `root` with this accessible name.
template<typename T = QWidget>
T *byAccessibleName(QObject *root, const QString &name)
{
    for (T *w : root->findChildren<T *>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}

inline void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// What the focused widget receives: keyboard alone.
inline void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k, mods);
}

inline void type(const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
}

} // namespace cuewise::test
