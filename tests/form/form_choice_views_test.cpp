// Choice views driven as a user drives them: drop-downs with search, button groups, check boxes
// and radios, and options fetched from a URL through a scripted HTTP responder on loopback.
#include "base/log.h"
#include "form/views/ve_check_mark.h"
#include "form/views/ve_drop_down_popup.h"
#include "form/views/ve_form_multiple_buttons_state.h"
#include "form_views_support.h"
#include "support/scripted_http_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace cuewise;
using namespace cuewise::test;

namespace {

// Drives choice fields of a form through real widget events and compares the form's result JSON
// with what a user would expect. choice() builds a one-field description named "c", and ShownForm
// shows it. The helpers open the drop-down pop-up with Space on its line edit, list the rows its
// search leaves visible, and click a row at its centre. Option tests splice kOptions into the
// description. Query tests point an OptionsQuery decorator at a ScriptedHttpServer whose replies
// can be held, swapped between retries and counted, so loading, failure, retry and fetch-once
// behaviour can be checked.
std::string choice(const std::string &nodeType, const std::string &inputType,
                   const std::string &extra)
{
    // extra is spliced in after a comma, so it must be bare members without braces; with an empty
    // extra, choice("InputSingle", "select", "") gives
    // {"nodeType":"InputSingle","inputType":"select","name":"c","label":"choice"}.
    return R"({"nodeType":")" + nodeType + R"(","inputType":")" + inputType +
           R"(","name":"c","label":"choice")" + (extra.empty() ? "" : "," + extra) + "}";
}

// Each key is the text shown and each value goes into the result; Studio is disabled, so tests can
// check that it is listed but never chosen.
const char *kOptions = R"("options":[{"key":"Hall A","value":"a"},{"key":"Hall B","value":"b"},
    {"key":"Studio","value":"s","disabled":true}])";

// Search hides rows instead of removing them, so only rows not hidden are collected, in list
// order.
QStringList shownRows(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!list->isRowHidden(i))
            out << list->item(i)->text();
    return out;
}

// Returns null when Space opened no pop-up, which callers assert against; otherwise it waits until
// the pop-up is exposed so later key and mouse events reach it.
VeDropDownPopup *openPopup(ShownForm &f)
{
    auto *field = f.find<QLineEdit>("dropDown");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    auto *popup = f.find<VeDropDownPopup>("dropDownPopup");
    if (popup)
        (void)QTest::qWaitForWindowExposed(popup);
    return popup;
}

void clickRow(QListWidget *list, int row)
{
    // The item rectangle is in viewport coordinates, so the click goes to the viewport, which
    // receives the list's mouse events.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

TEST(FormChoiceViews, SingleDropDownStartsWithTheDefaultKeyAndReportsItsValue)
{
    ShownForm f(
        choice("InputSingle", "select", std::string(kOptions) + R"(,"defaultValue":"Hall B")"));
    EXPECT_EQ(f.find<QLineEdit>("dropDown")->text(), "Hall B");
    EXPECT_EQ(f.form.getResult(), j(R"({"c":"b"})"));

    // A default that names no key is ignored.
    LogCapture logs;
    ShownForm none(
        choice("InputSingle", "select", std::string(kOptions) + R"(,"defaultValue":"b")"));
    EXPECT_EQ(none.form.getResult(), j("{}"));
    EXPECT_TRUE(logs.contains("VeFormSingleDropDown.setDefaultValue") ||
                std::any_of(logs.entries.begin(), logs.entries.end(), [](const LogEntry &e) {
                    return e.name == "VeFormSingleDropDown.setDefaultValue";
                }));
}

// Button groups, check boxes and radios start with the option whose key is the default, as the
// single drop-down does; a default naming no key chooses nothing.
TEST(FormChoiceViews, ChoiceGroupsStartWithTheDefaultKey)
{
    struct Case
    {
        const char *nodeType;
        const char *inputType;
        const char *defaultValue;
        const char *result;
    };
    // Radio and check box results are arrays even for an InputSingle radio, while a single button
    // gives a plain value; the last case's default matches no key.
    const Case cases[] = {
        {"InputSingle", "singleButton", "Hall B", R"({"c":"b"})"},
        {"InputSingle", "radio", "Hall A", R"({"c":["a"]})"},
        {"InputMultiple", "multipleButtons", "Hall B", R"({"c":["b"]})"},
        {"InputMultiple", "checkbox", "Hall A", R"({"c":["a"]})"},
        {"InputSingle", "singleButton", "nothing", "{}"},
    };
    for (const Case &c : cases) {
        ShownForm f(choice(c.nodeType, c.inputType,
                           std::string(kOptions) + R"(,"defaultValue":")" + c.defaultValue + "\""));
        EXPECT_EQ(f.form.getResult(), j(c.result)) << c.inputType << " " << c.defaultValue;
    }
}

TEST(FormChoiceViews, SearchFiltersByKeyOrTextFormIgnoringCase)
{
    ShownForm f(choice("InputSingle", "select", kOptions));
    VeDropDownPopup *popup = openPopup(f);
    ASSERT_NE(popup, nullptr);
    // The pop-up is no taller than 350 and puts focus in its search box, so typing filters at
    // once.
    EXPECT_LE(popup->maximumHeight(), 350);
    EXPECT_EQ(popup->findChild<QLabel *>("popupTitle")->text(), "choice"); // the node's label
    EXPECT_EQ(QApplication::focusWidget(), popup->search());
    struct Case
    {
        QString typed;
        QStringList shown;
    };
    // Matching is against the key or the option's text form, such as "key:Hall B value:b
    // disabled:null", ignoring case; "value" is in every text form, and "disabled:true" is only in
    // Studio's.
    const Case cases[] = {
        {"hall", {"Hall A", "Hall B"}},
        {"STU", {"Studio"}},
        {"value", {"Hall A", "Hall B", "Studio"}}, // every text form holds "value"
        {"disabled:true", {"Studio"}},
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        // Clearing first keeps each case's text from being appended to the previous one.
        popup->search()->clear();
        QTest::keyClicks(popup->search(), c.typed);
        EXPECT_EQ(shownRows(popup->list()), c.shown) << c.typed.toStdString();
    }
    // Escape closes the pop-up without a choice.
    QTest::keyClick(popup->search(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.form.getResult(), j("{}"));
}

TEST(FormChoiceViews, DisabledDropDownOptionIsListedButCannotBeChosen)
{
    LogCapture logs;
    ShownForm f(choice("InputSingle", "select",
                       std::string(kOptions) + R"(,"rules":[{"ruleType":"Required"}])"));
    VeDropDownPopup *popup = openPopup(f);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->list()->count(), 3);
    // Row 2 is the disabled Studio: the click leaves the field empty, so the Required rule fails.
    clickRow(popup->list(), 2);
    EXPECT_EQ(f.find<QLineEdit>("dropDown")->text(), "");
    EXPECT_FALSE(f.form.validate());

    // By keyboard: type, Enter takes the first choosable match and closes.
    popup->search()->clear();
    QTest::keyClicks(popup->search(), "hall b");
    QTest::keyClick(popup->search(), Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.find<QLineEdit>("dropDown")->text(), "Hall B");
    EXPECT_EQ(f.form.getResult(), j(R"({"c":"b"})"));
    // An option without a disabled member shows disabled:null in its text form.
    EXPECT_TRUE(logs.contains("selectedItem:key:Hall B value:b disabled:null"));
}

TEST(FormChoiceViews, MultipleDropDownTogglesChoicesInOptionOrder)
{
    ShownForm f(
        choice("InputMultiple", "select",
               std::string(kOptions) + R"(,"rules":[{"ruleType":"MinMax","value":[1,2]}])"));
    VeDropDownPopup *popup = openPopup(f);
    ASSERT_NE(popup, nullptr);
    // Hall B is clicked before Hall A, yet the text and the result follow option order.
    clickRow(popup->list(), 1);
    clickRow(popup->list(), 0);
    EXPECT_TRUE(popup->isVisible()); // stays open for more choices
    EXPECT_EQ(f.find<QLineEdit>("dropDown")->text(), "Hall A, Hall B");
    EXPECT_EQ(popup->list()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(f.form.getResult(), j(R"({"c":["a","b"]})"));
    // A second click on a checked row unticks it.
    clickRow(popup->list(), 0);
    EXPECT_EQ(f.form.getResult(), j(R"({"c":["b"]})"));
}

TEST(FormChoiceViews, ButtonGroupsHonourTheCapAndSingleChoiceClearsOnSecondTap)
{
    // MinMax [0,2] allows at most two choices; after Mon is unticked the slot is free for Wed, and
    // the result follows option order, [2,3].
    ShownForm capped(
        choice("InputMultiple", "multipleButtons", R"("rules":[{"ruleType":"MinMax","value":[0,2]}],
        "options":[{"key":"Mon","value":1},{"key":"Tue","value":2},{"key":"Wed","value":3}])"));
    click(byAccessibleName(capped.view.get(), "Mon"));
    click(byAccessibleName(capped.view.get(), "Tue"));
    click(byAccessibleName(capped.view.get(), "Wed")); // a third is refused
    EXPECT_FALSE(byAccessibleName<QAbstractButton>(capped.view.get(), "Wed")->isChecked());
    EXPECT_EQ(capped.form.getResult(), j(R"({"c":[1,2]})"));
    click(byAccessibleName(capped.view.get(), "Mon"));
    click(byAccessibleName(capped.view.get(), "Wed"));
    EXPECT_EQ(capped.form.getResult(), j(R"({"c":[2,3]})"));

    ShownForm single(
        choice("InputSingle", "singleButton",
               R"("options":[{"key":"Console","value":"C"},{"key":"Display","value":"D"}])"));
    auto *console = byAccessibleName<QPushButton>(single.view.get(), "Console");
    click(console);
    EXPECT_EQ(single.form.getResult(), j(R"({"c":"C"})"));
    // The selected look: filled with the primary colour, white text.
    EXPECT_TRUE(console->styleSheet().contains("color: white"));
    click(byAccessibleName(single.view.get(), "Display"));
    EXPECT_FALSE(console->isChecked());
    EXPECT_EQ(single.form.getResult(), j(R"({"c":"D"})"));
    // Tapping the chosen single button again clears it, leaving no result.
    click(byAccessibleName(single.view.get(), "Display"));
    EXPECT_EQ(single.form.getResult(), j("{}"));
}

TEST(FormChoiceViews, RadioKeepsOneChoiceAndDisabledMarksStayIndeterminate)
{
    ShownForm radio(choice("InputSingle", "radio", kOptions));
    // node("c") gives the field's widget; the cast reaches its entries so the label of the first
    // can be clicked.
    auto *state = static_cast<VeFormMultipleButtonsState *>(radio.node("c"));
    // By the text, then by the mark.
    click(state->entries()[0]->findChild<QLabel *>("text"));
    click(byAccessibleName<VeCheckMark>(radio.view.get(), "Hall B"));
    // Choosing Hall B by its mark unchose Hall A; the radio result is still an array.
    EXPECT_EQ(radio.form.getResult(), j(R"({"c":["b"]})"));
    EXPECT_EQ(byAccessibleName<VeCheckMark>(radio.view.get(), "Hall A")->mark(), false);
    EXPECT_EQ(byAccessibleName<VeCheckMark>(radio.view.get(), "Hall B")->mark(), true);

    ShownForm boxes(choice("InputMultiple", "checkbox", kOptions));
    auto *studio = byAccessibleName<VeCheckMark>(boxes.view.get(), "Studio");
    auto *studioText = static_cast<VeFormMultipleButtonsState *>(boxes.node("c"))
                           ->entries()[2]
                           ->findChild<QLabel *>("text");
    // The disabled Studio is neither ticked nor clear and its text is greyed; clicks on its mark
    // or its text choose nothing.
    EXPECT_EQ(studio->mark(), std::nullopt); // neither ticked nor clear
    EXPECT_EQ(studioText->palette().color(QPalette::WindowText), QColor(0x9E, 0x9E, 0x9E));
    click(studio);
    click(studioText);
    EXPECT_EQ(boxes.form.getResult(), j("{}"));
    // Space on a focused mark ticks it.
    auto *hallA = byAccessibleName<VeCheckMark>(boxes.view.get(), "Hall A");
    hallA->setFocus();
    QTest::keyClick(hallA, Qt::Key_Space);
    click(byAccessibleName<VeCheckMark>(boxes.view.get(), "Hall B"));
    EXPECT_EQ(boxes.form.getResult(), j(R"({"c":["a","b"]})"));
}

TEST(FormChoiceViews, OptionsQueryShowsLoadingThenAppendsTheOptionsOnce)
{
    ScriptedHttpServer server;
    // A held reply keeps the request open until release(), so the field stays loading while the
    // second view is made.
    ScriptedHttpServer::Reply rooms(
        200, R"([{"key":"Room 1","value":1},{"key":"Room 2","value":2,"disabled":true}])");
    rooms.held = true;
    server.on("/options", rooms);
    const std::string desc =
        choice("InputSingle", "select",
               R"("decorators":[{"decoratorType":"OptionsQuery","value":{"url":")" +
                   server.url("/options") + R"("}}])");
    VeForm form;
    form.create(j(desc));
    auto first = std::make_unique<VeFormView>(form);
    first->show();
    auto *state = first->findChild<VeFormItemSelectState *>("c");
    // Waits up to 5000 ms for the request to arrive before looking at the loading state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 5000));
    EXPECT_TRUE(state->loading());
    EXPECT_TRUE(first->findChild<QWidget *>("loading")->isVisible());
    // The drop-down itself is built only once options exist.
    EXPECT_EQ(first->findChild<QWidget *>("dropDown"), nullptr); // not before the options

    // A second view of the same node while the query is out waits for it rather than asking
    // again, and the first view goes away meanwhile.
    VeFormView second(form);
    second.show();
    first.reset();
    // Releasing after the first view is gone checks that the answer still reaches the model and
    // the remaining view.
    server.release();
    auto *secondState = second.findChild<VeFormItemSelectState *>("c");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !secondState->loading(); }, 5000));
    // The options land on the form's model item, not on a view.
    const auto item = std::dynamic_pointer_cast<VeFormItemSelect>(form.nodes.front());
    EXPECT_TRUE(item->optionsLoaded);
    ASSERT_EQ(item->options.size(), 2u);
    EXPECT_EQ(item->options[1].toString(), "key:Room 2 value:2 disabled:true");
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(second.findChild<QWidget *>("dropDown")->isVisible());

    // Loaded options are not fetched again by a later view.
    VeFormView third(form);
    // The third view is never shown; the short wait gives any stray query time to reach the
    // server.
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(item->options.size(), 2u);
}

TEST(FormChoiceViews, FailedOptionsQueryShowsNetErrAndRetrySucceeds)
{
    ScriptedHttpServer server;
    // The first reply is a server error, so the field opens in its failed state.
    server.on("/options", {500, "oops"});
    // Each retry finds the next reply: a body of non-objects fails too, then the options.
    const ScriptedHttpServer::Reply next[] = {{200, "[1, 2]"},
                                              {200, R"([{"key":"Room 1","value":1}])"}};
    ShownForm f(choice("InputSingle", "select",
                       R"("rules":[{"ruleType":"Required"}],"decorators":[
                           {"decoratorType":"Border","value":{"width":1}},
                           {"decoratorType":"OptionsQuery","value":{"url":")" +
                           server.url("/options") + R"("}}])"));
    auto *netErr = f.find<QLabel>("netErr");
    // netErr is created only once the query has failed, so the pointer found before waiting may be
    // null and is fetched again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.find<QLabel>("netErr") != nullptr; }, 5000));
    netErr = f.find<QLabel>("netErr");
    EXPECT_TRUE(netErr->isVisible());
    EXPECT_EQ(netErr->text(), "Net err");
    EXPECT_EQ(netErr->palette().color(QPalette::WindowText), QColor(Qt::red));
    const auto item = std::dynamic_pointer_cast<VeFormItemSelect>(f.root());
    EXPECT_FALSE(item->optionsLoaded);
    EXPECT_TRUE(item->options.empty());

    // Each pass installs the next reply before Space presses retry, then waits for loading to end;
    // with the first request, that makes three requests in all.
    for (int attempt = 0; attempt < 2; ++attempt) {
        server.on("/options", next[attempt]);
        auto *retry = f.find<QPushButton>("retry");
        retry->setFocus();
        QTest::keyClick(retry, Qt::Key_Space); // by keyboard
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !static_cast<VeFormItemSelectState *>(f.node("c"))->loading(); }, 5000));
    }
    EXPECT_EQ(server.requests.size(), 3u);
    EXPECT_TRUE(item->optionsLoaded);
    ASSERT_EQ(item->options.size(), 1u);
    // The same label is hidden rather than deleted once options arrive.
    EXPECT_FALSE(netErr->isVisible());
    EXPECT_TRUE(f.find<QWidget>("dropDown")->isVisible());
    // The border decorator ran in the same pass.
    EXPECT_TRUE(f.node("c")->findChild<VeContainerWidget *>("box")->decoration().has_value());
}

// An answer past the bound is refused: the query fails as any other and the form says so.
TEST(FormChoiceViews, OptionsAnswerPastTheBoundFailsCleanly)
{
    ScriptedHttpServer server;
    // A 3 MiB body of x bytes, sent as application/json, which the test requires the query to
    // refuse.
    server.on("/options", {200, QByteArray(3 * 1024 * 1024, 'x'), "application/json"});
    ShownForm f(choice("InputSingle", "select",
                       R"("decorators":[{"decoratorType":"OptionsQuery","value":{"url":")" +
                           server.url("/options") + R"("}}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.find<QLabel>("netErr") != nullptr; }, 5000));
    EXPECT_TRUE(std::dynamic_pointer_cast<VeFormItemSelect>(f.root())->options.empty());
}

TEST(FormChoiceViews, OptionsQueryLeavesButtonGroupsAloneAndRefusesOtherSchemes)
{
    ScriptedHttpServer server;
    // Button groups already hold their options, so the decorator must send no request and must
    // still let loading end.
    ShownForm buttons(choice("InputSingle", "singleButton",
                             R"("options":[{"key":"A","value":1}],"decorators":[
                                 {"decoratorType":"OptionsQuery","value":{"url":")" +
                                 server.url("/options") + R"("}}])"));
    auto *state = static_cast<VeFormItemSelectState *>(buttons.node("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, 5000));
    EXPECT_TRUE(server.requests.empty());
    EXPECT_NE(byAccessibleName(buttons.view.get(), "A"), nullptr);

    // A description cannot read local files into a form.
    ShownForm file(choice(
        "InputSingle", "select",
        R"("decorators":[{"decoratorType":"OptionsQuery","value":{"url":"file:///etc/hostname"}}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file.find<QLabel>("netErr") != nullptr; }, 5000));
    EXPECT_TRUE(std::dynamic_pointer_cast<VeFormItemSelect>(file.root())->options.empty());
}
