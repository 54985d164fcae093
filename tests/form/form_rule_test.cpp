/*
 * Exercises the rule layer on its own. VeFormRuleFactory turns a JSON rule list into item or
 * container rule objects, choosing classes by the nodeType and inputType set on it.
 * VeFormRuleHelper runs those rules over one value or a list of values and gathers error texts in
 * a VeFormRuleValidatorResponse. The cases pin each rule's bounds, the MinMax class chosen per
 * input, the order of errors, the behaviour of the regex rules on huge or pathological texts, the
 * rules' text forms and whole-number parsing.
 */
#include "form_test_support.h"

#include "base/log.h"
#include "form/model/ve_form_rule.h"

#include <QString>

#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::test;

namespace {

// nodeType and inputType are set before createByListMap because they decide which class a rule
// such as MinMax becomes. dynamic_pointer_cast gives a null pointer for any rule that is not an
// item rule.
std::vector<VeFormItemRulePtr> itemRules(const std::string &nodeType, const std::string &inputType,
                                         const std::string &rulesJson)
{
    VeFormRuleFactory factory;
    factory.nodeType = nodeType;
    factory.inputType = inputType;
    std::vector<VeFormItemRulePtr> out;
    for (const auto &rule : factory.createByListMap(j(rulesJson)))
        out.push_back(std::dynamic_pointer_cast<VeFormItemRule>(rule));
    return out;
}

// Runs item rules over an optional text with an empty second argument and keeps only the error
// texts; an empty list means the text passed.
std::vector<std::string> run(const std::vector<VeFormItemRulePtr> &rules,
                             const std::optional<std::string> &text)
{
    return VeFormRuleHelper::itemProcess(rules, {}, text).errors();
}

} // namespace

TEST(VeFormRule, ItemRulesPassAndFailAtTheirBounds)
{
    // One rule description, the input type it is built for, the text to check and whether any
    // error is expected; nullopt means no value at all.
    struct Case
    {
        const char *inputType;
        const char *rule;
        std::optional<std::string> text;
        bool fails;
    };
    const char *single = "InputSingle";
    // For a number field, MinMax compares the parsed value: surrounding spaces, hex and a plus
    // sign are accepted but an inner space fails, a number too large to parse passes, and with a
    // single bound nothing is too big. For checkboxes the text is a count. Email [1, 1] wants
    // exactly one address somewhere in the text. An unknown Password sub-rule type is dropped,
    // while an inactive one still applies.
    const std::vector<std::pair<const char *, Case>> cases = {
        {single, {"text", R"({"ruleType": "Required"})", "", true}},
        {single, {"text", R"({"ruleType": "Required"})", std::nullopt, true}},
        {single, {"text", R"({"ruleType": "Required"})", " ", false}},
        {single, {"text", R"({"ruleType": "MinMax", "value": [3, 8]})", "ab", true}},
        {single, {"text", R"({"ruleType": "MinMax", "value": [3, 8]})", "abc", false}},
        {single, {"text", R"({"ruleType": "MinMax", "value": [3, 8]})", "abcdefgh", false}},
        {single, {"text", R"({"ruleType": "MinMax", "value": [3, 8]})", "abcdefghi", true}},
        // length in UTF-16 code units: é is one, an emoji two
        {single, {"text", R"({"ruleType": "MinMax", "value": [2, 2]})", "\xC3\xA9", true}},
        {single, {"text", R"({"ruleType": "MinMax", "value": [2, 2]})", "\xF0\x9F\x98\x80", false}},
        {"InputMultiple",
         {"checkbox", R"({"ruleType": "MinMax", "value": [1, 2]})", std::nullopt, true}},
        {"InputMultiple", {"checkbox", R"({"ruleType": "MinMax", "value": [1, 2]})", "1", false}},
        {"InputMultiple", {"checkbox", R"({"ruleType": "MinMax", "value": [1, 2]})", "2", false}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10, 20]})", "abc", true}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10, 20]})", " 15 ", false}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10, 20]})", "0x10", false}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10, 20]})", "+12", false}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10, 20]})", "1 5", true}},
        {single,
         {"number", R"({"ruleType": "MinMax", "value": [-5, 0]})", "99999999999999999999", false}},
        {single, {"number", R"({"ruleType": "MinMax", "value": [10]})", "100000", false}},
        {single, {"text", R"({"ruleType": "NoSpaces", "value": [0, 0]})", "a b", true}},
        {single, {"text", R"({"ruleType": "NoSpaces", "value": [0, 0]})", "ab", false}},
        {single,
         {"text", R"({"ruleType": "NoSpaces", "value": [0, 0]})",
          "a\xC2\xA0"
          "b",
          true}},
        {single, {"text", R"({"ruleType": "NoSpaces"})", " a b ", false}},
        {single, {"text", R"({"ruleType": "Email", "value": [1, 1]})", "me@example.com", false}},
        {single,
         {"text", R"({"ruleType": "Email", "value": [1, 1]})", "to: me@example.com!", false}},
        {single, {"text", R"({"ruleType": "Email", "value": [1, 1]})", "a@b.io, c@d.io", true}},
        {single, {"text", R"({"ruleType": "Email", "value": [1, 1]})", "nobody", true}},
        {single, {"text", R"({"ruleType": "Email", "value": [1, 1]})", "x@[10.0.0.1]", false}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "A", "value": [1]}]})", "abc",
          true}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "A", "value": [1]}]})", "abC",
          false}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "a", "value": [2]}]})", "aB",
          true}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "1", "value": [1]}]})", "a1",
          false}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "*", "value": [1]}]})", "a]b",
          false}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "*", "value": [1]}]})", "a[b",
          false}},
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "*", "value": [1]}]})", "ab",
          true}},
        // an unknown sub-rule type is dropped; an inactive sub-rule still counts
        {single,
         {"text", R"({"ruleType": "Password", "value": [{"type": "B", "value": [1]}]})", "ab",
          false}},
        {single,
         {"text",
          R"({"ruleType": "Password", "value": [{"type": "A", "value": [1], "active": false}]})",
          "ab", true}},
    };
    for (const auto &[nodeType, c] : cases) {
        SCOPED_TRACE(std::string(c.rule) + " on " + c.text.value_or("<absent>"));
        auto rules = itemRules(nodeType, c.inputType, std::string("[") + c.rule + "]");
        ASSERT_EQ(rules.size(), 1u);
        // Only whether any error appeared is compared; the error texts and their order are pinned
        // in a later test.
        EXPECT_EQ(!run(rules, c.text).empty(), c.fails);
    }
}

// A 200000-character local part before one domain must still count as one address, and one space
// between two long runs must still be found.
TEST(VeFormRule, PatternsCountMatchesInLongTexts)
{
    // A pasted text of this size overflows the stack of a recursive regex matcher.
    const std::string local(200000, 'a');
    auto email = itemRules("InputSingle", "text", R"([{"ruleType": "Email", "value": [1, 1]}])");
    EXPECT_TRUE(run(email, local + "@example.com").empty());
    auto spaces =
        itemRules("InputSingle", "text", R"([{"ruleType": "NoSpaces", "value": [0, 0]}])");
    EXPECT_FALSE(run(spaces, local + " " + local).empty());
}

TEST(VeFormRule, NoSpacesCountsExactlyEcmaScriptWhiteSpace)
{
    // Every character ECMAScript's \s matches, and the three the engine's own class gets wrong.
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                               0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                               0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    // Characters outside the set, which must not fail the rule.
    const char32_t others[] = {0x85, 0x180E, 0x200B, 0x1C, 'a'};
    auto rules = itemRules("InputSingle", "text", R"([{"ruleType": "NoSpaces", "value": [0, 0]}])");
    // Each code point goes through one QChar, so each value in both arrays fits in 16 bits; its
    // UTF-8 text sits between a and b.
    const auto text = [](char32_t c) {
        return "a" + QString(QChar(char16_t(c))).toStdString() + "b";
    };
    // NoSpaces with [0, 0] allows no whitespace at all, so any single such character fails the
    // rule.
    for (char32_t c : spaces)
        EXPECT_FALSE(run(rules, text(c)).empty()) << std::hex << unsigned(c);
    for (char32_t c : others)
        EXPECT_TRUE(run(rules, text(c)).empty()) << std::hex << unsigned(c);
}

TEST(VeFormRule, PatternTheEngineGivesUpOnFailsTheRule)
{
    // Backtracking over "a.a.a…." before the address exhausts the engine's match limit; the one
    // address after it must not be read as no address at all.
    std::string dotted;
    for (int i = 0; i < 25000; ++i)
        dotted += "a.";
    LogCapture capture;
    const auto text = dotted + "@ x@y.com";
    // Each bound, including ranges that would accept zero matches, must give exactly one error
    // when the engine gives up.
    for (const char *value : {"[1, 1]", "[0, 5]", "[0]"}) {
        auto email = itemRules("InputSingle", "text",
                               std::string(R"([{"ruleType": "Email", "value": )") + value + "}]");
        EXPECT_EQ(run(email, text).size(), 1u) << value;
    }
    EXPECT_TRUE(capture.contains("could not be matched"));
    auto email = itemRules("InputSingle", "text", R"([{"ruleType": "Email", "value": [1, 1]}])");
    // A short dotted prefix stays within the limit, so the address after it is found and counted
    // once.
    EXPECT_TRUE(run(email, "a.a.a.@ x@y.com").empty());
}

// MinMax becomes a length rule for text, select, radio and singleButton single inputs, and a value
// rule for number, dateTime, time and every multiple input listed. A password input, a multiple
// text input and a Section get no MinMax rule.
TEST(VeFormRule, MinMaxClassDependsOnNodeAndInputType)
{
    const std::vector<std::tuple<const char *, const char *, const char *>> cases = {
        {"InputSingle", "text", "VeFormRuleLengthMinMax"},
        {"InputSingle", "select", "VeFormRuleLengthMinMax"},
        {"InputSingle", "radio", "VeFormRuleLengthMinMax"},
        {"InputSingle", "singleButton", "VeFormRuleLengthMinMax"},
        {"InputSingle", "number", "VeFormRuleValueMinMax"},
        {"InputSingle", "dateTime", "VeFormRuleValueMinMax"},
        {"InputSingle", "time", "VeFormRuleValueMinMax"},
        {"InputMultiple", "select", "VeFormRuleValueMinMax"},
        {"InputMultiple", "checkbox", "VeFormRuleValueMinMax"},
        {"InputMultiple", "multipleButtons", "VeFormRuleValueMinMax"},
        {"InputSingle", "password", nullptr},
        {"InputMultiple", "text", nullptr},
        {"Section", "text", nullptr},
    };
    for (const auto &[nodeType, inputType, className] : cases) {
        SCOPED_TRACE(std::string(nodeType) + "/" + inputType);
        VeFormRuleFactory factory;
        factory.nodeType = nodeType;
        factory.inputType = inputType;
        auto rule = factory._classification(j(R"({"ruleType": "MinMax", "value": [1]})"));
        if (!className) {
            EXPECT_FALSE(rule);
            continue;
        }
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->className(), className);
    }
    // Without nodeType or inputType set, an unknown ruleType or a missing one yields nothing, and
    // createByListMap drops an inactive Required.
    VeFormRuleFactory factory;
    EXPECT_FALSE(factory._classification(j(R"({"ruleType": "Unknown"})")));
    EXPECT_FALSE(factory._classification(j(R"({"message": {"err": "x"}})")));
    EXPECT_TRUE(
        factory.createByListMap(j(R"([{"ruleType": "Required", "active": false}])")).empty());
}

TEST(VeFormRule, RulesRunLastToFirstSoTheEarliestFailingTextIsShownLast)
{
    LogCapture capture;
    auto rules = itemRules("InputSingle", "text", R"([
        {"ruleType": "Required", "message": {"err": "Name is required"}},
        {"ruleType": "MinMax", "value": [3, 8], "message": {"err": "3 to 8 characters"}}])");
    // Rules are evaluated last to first and each failure is appended, so an empty name gives the
    // MinMax message first and Required's message last.
    const auto errors = run(rules, "");
    EXPECT_EQ(errors, (std::vector<std::string>{"3 to 8 characters", "Name is required"}));
    // The logged trace for the length rule: empty text has length 0, below min 3, so the rule
    // fails.
    EXPECT_TRUE(capture.contains("Class Name:VeFormRuleLengthMinMax InRange:true Data:0 Min:3 "
                                 "(inRange && data < min) || (!inRange && data > min) => true"));

    // Only a rule whose min exceeds its max can add two errors; without a message the default.
    auto odd = itemRules("InputSingle", "number", R"([{"ruleType": "MinMax", "value": [5, 1]}])");
    // With min 5 and max 1, the value 3 is both below the min and above the max, so both checks
    // append the default message.
    EXPECT_EQ(run(odd, "3"),
              (std::vector<std::string>{"This Field is Required", "This Field is Required"}));
    EXPECT_TRUE(capture.contains("Class Name:VeFormRuleValueMinMax InRange:true Data:3 Max:1 "
                                 "(inRange && data > max) || (!inRange && data < max) => true"));
}

// Equal gives one error when any neighbours differ, and none for equal texts or a single one.
// Range gives one error when neighbours descend, and none for one value or none; hex and negative
// texts are parsed.
TEST(VeFormRule, ContainerRulesCompareNeighboursAndAddAtMostOneError)
{
    VeFormRuleFactory factory;
    factory.nodeType = "Section";
    auto rules = factory.createByListMap(j(R"([{"ruleType": "Equal", "message": {"err": "eq"}},
                                               {"ruleType": "Range", "message": {"err": "up"}}])"));
    ASSERT_EQ(rules.size(), 2u);
    auto equal = std::dynamic_pointer_cast<VeFormConatinerRule>(rules[0]);
    auto range = std::dynamic_pointer_cast<VeFormConatinerRule>(rules[1]);
    ASSERT_TRUE(equal && range);
    using Texts = std::vector<std::string>;
    const std::vector<std::tuple<VeFormConatinerRulePtr, Texts, std::size_t>> cases = {
        {equal, {"a", "a", "b"}, 1},
        {equal, {"a", "b", "c"}, 1},
        {equal, {"a", "a"}, 0},
        {equal, {"only"}, 0},
        {range, {"1", "3", "2"}, 1},
        {range, {"3", "2", "1"}, 1},
        {range, {"1", "1", "x"}, 1},
        {range, {"0", "x", "0"}, 0},
        {range, {"5"}, 0},
        {range, {}, 0},
        {range, {"-1", "0x2", "3"}, 0},
    };
    for (const auto &[rule, values, count] : cases) {
        SCOPED_TRACE(rule->className() + " " + listText(values));
        EXPECT_EQ(rule->validator({}, values).errors().size(), count);
    }
    // containerProcess also runs its rules last to first: 2 before 1 breaks Range and differs for
    // Equal, so up comes before eq.
    auto both = VeFormRuleHelper::containerProcess({equal, range}, {}, {"2", "1"});
    EXPECT_EQ(both.errors(), (Texts{"up", "eq"}));
}

// Responses compare by the identity of their shared error list, not by its content. Two separately
// filled lists differ even with the same text, while a copy shares its source's list.
TEST(VeFormRule, ResponsesAreEqualOnlyWhenTheyShareOneList)
{
    VeFormRuleValidatorResponse a;
    VeFormRuleValidatorResponse b;
    a.errors().push_back("x");
    b.errors().push_back("x");
    EXPECT_FALSE(a == b);
    VeFormRuleValidatorResponse sameList = a;
    EXPECT_TRUE(a == sameList);
    VeFormItemRuleRequired required;
    EXPECT_TRUE(required.addErr(a) == a); // addErr appends to the very same response
    // Required's default message is appended after x in the shared list.
    EXPECT_EQ(a.toString(), "[x, This Field is Required]");
}

TEST(VeFormRule, RequiredMarkDateBoundsAndButtonCap)
{
    auto factoryRules = [](const char *json) {
        VeFormRuleFactory factory;
        factory.nodeType = "InputSingle";
        factory.inputType = "dateTime";
        return factory.createByListMap(j(json));
    };
    // isRequired is true when the list holds Required, MinMax or NoSpaces, and false for Password
    // alone or an empty list.
    EXPECT_TRUE(VeFormRuleHelper::isRequired(factoryRules(R"([{"ruleType": "Required"}])")));
    EXPECT_TRUE(VeFormRuleHelper::isRequired(factoryRules(R"([{"ruleType": "MinMax"}])")));
    EXPECT_TRUE(VeFormRuleHelper::isRequired(factoryRules(R"([{"ruleType": "NoSpaces"}])")));
    EXPECT_FALSE(VeFormRuleHelper::isRequired(factoryRules(R"([{"ruleType": "Password"}])")));
    EXPECT_FALSE(VeFormRuleHelper::isRequired({}));

    auto dated = itemRules("InputSingle", "dateTime", R"([{"ruleType": "Required"},
        {"ruleType": "MinMax", "value": [1700000000000]},
        {"ruleType": "MinMax", "value": [1, 2]}])");
    LogCapture capture;
    // getFirstDate takes the first MinMax's min as epoch milliseconds in local time. getLastDate
    // returns nullopt and logs a RangeError instead of throwing.
    EXPECT_EQ(VeFormRuleHelper::getFirstDate(dated),
              QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::LocalTime));
    EXPECT_EQ(VeFormRuleHelper::getLastDate(dated), std::nullopt);
    EXPECT_TRUE(capture.contains("RangeError"));
    EXPECT_EQ(VeFormRuleHelper::getFirstDate({}), std::nullopt);

    // max reads the second entry of value: [1, 2] gives 2. Once value is emptied, it returns
    // nullopt and logs a RangeError instead of throwing.
    auto minMax = std::dynamic_pointer_cast<VeFormItemRuleMinMax>(dated[2]);
    EXPECT_EQ(minMax->max(), 2);
    minMax->value.clear();
    capture.clear();
    EXPECT_EQ(minMax->max(), std::nullopt);
    EXPECT_TRUE(capture.contains("RangeError"));
}

TEST(VeFormRule, TextFormsAndPatterns)
{
    auto rules = itemRules("InputSingle", "text", R"([
        {"ruleType": "Required", "message": {"hit": "h", "err": "e"}},
        {"ruleType": "MinMax", "value": [1, 2], "active": true},
        {"ruleType": "Password", "value": [{"type": "A", "ruleType": "Cap", "value": [1]}]}])");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]->toString(),
              "Class Name:VeFormItemRuleRequired Name:Required \t Error Message:e \t Active:true");
    EXPECT_EQ(rules[0]->message->toJson(), j(R"({"hit": "h", "err": "e"})"));
    EXPECT_EQ(rules[1]->toString(), "Class Name:VeFormRuleLengthMinMax Rule Name:MinMax \t "
                                    "Value:[1, 2] \t Error Message:null \t Active:true");
    auto password = std::dynamic_pointer_cast<VeFormItemRulePassword>(rules[2]);
    ASSERT_EQ(password->regRules.size(), 1u);
    EXPECT_EQ(password->regRules[0]->toString(),
              "Class Name:VeFormRuleRegCapitalLetter Rule Name:Cap \t Reg:[A-Z]  \t Value:[1]  \t "
              "Error Message:null  \t Active:true");

    EXPECT_EQ(VeFormRuleRegSpecialLetter().reg(), "[!@#$%^&*(){}[\\]<>?/|.,:;_-]");
    EXPECT_EQ(VeFormRuleNoSpaces().reg(), "[\\s]");
    EXPECT_EQ(VeFormRuleRegNumber().reg(), "\\d");
    // Only the email pattern's length, its start and one fragment are pinned here.
    const std::string email = VeFormRuleRegEmail().reg();
    EXPECT_EQ(email.size(), 325u);
    EXPECT_EQ(email.substr(0, 30), "(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]");
    EXPECT_NE(email.find("|\"(?:[\x01-\x08\x0b\x0c\x0e-\x1f!#-[]-\x7f]"), std::string::npos);
}

// parseWholeNumber trims surrounding whitespace and accepts a sign and a 0x prefix with either
// sign, across the full int64 range. It returns nullopt on overflow, empty text, a bare sign or
// prefix, a fraction or trailing letters.
TEST(VeFormRule, ValueParsingFollowsWholeNumberSyntax)
{
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"42", 42},
        {"  -7\t", -7},
        {"0x1F", 31},
        {"-0x10", -16},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"1.5", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseWholeNumber(text), expected);
    }
}
