// Node views driven as a user drives them: titles, messages, text and password fields, date
// pickers, box decorators, a view closed and opened again, keyboard order and accessible names.
#include "base/log.h"
#include "form/views/time_range.h"
#include "form/views/ve_form_date_picker_state.h"
#include "form/views/ve_form_input_state.h"
#include "form/views/ve_form_item_select_state.h"
#include "form_views_support.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::test;

namespace {

// Builds an InputSingle description as JSON text; extra is spliced in after the name, with a
// leading comma only when non-empty, so item("text","x","") gives
// {"nodeType":"InputSingle","inputType":"text","name":"x"}.
std::string item(const std::string &inputType, const std::string &name, const std::string &extra)
{
    return R"({"nodeType":"InputSingle","inputType":")" + inputType + R"(","name":")" + name +
           "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

std::string section(const std::string &children)
{
    // Wraps the children in a Section named "f", which is why results read {"f":{...}}.
    return R"({"nodeType":"Section","name":"f","children":[)" + children + "]}";
}

QLabel *titleOf(VeFormNodeState *view)
{
    // Direct children only, so a title label inside a nested node view is never taken for this
    // view's own.
    return view->findChild<QLabel *>("title", Qt::FindDirectChildrenOnly);
}

QLabel *errorOf(VeFormNodeState *view)
{
    return view->findChild<QLabel *>("error", Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(FormViews, TitlesCarryTheRequiredMarkAndEmptyLabelsShowNone)
{
    struct Case
    {
        std::string extra;
        QString title; // "" = no title shown
    };
    // A Required rule, or a MinMax with lower bound 1, adds " *"; a label such as "deviceName" is
    // shown as "Device Name"; an empty label hides the title even when required.
    const Case cases[] = {
        {R"("label":"deviceName","rules":[{"ruleType":"Required"}])", "Device Name *"},
        {R"("label":"role","rules":[{"ruleType":"MinMax","value":[1]}])", "Role *"},
        {R"("label":"role")", "Role"},
        {R"("label":"","rules":[{"ruleType":"Required"}])", ""},
        // A password rule alone does not make the field required.
        {R"("label":"pin","rules":[{"ruleType":"Password","value":[{"type":"1","value":[1]}]}])",
         "Pin"},
    };
    for (const auto &c : cases) {
        // Each case builds and shows its own form, which is destroyed at the end of the iteration
        // with its window.
        ShownForm f(item("text", "x", c.extra));
        auto *view = f.node("x");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(titleOf(view)->text(), c.title) << c.extra;
        // The title is visible exactly when it has text.
        EXPECT_EQ(titleOf(view)->isVisible(), !c.title.isEmpty()) << c.extra;
        // The field is announced by its title (or its name without one).
        EXPECT_FALSE(f.find<QLineEdit>("input")->accessibleName().isEmpty());
    }
}

TEST(FormViews, TypingValidatesAtOnceAndShowsTheEarliestFailingRuleInRed)
{
    // The default "Ada" passes both rules: non-empty and 3 characters, within 3 to 8.
    ShownForm f(section(item("text", "name", R"("label":"name","defaultValue":"Ada","rules":[
        {"ruleType":"Required","message":{"err":"Please enter a name"}},
        {"ruleType":"MinMax","value":[3,8],"message":{"err":"3 to 8 characters"}}])")));
    auto *edit = f.find<QLineEdit>("input");
    auto *view = f.node("name");
    EXPECT_EQ(edit->text(), "Ada"); // the default value
    EXPECT_FALSE(errorOf(view)->isVisible());

    // Emptying the field fails both rules; the earliest in the description is shown.
    edit->setFocus();
    edit->selectAll();
    // Backspace over the selection empties the field, and the rules run on this keystroke with no
    // submit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Both rules fail on empty text; Required is listed first, so its message wins.
    EXPECT_EQ(errorOf(view)->text(), "Please enter a name");
    EXPECT_TRUE(errorOf(view)->isVisible());
    // The message is red, 15 pixels high, and copied into the field's accessible description so
    // assistive tools report it.
    EXPECT_EQ(errorOf(view)->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(errorOf(view)->font().pixelSize(), 15);
    EXPECT_EQ(edit->accessibleDescription(), "Please enter a name");

    // "Al" has 2 characters, so Required passes but MinMax 3 to 8 fails; adding "an" gives "Alan",
    // 4 characters, and every rule passes.
    QTest::keyClicks(edit, "Al");
    EXPECT_EQ(errorOf(view)->text(), "3 to 8 characters");
    QTest::keyClicks(edit, "an");
    EXPECT_FALSE(errorOf(view)->isVisible());
    EXPECT_EQ(f.form.getResult(), j(R"({"f":{"name":"Alan"}})"));
}

TEST(FormViews, EditingAnItemWithoutRulesShowsNothingAndDoesNotReportToItsContainer)
{
    // The section carries an Equal rule over its children's values; "a" has no rules and "b" has
    // MinMax 0 to 5.
    ShownForm f(R"({"nodeType":"Section","name":"f","rules":[{"ruleType":"Equal"}],"children":[)" +
                item("text", "a", "") + "," +
                item("text", "b", R"("rules":[{"ruleType":"MinMax","value":[0,5]}])") + "]}");
    auto *container = f.node("f");
    QTest::keyClicks(f.node("a")->findChild<QLineEdit *>("input"), "x");
    // No rules: no message, and the container did not run its "Equal" over the values.
    EXPECT_FALSE(errorOf(f.node("a"))->isVisible());
    EXPECT_FALSE(errorOf(container)->isVisible());
    // An item with rules reports a valid change: the container compares "x" with "y".
    QTest::keyClicks(f.node("b")->findChild<QLineEdit *>("input"), "y");
    // Typing "y" in "b" makes the container compare "x" with "y"; the Equal rule has no message of
    // its own and this text is shown.
    EXPECT_EQ(errorOf(container)->text(), "This Field is Required");
    // Values of items without rules are still gathered afresh.
    QTest::keyClicks(f.node("a")->findChild<QLineEdit *>("input"), "");
    // Typing an empty string sends no key, so the field is cleared directly; validate() then
    // fails, showing it reads a's current value rather than one last reported.
    f.node("a")->findChild<QLineEdit *>("input")->clear();
    EXPECT_FALSE(f.form.validate());
}

TEST(FormViews, PasswordFieldHidesWithBulletsAndOffersToggleAndClear)
{
    ShownForm f(section(item("password", "code", R"("rules":[{"ruleType":"Required"}])") + "," +
                        item("text", "plain", "")));
    auto *view = f.node("code");
    auto *field = view->findChild<VeFormTextField *>();
    auto *toggle = view->findChild<QToolButton *>("obscureToggle");
    auto *clear = view->findChild<QToolButton *>("clear");
    ASSERT_NE(toggle, nullptr);
    // Empty: the toggle only.
    EXPECT_EQ(field->shownSuffixButtons(), QList<QAbstractButton *>{toggle});
    EXPECT_EQ(toggle->accessibleName(), "Show password");

    QTest::keyClicks(field->edit(), "s3cr");
    // Password echo masks each typed character, so four characters show as four masking
    // characters.
    EXPECT_EQ(field->edit()->displayText(), QString(4, QChar(0x2022)));
    // With text: the toggle, then the clear button.
    EXPECT_EQ(field->shownSuffixButtons(), (QList<QAbstractButton *>{toggle, clear}));

    // The first click reveals the text and renames the toggle; the second restores password echo.
    click(toggle);
    EXPECT_EQ(field->edit()->displayText(), "s3cr");
    EXPECT_EQ(toggle->accessibleName(), "Hide password");
    click(toggle);
    EXPECT_EQ(field->edit()->echoMode(), QLineEdit::Password);

    // Clearing the text also runs the rules, so Required fails and the clear button disappears
    // again.
    click(clear);
    EXPECT_EQ(field->edit()->text(), "");
    EXPECT_EQ(errorOf(view)->text(), "This Field is Required"); // the clear ran the rules
    EXPECT_EQ(field->shownSuffixButtons(), QList<QAbstractButton *>{toggle});

    // A plain text field shows neither button.
    auto *plain = f.node("plain")->findChild<VeFormTextField *>();
    QTest::keyClicks(plain->edit(), "abc");
    // A plain text field shows no suffix button even with text in it.
    EXPECT_TRUE(plain->shownSuffixButtons().isEmpty());
}

TEST(FormViews, DatePickerKeepsToTheRuleBoundsAndConfirmsWithEnter)
{
    // The MinMax bounds of a dateTime item are epoch milliseconds; only their dates must reach the
    // calendar as its limits.
    const QDateTime min(QDate(2026, 3, 2), QTime(0, 0));
    const QDateTime max(QDate(2026, 3, 20), QTime(0, 0));
    ShownForm f(section(item(
        "dateTime", "day",
        R"("defaultValue":"ignored","rules":[{"ruleType":"MinMax","value":[)" +
            std::to_string(min.toMSecsSinceEpoch()) + "," +
            std::to_string(max.toMSecsSinceEpoch()) +
            R"(]}],"decorators":[{"decoratorType":"DateTimePickerType","value":{"type":"date"}}])")));
    auto *field = f.find<QLineEdit>("dateField");
    // The field starts empty even though the description gives a default value.
    EXPECT_EQ(field->text(), ""); // a date item ignores "defaultValue"
    // Read-only, so a date can only come from the picker.
    EXPECT_TRUE(field->isReadOnly());

    field->setFocus();
    // Space on the focused field opens the picker, found by its object name.
    QTest::keyClick(field, Qt::Key_Space);
    auto *picker = f.node("day")->findChild<VeDatePickerDialog *>("datePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_EQ(picker->calendar()->minimumDate(), min.date());
    EXPECT_EQ(picker->calendar()->maximumDate(), max.date());

    // Escape cancels and changes nothing.
    QTest::keyClick(picker->calendar(), Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(field->text(), "");

    // Opened again by a click; the loop takes whichever dialog is visible, in case the node holds
    // more than one picker.
    click(field);
    picker = nullptr;
    for (auto *d : f.node("day")->findChildren<VeDatePickerDialog *>())
        if (d->isVisible())
            picker = d;
    ASSERT_NE(picker, nullptr);
    picker->calendar()->setSelectedDate(QDate(2026, 3, 5));
    // Return confirms: the field shows the date as year-month-day, and the result is that day at
    // local midnight in milliseconds.
    QTest::keyClick(picker->calendar(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "2026-03-05");
    const QDateTime chosen(QDate(2026, 3, 5), QTime(0, 0));
    EXPECT_EQ(f.form.getResult(),
              j(R"({"f":{"day":)" + std::to_string(chosen.toMSecsSinceEpoch()) + "}}"));
}

TEST(FormViews, DateTimePickerGivesTheLongTextAndAnUnknownTypeOpensNothing)
{
    // "at" opens a date-and-time picker; "never" asks for a type this decorator does not open, so
    // no dialog is created.
    ShownForm f(section(
        item(
            "dateTime", "at",
            R"("decorators":[{"decoratorType":"DateTimePickerType","value":{"type":"dateTime"}}])") +
        "," +
        item("dateTime", "never",
             R"("decorators":[{"decoratorType":"DateTimePickerType","value":{"type":"time"}}])")));
    auto *at = f.node("at")->findChild<QLineEdit *>("dateField");
    click(at);
    auto *picker = f.node("at")->findChild<VeDatePickerDialog *>("dateTimePicker");
    ASSERT_NE(picker, nullptr);
    picker->calendar()->setSelectedDate(QDate(2026, 3, 5));
    picker->timeEdit()->setTime(QTime(9, 7));
    // Confirming writes date and time as year-month-day hours:minutes.
    click(picker->findChild<QWidget *>("confirm"));
    EXPECT_EQ(at->text(), "2026-03-05 09:07");

    click(f.node("never")->findChild<QLineEdit *>("dateField"));
    QTest::keyClick(f.node("never")->findChild<QLineEdit *>("dateField"), Qt::Key_Space);
    EXPECT_EQ(f.node("never")->findChild<VeDatePickerDialog *>(), nullptr);
}

TEST(FormViews, OnlyTheFirstListedBoxDecoratorShows)
{
    // "border" gives its width as a string, "both" lists Margin before Border, and "off" marks its
    // Border inactive.
    ShownForm f(section(item("text", "border",
                             R"("decorators":[{"decoratorType":"Border","value":{"width":"2"}}])") +
                        "," + item("text", "both", R"("decorators":[
            {"decoratorType":"Margin","value":{"top":7,"left":3}},
            {"decoratorType":"Border","value":{"width":4,"radius":9}}])") +
                        "," + item("text", "off", R"("decorators":[
            {"decoratorType":"Border","active":false,"value":{"width":5}}])")));
    auto *border = f.node("border")->findChild<VeContainerWidget *>("box");
    ASSERT_TRUE(border->decoration().has_value());
    // The width string "2" reads as 2; a missing radius is 0 and a missing colour black.
    EXPECT_EQ(border->decoration()->width, 2);
    EXPECT_EQ(border->decoration()->radius, 0);
    EXPECT_EQ(border->decoration()->colour, QColor(Qt::black));
    EXPECT_FALSE(border->margin().has_value());
    // The control sits inside the border.
    EXPECT_EQ(border->layout()->contentsMargins(), QMargins(2, 2, 2, 2));

    auto *both = f.node("both")->findChild<VeContainerWidget *>("box");
    // Only the first listed box decorator applies: Margin is first, so the Border after it is
    // dropped.
    EXPECT_FALSE(both->decoration().has_value());
    ASSERT_TRUE(both->margin().has_value());
    EXPECT_EQ(both->margin()->top(), 7);
    EXPECT_EQ(both->margin()->left(), 3);

    auto *off = f.node("off")->findChild<VeContainerWidget *>("box");
    // An inactive decorator is skipped as though it were absent.
    EXPECT_FALSE(off->decoration().has_value());

    // The drawn border is black where the box's edge is.
    const QImage shot = border->grab().toImage();
    // Column 0 at mid-height lies within the 2-pixel border, so it must be black.
    EXPECT_EQ(QColor(shot.pixel(0, shot.height() / 2)), QColor(Qt::black));
}

TEST(FormViews, AViewClosedAndOpenedAgainKeepsValuesAndMessages)
{
    // One item of each kind whose state must outlive its view: text, option button, time range and
    // drop-down.
    ShownForm f(section(
        item("text", "name",
             R"("defaultValue":"Ada","rules":[{"ruleType":"MinMax","value":[5]}])") +
        "," +
        item("singleButton", "role",
             R"("options":[{"key":"Console","value":"C"},{"key":"Display","value":"D"}])") +
        "," + item("time", "slot", "") + "," +
        item("select", "room",
             R"("defaultValue":"A","options":[{"key":"A","value":1},{"key":"B","value":2}])")));
    auto *edit = f.find<QLineEdit>("input");
    edit->selectAll();
    // "Bob" fails the MinMax [5] rule, so a message is showing when the view closes.
    QTest::keyClicks(edit, "Bob");
    EXPECT_EQ(errorOf(f.node("name"))->text(), "This Field is Required");
    click(byAccessibleName(f.view.get(), "Display"));
    auto *range = f.node("slot")->findChild<TimeRange *>();
    // Index 9 × 60 = 540 is 09:00 in this one-minute row; end index 0 is the first listed end,
    // 10:00.
    range->startList()->_selectHour(9 * 60, {9, 0});
    range->endList()->_selectHour(0, {10, 0});
    // A snapshot of the nodes' values, compared after the view is rebuilt.
    const Json before = VeForm::process(f.form.nodes);

    // Closing destroys every node view while the nodes keep their values and results.
    f.close();
    // No view: validation reaches no dead view; each node reports the result it holds.
    EXPECT_FALSE(f.form.validate());

    // The new views are built from node state, so the text, message, checked option, time range
    // and drop-down come back as they were, not reset to defaults.
    f.show();
    EXPECT_EQ(f.find<QLineEdit>("input")->text(), "Bob"); // not reset to the default
    EXPECT_EQ(errorOf(f.node("name"))->text(), "This Field is Required");
    EXPECT_TRUE(byAccessibleName<QAbstractButton>(f.view.get(), "Display")->isChecked());
    auto *again = f.node("slot")->findChild<TimeRange *>();
    EXPECT_EQ(again->selectedStart(), (TimeOfDay{9, 0}));
    EXPECT_EQ(again->selectedEnd(), (TimeOfDay{10, 0}));
    EXPECT_EQ(f.node("room")->findChild<QLineEdit *>("dropDown")->text(), "A");
    EXPECT_EQ(VeForm::process(f.form.nodes), before);
}

TEST(FormViews, TabFollowsTheNodesAndEveryControlHasAnAccessibleName)
{
    // The gallery description holds every node kind; its directory comes from the build.
    QFile file(QString(CUEWISE_GALLERY_DIR) + "/all_kinds.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    VeForm form;
    form.create(Json::parse(file.readAll().toStdString()));
    VeFormView view(form);
    view.resize(600, 3000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The queried drop-down settles first ("Net err": nothing listens on the discard port).
    auto *fetched = view.findChild<VeFormItemSelectState *>("fetchedRoom");
    // The fetched drop-down queries a server and fails with a network error; up to 10 seconds are
    // allowed for it to stop loading, since that change reorders focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fetched->loading(); }, 10000));
    // The Tab order is rebuilt just after a change, so a short wait lets it settle before the
    // chain is read.
    QTest::qWait(20); // the Tab order is put right after a change

    const QList<QWidget *> chain = view.focusChain();
    // At least 15 controls must take focus, and each must carry a non-empty accessible name.
    ASSERT_GE(chain.size(), 15);
    for (QWidget *w : chain)
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    chain.first()->setFocus();
    // From the first control, each Tab press must land on the next widget in the view's own chain.
    for (int i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i])
            << i << " " << chain[i]->accessibleName().toStdString();
    }
}
