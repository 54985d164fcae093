/*
 * Defines the validation rules and the factories that build them from JSON. VeFormRuleFactory
 * picks a rule class from "ruleType", and for MinMax also from the owning node's nodeType and
 * inputType. Password rules build their sub-rules through VeFormRuleRegFactory. Item rules take
 * the optional text an item's dataConversion yields, container rules take the ordered texts of the
 * children's values, and VeFormRuleHelper runs a list of either kind, threading one response
 * through every rule. MinMax rules share one bound check over a number each subclass derives from
 * the text: a length, a parsed whole number or a regex match count.
 */
#include "form/model/ve_form_rule.h"

#include "base/log.h"

#include <QRegularExpression>
#include <QString>

#include <limits>

namespace cuewise {

namespace {

// Used whenever a rule has no message, or its message has no "err".
const char *kDefaultErr = "This Field is Required";

std::string boolText(bool b)
{
    return b ? "true" : "false";
}

std::string wholeListText(const std::vector<std::int64_t> &list)
{
    std::vector<std::string> parts;
    for (auto v : list)
        parts.push_back(std::to_string(v));
    return listText(parts);
}

// The texts an index error writes, as the log shows them.
std::string indexErrorText(std::size_t index, std::size_t length)
{
    // Example: index 1 into an empty list gives the "range is empty: 1" form; index 2 into a list
    // of 2 gives "should be less than 2: 2".
    if (length == 0)
        return "RangeError (index): Invalid value: Valid value range is empty: " +
               std::to_string(index);
    return "RangeError (index): Index out of range: index should be less than " +
           std::to_string(length) + ": " + std::to_string(index);
}

// Patterns are written with \xNN for characters that cannot stand in source text; this turns
// them into the characters themselves.
std::string decodeHexEscapes(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            // Skips the backslash, the 'x' and both hex digits: the i += 3 here plus the loop's
            // own increment.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

const QRegularExpression &compiled(const std::string &pattern)
{
    // A handful of fixed patterns: compile each once.
    static std::vector<std::pair<std::string, std::unique_ptr<QRegularExpression>>> cache;
    for (const auto &[p, re] : cache)
        if (p == pattern)
            return *re;
    auto re = std::make_unique<QRegularExpression>(QString::fromStdString(pattern));
    re->optimize();
    cache.emplace_back(pattern, std::move(re));
    return *cache.back().second;
}

} // namespace

// ---- message and base rule -------------------------------------------------------------------

void VeFormRuleMessage::fromJson(const Json &json)
{
    hit = formjson::optString(json, "hit");
    err = formjson::optString(json, "err");
}

Json VeFormRuleMessage::toJson() const
{
    Json out = Json::object();
    // Absent fields are written as JSON null, so both keys are always present.
    out["hit"] = hit ? Json(*hit) : Json();
    out["err"] = err ? Json(*err) : Json();
    return out;
}

void VeFormRule::fromJson(const Json &json)
{
    // A missing "message" clears any earlier message, while a missing "active" below leaves the
    // flag as it was.
    if (const Json *m = formjson::optObject(json, "message")) {
        VeFormRuleMessage msg;
        msg.fromJson(*m);
        message = msg;
    } else {
        message.reset();
    }
    ruleType = formjson::optString(json, "ruleType");
    if (auto a = formjson::optBool(json, "active"))
        active = *a;
}

VeFormRuleValidatorResponse VeFormRule::addErr(VeFormRuleValidatorResponse response) const
{
    // Works on the copy passed in, so the caller sees the error only through the returned
    // response.
    response.errors().push_back(message && message->err ? *message->err : kDefaultErr);
    return response;
}

std::string VeFormRule::errText() const
{
    return message && message->err ? *message->err : "null";
}

std::string VeFormRule::ruleTypeText() const
{
    return ruleType ? *ruleType : "null";
}

std::string VeFormRule::toString() const
{
    return "Class Name:" + className() + " Name:" + ruleTypeText() +
           " \t Error Message:" + errText() + " \t Active:" + boolText(active);
}

// ---- item rules ------------------------------------------------------------------------------

VeFormRuleValidatorResponse
VeFormItemRuleRequired::validator(VeFormRuleValidatorResponse response,
                                  const std::optional<std::string> &text) const
{
    // A missing text and an empty one both fail, so an unchosen value and an empty input are
    // caught alike.
    if (!text || text->empty())
        return addErr(response);
    return response;
}

void VeFormItemRuleMinMax::fromJson(const Json &json)
{
    VeFormRule::fromJson(json);
    // An absent "value" leaves no bounds, and each bound check in process is then skipped.
    value = formjson::optInt64List(json, "value").value_or(std::vector<std::int64_t>{});
}

std::optional<std::int64_t> VeFormItemRuleMinMax::splitList(const std::vector<std::int64_t> &list,
                                                            std::size_t index)
{
    // Index 0 is the lower bound and index 1 the upper, so a one-element list sets only a minimum.
    if (index < list.size())
        return list[index];
    return std::nullopt;
}

VeFormRuleValidatorResponse VeFormItemRuleMinMax::process(VeFormRuleValidatorResponse response,
                                                          std::int64_t data) const
{
    const auto min = splitList(value, 0);
    const auto max = splitList(value, 1);
    // Bounds are inclusive: with value [2, 5], only data below 2 or above 5 reaches these
    // branches.
    if (min && data < *min) {
        log("Class Name:" + className() + " InRange:" + boolText(inRange) +
            " Data:" + std::to_string(data) + " Min:" + std::to_string(*min) +
            " (inRange && data < min) || (!inRange && data > min) => " + "true");
        addErr(response);
    }
    if (max && data > *max) {
        log("Class Name:" + className() + " InRange:" + boolText(inRange) +
            " Data:" + std::to_string(data) + " Max:" + std::to_string(*max) +
            " (inRange && data > max) || (!inRange && data < max) => " + "true");
        addErr(response);
    }
    return response;
}

VeFormRuleValidatorResponse
VeFormItemRuleMinMax::validator(VeFormRuleValidatorResponse response,
                                const std::optional<std::string> &text) const
{
    // Each subclass supplies dataConversion, which turns the item's text into the number being
    // bounded.
    return process(response, dataConversion(text));
}

std::optional<std::int64_t> VeFormItemRuleMinMax::max() const
{
    // Gives the last element, which is the upper bound only in a two-element list. An empty list
    // logs an index error and gives nothing.
    if (value.empty()) {
        log(indexErrorText(0, 0));
        return std::nullopt;
    }
    return value.back();
}

std::string VeFormItemRuleMinMax::toString() const
{
    return "Class Name:" + className() + " Rule Name:" + ruleTypeText() +
           " \t Value:" + wholeListText(value) + " \t Error Message:" + errText() +
           " \t Active:" + boolText(active);
}

std::int64_t VeFormRuleLengthMinMax::dataConversion(const std::optional<std::string> &text) const
{
    // Counts UTF-16 code units, not bytes. "é" counts 1 though it takes 2 bytes in UTF-8, a
    // character outside the Basic Multilingual Plane counts 2, and a missing text counts 0.
    return text ? QString::fromStdString(*text).size() : 0;
}

std::int64_t VeFormRuleValueMinMax::dataConversion(const std::optional<std::string> &text) const
{
    if (!text)
        return 0;
    // Missing or unparsable text counts as 0, so "abc" meets a minimum of 0 but falls below a
    // minimum of 1.
    return parseWholeNumber(*text).value_or(0);
}

std::optional<std::int64_t> VeFormRuleReg::matchCount(const std::optional<std::string> &text) const
{
    // Compiles enginePattern(), which NoSpaces overrides; reg() is what toString prints.
    const auto &re = compiled(enginePattern());
    const QString subject = QString::fromStdString(text.value_or(""));
    std::int64_t count = 0;
    qsizetype offset = 0;
    // By hand rather than globalMatch(), which ends silently when the engine gives up: a match
    // that is neither found nor valid is that case.
    while (offset <= subject.size()) {
        const QRegularExpressionMatch m = re.match(subject, offset);
        if (!m.hasMatch()) {
            if (!m.isValid())
                return std::nullopt;
            break;
        }
        ++count;
        // An empty match advances one position so the loop cannot stop at the same spot forever.
        // Offset may equal the size, so an empty match at the very end still counts. Example:
        // [a-z] on "aB c" matches at 0 and 3, then finds nothing from 4, giving 2.
        offset = m.capturedEnd() > m.capturedStart() ? m.capturedEnd() : m.capturedEnd() + 1;
    }
    return count;
}

std::int64_t VeFormRuleReg::dataConversion(const std::optional<std::string> &text) const
{
    // A failed match counts as 0 here; validator treats that case separately.
    return matchCount(text).value_or(0);
}

VeFormRuleValidatorResponse VeFormRuleReg::validator(VeFormRuleValidatorResponse response,
                                                     const std::optional<std::string> &text) const
{
    const auto count = matchCount(text);
    // A failed match is an error of its own, added without checking any bound.
    if (!count) {
        log("Class Name:" + className() + " the pattern could not be matched against a text of " +
            std::to_string(text ? text->size() : 0) + " bytes");
        return addErr(response);
    }
    return process(response, *count);
}

std::string VeFormRuleReg::toString() const
{
    return "Class Name:" + className() + " Rule Name:" + ruleTypeText() + " \t Reg:" + reg() +
           "  \t Value:" + wholeListText(value) + "  \t Error Message:" + errText() +
           "  \t Active:" + boolText(active);
}

std::string VeFormRuleRegCapitalLetter::reg() const
{
    return "[A-Z]";
}

std::string VeFormRuleRegLowercaseLetter::reg() const
{
    return "[a-z]";
}

std::string VeFormRuleRegNumber::reg() const
{
    return R"(\d)";
}

std::string VeFormRuleRegSpecialLetter::reg() const
{
    return R"([!@#$%^&*(){}[\]<>?/|.,:;_-])";
}

std::string VeFormRuleNoSpaces::reg() const
{
    return R"([\s])";
}

std::string VeFormRuleNoSpaces::enginePattern() const
{
    // The engine matches this explicit character class in place of the \s that reg() shows.
    return "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
           "\\x{205F}\\x{3000}\\x{FEFF}]";
}

std::string VeFormRuleRegEmail::reg() const
{
    // The escapes are decoded once, on first use, and kept for every later call; compiled() then
    // caches the expression itself.
    static const std::string pattern = decodeHexEscapes(
        R"re((?:[a-z0-9!#$%&'*+/=?^_\x60{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_\x60{|}~-]+)*|\x22(?:[\x01-\x08\x0b\x0c\x0e-\x1f!#-[]-\x7f]|\[\x01-\x09\x0b\x0c\x0e-\x7f])*\x22)@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f!-ZS-\x7f]|\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re");
    return pattern;
}

void VeFormItemRulePassword::fromJson(const Json &json)
{
    VeFormRule::fromJson(json);
    // Sub-rules are appended rather than replacing regRules, so reading a second description adds
    // to the list.
    if (const Json *list = formjson::optArray(json, "value")) {
        auto made = VeFormRuleRegFactory().create(*list);
        regRules.insert(regRules.end(), made.begin(), made.end());
    }
}

VeFormRuleValidatorResponse
VeFormItemRulePassword::validator(VeFormRuleValidatorResponse response,
                                  const std::optional<std::string> &text) const
{
    // Runs the sub-rules through the helper on the same text, threading the response passed in.
    std::vector<VeFormItemRulePtr> rules(regRules.begin(), regRules.end());
    return VeFormRuleHelper::itemProcess(rules, response, text);
}

// ---- container rules -------------------------------------------------------------------------

VeFormRuleValidatorResponse
VeFormConatinerRule::validator(VeFormRuleValidatorResponse response,
                               const std::vector<std::string> &values) const
{
    // Compares neighbours only and stops at the first failing pair, adding a single error.
    // Example: Range over "1","5","3" fails at ("5","3"), and Equal over "a","a","b" fails at
    // ("a","b"). Fewer than two values never fail.
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (fails(values[i - 1], values[i]))
            return addErr(response);
    }
    return response;
}

bool VeFormContainerRuleEqual::fails(const std::string &a, const std::string &b) const
{
    return a != b;
}

bool VeFormContainerRuleRange::fails(const std::string &a, const std::string &b) const
{
    // Requires non-decreasing order. Text that is not a whole number counts as 0, so "x" followed
    // by "-1" fails because 0 > -1.
    return parseWholeNumber(a).value_or(0) > parseWholeNumber(b).value_or(0);
}

// ---- factories -------------------------------------------------------------------------------

std::vector<VeFormRulePtr> VeFormRuleFactory::createByListMap(const Json &list) const
{
    std::vector<VeFormRulePtr> rules;
    for (const Json &element : list) {
        auto rule = _classification(element);
        // Rules with no known class (null) and inactive rules are both left out; the rest keep
        // their order.
        if (rule && rule->active)
            rules.push_back(rule);
    }
    return rules;
}

VeFormRulePtr VeFormRuleFactory::_classification(const Json &json) const
{
    formjson::requireObject(json, "a rule");
    const auto type = formjson::optString(json, "ruleType");
    // A missing "ruleType" gives no rule.
    if (!type)
        return nullptr;
    const std::string input = inputType.value_or("");
    const std::string node = nodeType.value_or("");
    std::shared_ptr<VeFormItemRuleMinMax> minMax;
    if (*type == "Required") {
        auto rule = std::make_shared<VeFormItemRuleRequired>();
        rule->fromJson(json);
        return rule;
    }
    if (*type == "MinMax") {
        // MinMax depends on the owning node. On InputMultiple it bounds the count the item
        // reports. On InputSingle, number, dateTime and time parse the item's text as a number,
        // while text, select, radio and singleButton bound the length of that text. Any other
        // pairing gives no rule. Example: MinMax [1, 3] on a checkbox bounds how many boxes are
        // chosen.
        if (node == "InputMultiple") {
            if (input == "select" || input == "checkbox" || input == "multipleButtons")
                minMax = std::make_shared<VeFormRuleValueMinMax>();
        } else if (node == "InputSingle") {
            if (input == "number" || input == "dateTime" || input == "time")
                minMax = std::make_shared<VeFormRuleValueMinMax>();
            else if (input == "text" || input == "select" || input == "radio" ||
                     input == "singleButton")
                minMax = std::make_shared<VeFormRuleLengthMinMax>();
        }
        if (!minMax)
            return nullptr;
    } else if (*type == "NoSpaces") {
        // NoSpaces and Email fall through to the shared fromJson below, so their "value" list is
        // read as match-count bounds.
        minMax = std::make_shared<VeFormRuleNoSpaces>();
    } else if (*type == "Email") {
        minMax = std::make_shared<VeFormRuleRegEmail>();
    } else if (*type == "Password") {
        auto rule = std::make_shared<VeFormItemRulePassword>();
        rule->fromJson(json);
        return rule;
    } else if (*type == "Range" || *type == "Equal") {
        // Range and Equal are container rules. Items keep only item rules when they validate, so
        // placing one of these on an item has no effect.
        VeFormRulePtr rule;
        if (*type == "Range")
            rule = std::make_shared<VeFormContainerRuleRange>();
        else
            rule = std::make_shared<VeFormContainerRuleEqual>();
        rule->fromJson(json);
        return rule;
    } else {
        return nullptr;
    }
    minMax->fromJson(json);
    return minMax;
}

std::vector<std::shared_ptr<VeFormRuleReg>> VeFormRuleRegFactory::create(const Json &list) const
{
    std::vector<std::shared_ptr<VeFormRuleReg>> rules;
    for (const Json &element : list) {
        // A non-object element throws here, while an object whose "type" is missing, not a string
        // or unknown is skipped.
        if (!element.is_object())
            throw FormTypeError("\"value\" of a password rule must be an array of objects");
        if (auto rule = _classification(element))
            rules.push_back(rule);
    }
    return rules;
}

std::shared_ptr<VeFormRuleReg> VeFormRuleRegFactory::_classification(const Json &json) const
{
    formjson::requireObject(json, "a password sub-rule");
    auto it = json.find("type");
    if (it == json.end() || !it->is_string())
        return nullptr;
    const std::string type = it->get<std::string>();
    std::shared_ptr<VeFormRuleReg> rule;
    if (type == "A")
        rule = std::make_shared<VeFormRuleRegCapitalLetter>();
    else if (type == "a")
        rule = std::make_shared<VeFormRuleRegLowercaseLetter>();
    else if (type == "*")
        rule = std::make_shared<VeFormRuleRegSpecialLetter>();
    else if (type == "1")
        rule = std::make_shared<VeFormRuleRegNumber>();
    else
        return nullptr;
    // Sub-rules read the same keys as any rule, including "value" bounds on their match count.
    // Example: {"type":"1","value":[2]} sets a minimum of two digit matches.
    rule->fromJson(json);
    return rule;
}

// ---- helper ----------------------------------------------------------------------------------

bool VeFormRuleHelper::isRequired(const std::vector<VeFormRulePtr> &rules)
{
    for (const auto &rule : rules) {
        // A MinMax rule also counts as required, even one whose minimum is 0.
        if (dynamic_cast<const VeFormItemRuleRequired *>(rule.get()) ||
            dynamic_cast<const VeFormItemRuleMinMax *>(rule.get()))
            return true;
    }
    return false;
}

template<class Rule, class Input>
VeFormRuleValidatorResponse
VeFormRuleHelper::process(const std::vector<std::shared_ptr<Rule>> &rules,
                          VeFormRuleValidatorResponse response, const Input &input)
{
    // A copy: a rule may not change the list it is run from.
    auto remaining = rules;
    // Runs from the back, so the last rule in the list runs first and its errors come first.
    // Example: for [A, B] with both failing, B's error precedes A's.
    while (!remaining.empty()) {
        auto rule = remaining.back();
        remaining.pop_back();
        response = rule->validator(response, input);
    }
    return response;
}

VeFormRuleValidatorResponse
VeFormRuleHelper::itemProcess(const std::vector<VeFormItemRulePtr> &rules,
                              VeFormRuleValidatorResponse response,
                              const std::optional<std::string> &text)
{
    return process(rules, std::move(response), text);
}

VeFormRuleValidatorResponse
VeFormRuleHelper::containerProcess(const std::vector<VeFormConatinerRulePtr> &rules,
                                   VeFormRuleValidatorResponse response,
                                   const std::vector<std::string> &values)
{
    return process(rules, std::move(response), values);
}

namespace {

// Uses the first MinMax rule only; other rules are skipped and later MinMax rules are never
// consulted. A missing bound logs an index error and gives nothing. The stored number is read as
// milliseconds since the epoch, in local time.
std::optional<QDateTime> dateBound(const std::vector<VeFormItemRulePtr> &rules, std::size_t index)
{
    for (const auto &rule : rules) {
        auto minMax = dynamic_cast<const VeFormItemRuleMinMax *>(rule.get());
        if (!minMax)
            continue;
        if (index >= minMax->value.size()) {
            log(indexErrorText(index, minMax->value.size()));
            return std::nullopt;
        }
        return localDateTimeFromMs(minMax->value[index]);
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> VeFormRuleHelper::getFirstDate(const std::vector<VeFormItemRulePtr> &rules)
{
    return dateBound(rules, 0);
}

std::optional<QDateTime> VeFormRuleHelper::getLastDate(const std::vector<VeFormItemRulePtr> &rules)
{
    return dateBound(rules, 1);
}

// ---- numbers and dates -----------------------------------------------------------------------

std::optional<std::int64_t> parseWholeNumber(const std::string &text)
{
    // Trims surrounding whitespace, then accepts an optional sign, an optional 0x or 0X prefix and
    // at least one digit. Example: " -0x1F " gives -31, while "+", "0x" and "" give nothing.
    const std::string s = QString::fromStdString(text).trimmed().toStdString();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return std::nullopt;
    // Accumulate the magnitude; the negative range holds one more than the positive.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Tests magnitude*base + digit > limit without overflowing. For the positive decimal text
        // "9223372036854775808" this trips on the last digit and gives nothing, while the same
        // digits after '-' reach the limit exactly.
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    // A magnitude of 2^63 cannot be negated as an int64, so it maps straight to the minimum.
    if (negative)
        return magnitude == (std::uint64_t(1) << 63) ? std::numeric_limits<std::int64_t>::min()
                                                     : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

std::optional<QDateTime> localDateTimeFromMs(std::int64_t ms)
{
    // The range the rest of the system accepts for a time stamp: 100,000,000 days either side.
    constexpr std::int64_t kLimit = 8'640'000'000'000'000;
    // Outside this range nothing is returned before Qt is asked, and an invalid local time also
    // gives nothing.
    if (ms < -kLimit || ms > kLimit)
        return std::nullopt;
    QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace cuewise
