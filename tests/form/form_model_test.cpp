/*
 * Checks that a VeForm built from JSON descriptions becomes a tree of nodes, validates it and
 * reports one JSON result. The tests call create with a fixture file or inline JSON, reach into
 * form.nodes through casts, set values through controllers or fields, and then check validate,
 * getResult, each node's validatorResponse and the lines caught by LogCapture. Validation messages
 * only appear after a node has been shown with showAsView, so tests about messages show the tree
 * first. A form that is never shown passes validation. One fixture pins the wall clock, because
 * the time picker's default range comes from the current day.
 */
#include "form_test_support.h"

#include "base/clock.h"
#include "base/log.h"
#include "form/model/ve_form.h"

#include <QObject>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace cuewise;
using namespace cuewise::test;

namespace {

// Builds the path from the CUEWISE_FORM_FIXTURES directory and reads the whole file through rdbuf
// into one string, which is then parsed as JSON in a single call.
Json fixture(const std::string &name)
{
    std::ifstream in(std::string(CUEWISE_FORM_FIXTURES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// Shows a node first. For a container it then binds the children's callbacks before recursing, so
// every node in the tree gets view hooks and a child's report can reach its parent, as the
// validation and callback tests below expect.
void showTree(const VeFormNodePtr &node)
{
    showAsView(*node);
    if (auto container = as<VeFormConatiner>(node)) {
        container->bindChildrenCallBacks();
        for (const auto &child : container->children)
            showTree(child);
    }
}

// Pins the wall clock to one fixed moment, so nodes whose defaults come from the current day
// produce the same values on every run.
class FixedClock : public ::testing::Test
{
protected:
    // Held as a member so the override is in place for the whole test body.
    clock::ScopedOverride fixed{clock::ScopedOverride::fixedWall(
        QDateTime(QDate(2024, 3, 5), QTime(14, 20)).toMSecsSinceEpoch())};
};

} // namespace

// The fixture holds one section with a drop-down and a radio whose third option is disabled. Once
// shown, both unchosen fields fail with their own messages, the section logs both as its
// children's response, and getResult returns nullopt. After a choice is made, the values nest
// under the section's name and the radio reports a list.
TEST(VeForm, DeviceFormReportsTimerFormWithChildValuesOnceValid)
{
    VeForm form;
    form.create(fixture("device_form.json"));
    ASSERT_EQ(form.nodes.size(), 1u);
    auto section = as<VeFormConatiner>(form.nodes[0]);
    ASSERT_TRUE(section);
    ASSERT_EQ(section->children.size(), 2u);
    auto deviceName = as<VeFormSingleDropDown>(section->children[0]);
    auto role = as<VeFormRadio>(section->children[1]);
    ASSERT_TRUE(deviceName && role);
    EXPECT_TRUE(role->options[2].isDisabled());
    // displayNodes are shown so the fields get their validation hooks; without this step validate
    // would pass, as the next test shows.
    for (const auto &node : form.displayNodes())
        showTree(node);

    // Capture starts before validate so the per-node response lines logged during validation can
    // be checked.
    LogCapture capture;
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.getResult(), std::nullopt);
    EXPECT_EQ(deviceName->validatorResponse.errors().back(), "Please choose a device name");
    EXPECT_EQ(role->validatorResponse.errors().back(), "Please choose a role");
    EXPECT_TRUE(capture.contains(
        "timerForm childrenResponse:[Please choose a device name, Please choose a role]"));

    // The drop-down is set through its selectedOption field and the radio through its controller;
    // getResult has to see both.
    deviceName->selectedOption = deviceName->options[1];
    role->controller.selectIndex(0);
    // Clearing the capture first lets the checks below show that getResult itself re-ran
    // validation and logged empty responses.
    capture.clear();
    auto result = form.getResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, j(R"({"timerForm": {"deviceName": "Room 2", "role": ["Console"]}})"));
    EXPECT_TRUE(capture.contains("deviceName response:[]"));
    EXPECT_TRUE(capture.contains("timerForm response:[]"));
}

// No node has been shown, so no validation hook exists: validate succeeds with empty required
// fields, and the section reports an empty object because unchosen fields add no key.
TEST(VeForm, NeverShownFormValidatesAndReportsOnlyChosenValues)
{
    VeForm form;
    form.create(fixture("device_form.json"));
    EXPECT_TRUE(form.validate());
    EXPECT_EQ(form.getResult(), j(R"({"timerForm": {}})"));
}

// Covers the cases that change the shape of the result: inactive and unknown children, a slider,
// an unnamed Row, equal keys at two depths, an inactive root and a childless Grid root.
TEST(VeForm, ActiveFlagsUnnamedContainersAndEmptyValuesShapeTheResult)
{
    VeForm form;
    form.create(j(R"({"nodeType": "Column", "children": [
        {"nodeType": "InputSingle", "inputType": "text", "name": "a"},
        {"nodeType": "InputSingle", "inputType": "select", "name": "b",
         "options": [{"key": "x", "value": 1}]},
        {"nodeType": "InputSingle", "inputType": "text", "name": "c", "active": false},
        {"nodeType": "Row", "name": "", "children": [
            {"nodeType": "InputSingle", "inputType": "number", "name": "d", "defaultValue": "7"},
            {"nodeType": "InputSingle", "inputType": "text", "name": "a"}]},
        {"nodeType": "Unknown", "name": "e"},
        {"nodeType": "InputSingle", "inputType": "slider", "name": "f"}]})"));
    // This inactive root is still appended and, as the expected result shows, still reports its
    // empty text under g.
    form.create(j(R"({"nodeType": "InputSingle", "inputType": "text", "name": "g",
                      "active": false})"));
    // The childless Grid adds no node, which is why three create calls leave two roots.
    form.create(j(R"({"nodeType": "Grid", "children": []})"));

    ASSERT_EQ(form.nodes.size(), 2u); // an inactive root is still appended
    EXPECT_FALSE(form.nodes[1]->active);
    auto column = as<VeFormConatiner>(form.nodes[0]);
    // Only three children survive and the unnamed Row is the third, so the Unknown node and the
    // slider after it were dropped.
    ASSERT_EQ(column->children.size(), 3u);
    // The number field's text is set explicitly, so the result does not depend on how defaultValue
    // was applied.
    as<VeFormInput>(as<VeFormConatiner>(column->children[2])->children[0])->textController.text =
        "7";
    // Text fields report "" when empty, the drop-down without a choice reports nothing, the
    // unnamed row merges its keys into its parent and a later equal key replaces an earlier one.
    EXPECT_EQ(form.getResult(), j(R"({"a": "", "d": "7", "g": ""})"));
    EXPECT_EQ(VeForm::process(form.nodes).begin().key(), "a");
}

// Builds one node of each remaining item kind under section s. With the clock fixed, it checks
// their construction defaults, what each reports when empty and after a choice, and the string
// each dataConversion returns.
TEST_F(FixedClock, EveryItemKindReportsItsValueAndRuleText)
{
    VeForm form;
    form.create(j(R"({"nodeType": "Section", "name": "s", "children": [
        {"nodeType": "InputSingle", "inputType": "password", "name": "pw"},
        {"nodeType": "InputSingle", "inputType": "dateTime", "name": "date"},
        {"nodeType": "InputSingle", "inputType": "time", "name": "time"},
        {"nodeType": "InputSingle", "inputType": "singleButton", "name": "one",
         "options": [{"key": "A", "value": "a"}, {"key": "B", "value": {"n": 2}}]},
        {"nodeType": "InputMultiple", "inputType": "select", "name": "many",
         "options": [{"key": "A", "value": "a"}, {"key": "B", "value": "b"}]},
        {"nodeType": "InputMultiple", "inputType": "multipleButtons", "name": "buttons",
         "options": [{"key": "A", "value": "a"}, {"key": "B", "value": "b"}, {"key": "C"}]},
        {"nodeType": "InputMultiple", "inputType": "checkbox", "name": "boxes",
         "options": [{"key": "A", "value": "a"}]}]})"));
    auto s = as<VeFormConatiner>(form.nodes.at(0));
    ASSERT_EQ(s->children.size(), 7u);
    auto pw = as<VeFormInputPassword>(s->children[0]);
    auto date = as<VeFormItemDatePicker>(s->children[1]);
    auto time = as<VeFormTimeRangePicker>(s->children[2]);
    auto one = as<VeFormSingleButton>(s->children[3]);
    auto many = as<VeFormMultipleDropDown>(s->children[4]);
    auto buttons = as<VeFormMultipleButtons>(s->children[5]);
    auto boxes = as<VeFormCheckBox>(s->children[6]);
    ASSERT_TRUE(pw && date && time && one && many && buttons && boxes);
    EXPECT_TRUE(pw->obscure);
    EXPECT_TRUE(one->isRadio());
    EXPECT_FALSE(buttons->isRadio());
    // The time range picker defaults to the first and last second of the fixed day, which is why
    // this test needs the FixedClock fixture.
    EXPECT_EQ(time->startTime, QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)));
    EXPECT_EQ(time->endTime, QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)));
    EXPECT_EQ(time->step, 1);
    EXPECT_EQ(time->block, 60);

    // Nothing chosen: only the password reports, as "".
    EXPECT_EQ(s->getKeyValue(), j(R"({"s": {"pw": ""}})"));
    // With nothing chosen, the date picker, the single button and the multiple buttons convert to
    // nullopt.
    for (auto *item : {static_cast<VeFormItem *>(date.get()), static_cast<VeFormItem *>(one.get()),
                       static_cast<VeFormItem *>(buttons.get())})
        EXPECT_EQ(item->dataConversion(), std::nullopt);
    // The time picker and the multiple drop-down convert an empty choice to 0. After the choices
    // below they convert to 2: two range ends and two options.
    EXPECT_EQ(time->dataConversion(), "0");
    EXPECT_EQ(many->dataConversion(), "0");

    // The picked date lies on another day than the fixed clock, and it is still reported exactly
    // as picked.
    const QDateTime picked(QDate(2024, 1, 2), QTime(3, 4));
    date->selectedDate = picked;
    // Only times of day are set; the expected milliseconds below place them on the fixed clock's
    // day.
    time->selectedTime.start = TimeOfDay{9, 30};
    time->selectedTime.end = TimeOfDay{10, 30};
    // Selecting index 1 after index 0 replaces the first choice, so only B's object value is
    // reported.
    one->controller.selectIndex(0);
    one->controller.selectIndex(1);
    // The multiple drop-down keeps its selection order in the result (b before a). The multiple
    // buttons report in option order instead.
    many->selectedOptions = {many->options[1], many->options[0]};
    buttons->controller.selectIndex(2);
    buttons->controller.selectIndex(0);
    // Selecting and then unselecting leaves the checkbox empty, so boxes is missing from the
    // expected object.
    boxes->controller.selectIndex(0);
    boxes->controller.unselectIndex(0);

    const qint64 nine30 = QDateTime(QDate(2024, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    Json expected = Json::object();
    expected["pw"] = "";
    expected["date"] = picked.toMSecsSinceEpoch();
    // The range is reported as two epoch milliseconds: 9:30 on the fixed day, and 3600 * 1000 ms
    // later for 10:30.
    expected["time"] = {nine30, nine30 + 3600 * 1000};
    expected["one"] = {{"n", 2}};
    expected["many"] = {"b", "a"};
    expected["buttons"] = {"a", nullptr}; // option order, an absent value included
    EXPECT_EQ(s->getKeyValue()["s"], expected);
    EXPECT_EQ(date->dataConversion(), std::to_string(picked.toMSecsSinceEpoch()));
    EXPECT_EQ(time->dataConversion(), "2");
    // The object value converts to a brace text with no quotes around the key.
    EXPECT_EQ(one->dataConversion(), "{n: 2}");
    EXPECT_EQ(many->dataConversion(), "2");
    EXPECT_EQ(buttons->dataConversion(), "2");
}

// Section pair has an Equal rule over two text children. A failing child carries only its own
// message and keeps the section's rule from running. Once both children pass, Equal runs and fails
// on different texts, and matching texts produce a result.
TEST(VeForm, OnlyTheFailingChildShowsItsMessageAndContainerRulesWaitForValidChildren)
{
    VeForm form;
    form.create(j(R"({"nodeType": "Section", "name": "pair",
        "rules": [{"ruleType": "Equal", "message": {"err": "must match"}}],
        "children": [
          {"nodeType": "InputSingle", "inputType": "text", "name": "a",
           "rules": [{"ruleType": "Required", "message": {"err": "a needed"}}]},
          {"nodeType": "InputSingle", "inputType": "text", "name": "b"}]})"));
    auto pair = as<VeFormConatiner>(form.nodes[0]);
    showTree(pair);
    auto a = as<VeFormInput>(pair->children[0]);
    auto b = as<VeFormInput>(pair->children[1]);
    // b gets text so that only a fails Required, which shows exactly which child holds a message.
    b->textController.text = "x";

    LogCapture capture;
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(a->validatorResponse.errors(), std::vector<std::string>{"a needed"});
    EXPECT_FALSE(b->validatorResponse.hasErrors());
    EXPECT_FALSE(pair->validatorResponse.hasErrors()); // its own rule did not run
    EXPECT_TRUE(capture.contains("a response:[a needed]"));
    EXPECT_TRUE(capture.contains("b response:[]"));
    EXPECT_TRUE(capture.contains("pair childrenResponse:[a needed]"));
    EXPECT_TRUE(capture.contains("[a needed]"));

    // a now passes but differs from b, so validation reaches the container's Equal rule.
    a->textController.text = "y";
    capture.clear();
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(pair->validatorResponse.errors(), std::vector<std::string>{"must match"});
    EXPECT_TRUE(capture.contains("pair response:[must match]"));

    // With equal texts, validation passes and both values nest under the section's name.
    a->textController.text = "x";
    EXPECT_EQ(form.getResult(), j(R"({"pair": {"a": "x", "b": "x"}})"));
}

// An inner item's report makes the inner Row re-read every child's current value, including a
// value changed without any report. The outer Column's copy is refreshed, and the outer callback
// runs exactly once.
TEST(VeForm, ContainerGathersFreshValuesWhenAChildReportsAndPassesTheReportUp)
{
    VeForm form;
    form.create(j(R"({"nodeType": "Column", "name": "outer", "children": [
        {"nodeType": "Row", "name": "inner", "children": [
          {"nodeType": "InputSingle", "inputType": "text", "name": "ruled",
           "rules": [{"ruleType": "Required"}]},
          {"nodeType": "InputSingle", "inputType": "text", "name": "free"}]}]})"));
    auto outer = as<VeFormConatiner>(form.nodes[0]);
    showTree(outer);
    int reports = 0;
    // Counts how many reports reach the root Column.
    outer->callBack = [&reports] {
        ++reports;
    };
    auto inner = as<VeFormConatiner>(outer->children[0]);
    as<VeFormInput>(inner->children[1])->textController.text = "typed without a report";
    as<VeFormInput>(inner->children[0])->textController.text = "ok";

    // Calls the callback a view would call after an edit. The ruled item holds ok, so it passes
    // Required and its report travels up.
    inner->children[0]->callBack(); // the ruled item changed and is valid
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(inner->childrenValue, j(R"({"ruled": "ok", "free": "typed without a report"})"));
    // The outer Column's childrenValue also holds the unreported text, so values were gathered
    // again on the way up.
    EXPECT_EQ(outer->childrenValue["inner"]["free"], "typed without a report");
}

// A node's validation hooks belong to the view that last showed it. Clearing hooks for an older
// view keeps the newer view's hooks. A destroyed view's hooks never run. Clearing the current
// view's hooks removes onValidate.
TEST(VeForm, HooksOfAnEndedViewNeverRun)
{
    VeForm form;
    form.create(j(R"({"nodeType": "InputSingle", "inputType": "text", "name": "t",
                      "rules": [{"ruleType": "Required"}]})"));
    auto &node = *form.nodes[0];

    // Kept on the heap so it can be deleted after newer views exist.
    auto *oldView = new QObject;
    showAsView(node, oldView);
    EXPECT_FALSE(form.validate());

    // A later view of the same node takes over; the old one ending leaves its hooks alone.
    QObject newView;
    showAsView(node, &newView);
    // The old view ends after the new one took over, so the new view's hooks stay and the empty
    // required field still fails.
    node.clearViewHooks(oldView);
    // The response is reset between checks so each validate result reflects only the hooks in
    // place now.
    node.validatorResponse = {};
    EXPECT_FALSE(form.validate());

    // A view destroyed without removing its hooks: the node behaves as never shown.
    auto *lost = new QObject;
    showAsView(node, lost);
    // lost is destroyed without clearViewHooks, yet the next validate must not call into it.
    delete lost;
    delete oldView;
    node.validatorResponse = {};
    EXPECT_TRUE(form.validate());

    showAsView(node, &newView);
    node.clearViewHooks(&newView);
    // Clearing the current view's hooks leaves onValidate empty, so validation passes again.
    EXPECT_FALSE(node.onValidate);
    EXPECT_TRUE(form.validate());
}

// Each malformed description must throw FormTypeError and leave nodes empty, so a bad part
// anywhere in the tree appends no partial form.
TEST(VeForm, MalformedDescriptionsThrowTypeErrorsAndAppendNothing)
{
    // A valid text item prefix; most cases append one wrongly typed field to it.
    const char *item = R"("nodeType": "InputSingle", "inputType": "text")";
    // Besides wrong JSON kinds, the list includes values of the right kind that are still refused:
    // a fractional MinMax bound, very large integers as a bound or a startTime, a string bound, a
    // Password sub-rule given as a number, and a decorator given as a number.
    const std::vector<std::string> cases = {
        R"([])",
        R"("Section")",
        R"({"nodeType": "Section"})",
        R"({"nodeType": "Section", "children": {}})",
        R"({"nodeType": "Section", "children": [1]})",
        R"({"nodeType": "Section", "children": [{"nodeType": "Row"}]})",
        std::string("{") + item + R"(, "name": 1})",
        std::string("{") + item + R"(, "label": true})",
        std::string("{") + item + R"(, "defaultValue": 3})",
        std::string("{") + item + R"(, "active": "yes"})",
        std::string("{") + item + R"(, "rules": {}})",
        std::string("{") + item + R"(, "decorators": "Border"})",
        R"({"nodeType": "InputSingle", "inputType": "select", "options": [{"value": 1}]})",
        R"({"nodeType": "InputSingle", "inputType": "select", "options": [{"key": 1}]})",
        R"({"nodeType": "InputSingle", "inputType": "select", "options": ["a"]})",
        R"({"nodeType": "InputMultiple", "inputType": "checkbox",
            "options": [{"key": "a", "disabled": "no"}]})",
        // rules
        std::string("{") + item + R"(, "rules": ["Required"]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": 5}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "Required", "message": "x"}]})",
        std::string("{") + item +
            R"(, "rules": [{"ruleType": "Required", "message": {"err": 1}}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "Equal", "message": {"hit": []}}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "Required", "active": 0}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "MinMax", "value": 3}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "MinMax", "value": [1.5]}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "NoSpaces", "value": ["1"]}]})",
        std::string("{") + item +
            R"(, "rules": [{"ruleType": "Email", "value": [18446744073709551615]}]})",
        std::string("{") + item + R"(, "rules": [{"ruleType": "Password", "value": [1]}]})",
        std::string("{") + item +
            R"(, "rules": [{"ruleType": "Password", "value": [{"type": "A", "value": "1"}]}]})",
        // decorators
        std::string("{") + item + R"(, "decorators": [{"decoratorType": "Border"}]})",
        std::string("{") + item + R"(, "decorators": [{"decoratorType": "Margin", "value": []}]})",
        std::string("{") + item +
            R"(, "decorators": [{"decoratorType": "OptionsQuery", "value": {"url": 1}}]})",
        std::string("{") + item +
            R"(, "decorators": [{"decoratorType": "Border", "value": {"active": "no"}}]})",
        std::string("{") + item +
            R"(, "decorators": [{"decoratorType": "TimePickerType", "value": {"step": "30"}}]})",
        std::string("{") + item +
            R"(, "decorators": [{"decoratorType": "TimePickerType",
                "value": {"startTime": 9000000000000000000}}]})",
        std::string("{") + item + R"(, "decorators": [7]})",
    };
    for (const auto &text : cases) {
        // Prints the offending description alongside any failed assertion in this iteration.
        SCOPED_TRACE(text);
        // A fresh form for each case, so nodes from an earlier case cannot hide an append.
        VeForm form;
        EXPECT_THROW(form.create(j(text)), FormTypeError);
        EXPECT_TRUE(form.nodes.empty());
    }
}

// kMaxDepth nested Columns are accepted. One more level throws and appends nothing. A shallow tree
// afterwards is accepted again, so the depth count is reset after a throw.
TEST(VeForm, NestingBeyondTheLimitIsATypeError)
{
    // Wraps an empty Column depth - 1 times, giving depth Columns in total; for example, nest(3)
    // loops for i = 1 and 2, giving three levels.
    auto nest = [](int depth) {
        Json node = Json::object({{"nodeType", "Column"}, {"children", Json::array()}});
        for (int i = 1; i < depth; ++i)
            node = Json::object({{"nodeType", "Column"}, {"children", Json::array({node})}});
        return node;
    };
    VeForm form;
    form.create(nest(VeFormFactory::kMaxDepth));
    EXPECT_EQ(form.nodes.size(), 1u);
    EXPECT_THROW(form.create(nest(VeFormFactory::kMaxDepth + 1)), FormTypeError);
    EXPECT_EQ(form.nodes.size(), 1u);
    form.create(nest(3)); // the depth count recovers after a failure
    EXPECT_EQ(form.nodes.size(), 2u);
}

// Pins the toString text of a node and of its options, and the JSON form of an option.
TEST(VeForm, NodeAndOptionTextForms)
{
    VeForm form;
    form.create(j(R"({"nodeType": "InputSingle", "inputType": "select", "label": "room",
        "active": true, "rules": [{"ruleType": "Required", "message": {"err": "pick"}}],
        "options": [{"key": "A", "value": ["x", 1]}, {"key": "B", "disabled": false}]})"));
    auto select = as<VeFormSingleDropDown>(form.nodes[0]);
    // The item name in the text is the label room, since this select has no name field.
    EXPECT_EQ(select->toString(), " Form Item Name:room \n*Active:true \n*Rules:[\n\tClass "
                                  "Name:VeFormItemRuleRequired Name:Required \t Error "
                                  "Message:pick \t Active:true\n\t]");
    // An absent value or disabled prints as null, while toJson leaves out the absent disabled key
    // rather than writing null.
    EXPECT_EQ(select->options[0].toString(), "key:A value:[x, 1] disabled:null");
    EXPECT_EQ(select->options[1].toString(), "key:B value:null disabled:false");
    EXPECT_EQ(select->options[0].toJson(), j(R"({"key": "A", "value": ["x", 1]})"));
}
