#pragma once

#include "form/model/form_json.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// A validation result: the error texts in the order they were added. Copies share one list, so
// a rule appending to a copy appends to the caller's result. Equality is identity of the list:
// a fresh validation never equals the previous one, even with the same texts.
class VeFormRuleValidatorResponse
{
public:
    VeFormRuleValidatorResponse()
        : errors_(std::make_shared<std::vector<std::string>>())
    {}

    std::vector<std::string> &errors() { return *errors_; }
    const std::vector<std::string> &errors() const { return *errors_; }
    bool hasErrors() const { return !errors_->empty(); }

    bool operator==(const VeFormRuleValidatorResponse &other) const
    {
        return errors_ == other.errors_ && errors_->size() == other.errors_->size();
    }

    std::string toString() const { return listText(*errors_); }

private:
    std::shared_ptr<std::vector<std::string>> errors_;
};

class VeFormRuleMessage
{
public:
    std::optional<std::string> hit; // stored and written back, never shown
    std::optional<std::string> err; // the error text

    void fromJson(const Json &json);
    Json toJson() const;
};

class VeFormRule
{
public:
    virtual ~VeFormRule() = default;

    std::optional<VeFormRuleMessage> message;
    std::optional<std::string> ruleType;
    bool active = true;

    virtual void fromJson(const Json &json);
    // Appends the rule's error text ("This Field is Required" without one); returns the same
    // response.
    VeFormRuleValidatorResponse addErr(VeFormRuleValidatorResponse response) const;

    virtual std::string className() const = 0;
    virtual std::string toString() const;

protected:
    std::string errText() const;
    std::string ruleTypeText() const;
};

// Rules on items: look at the one text derived from the item's value.
class VeFormItemRule : public VeFormRule
{
public:
    virtual VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                                  const std::optional<std::string> &text) const = 0;
};

class VeFormItemRuleRequired : public VeFormItemRule
{
public:
    VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                          const std::optional<std::string> &text) const override;
    std::string className() const override { return "VeFormItemRuleRequired"; }
};

// A whole number derived from the text, checked against inclusive bounds [min, max].
class VeFormItemRuleMinMax : public VeFormItemRule
{
public:
    std::vector<std::int64_t> value;
    bool inRange = true;

    void fromJson(const Json &json) override;
    VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                          const std::optional<std::string> &text) const override;

    virtual std::int64_t dataConversion(const std::optional<std::string> &text) const = 0;
    static std::optional<std::int64_t> splitList(const std::vector<std::int64_t> &list,
                                                 std::size_t index);
    VeFormRuleValidatorResponse process(VeFormRuleValidatorResponse response,
                                        std::int64_t data) const;
    // The last bound (the cap of a button group); nothing, with a log line, when there is none.
    std::optional<std::int64_t> max() const;

    std::string toString() const override;
};

// Counts UTF-16 code units, as the fields measure text.
class VeFormRuleLengthMinMax : public VeFormItemRuleMinMax
{
public:
    std::int64_t dataConversion(const std::optional<std::string> &text) const override;
    std::string className() const override { return "VeFormRuleLengthMinMax"; }
};

class VeFormRuleValueMinMax : public VeFormItemRuleMinMax
{
public:
    std::int64_t dataConversion(const std::optional<std::string> &text) const override;
    std::string className() const override { return "VeFormRuleValueMinMax"; }
};

// Counts the non-overlapping matches of a pattern. When the match engine gives up on a text (a
// pattern that backtracks too much), the rule fails: an unknown count is never read as zero.
class VeFormRuleReg : public VeFormItemRuleMinMax
{
public:
    virtual std::string reg() const = 0;
    VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                          const std::optional<std::string> &text) const override;
    // The count, 0 when the engine gave up (validator() treats that case as a failure).
    std::int64_t dataConversion(const std::optional<std::string> &text) const override;
    // The count, or nothing when the engine gave up.
    std::optional<std::int64_t> matchCount(const std::optional<std::string> &text) const;
    std::string toString() const override;

protected:
    // The pattern as the engine runs it, where ECMAScript and the engine differ; reg() by default.
    virtual std::string enginePattern() const { return reg(); }
};

class VeFormRuleRegCapitalLetter : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleRegCapitalLetter"; }
};

class VeFormRuleRegLowercaseLetter : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleRegLowercaseLetter"; }
};

class VeFormRuleRegNumber : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleRegNumber"; }
};

class VeFormRuleRegSpecialLetter : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleRegSpecialLetter"; }
};

class VeFormRuleRegEmail : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleRegEmail"; }
};

class VeFormRuleNoSpaces : public VeFormRuleReg
{
public:
    std::string reg() const override;
    std::string className() const override { return "VeFormRuleNoSpaces"; }

protected:
    // ECMAScript's white space, spelled out: the engine's own \s differs in U+0085, U+180E and
    // U+FEFF.
    std::string enginePattern() const override;
};

class VeFormItemRulePassword : public VeFormItemRule
{
public:
    std::vector<std::shared_ptr<VeFormRuleReg>> regRules;

    void fromJson(const Json &json) override;
    VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                          const std::optional<std::string> &text) const override;
    std::string className() const override { return "VeFormItemRulePassword"; }
};

// Rules on containers: look at the texts of the children's values, neighbour by neighbour.
class VeFormConatinerRule : public VeFormRule
{
public:
    VeFormRuleValidatorResponse validator(VeFormRuleValidatorResponse response,
                                          const std::vector<std::string> &values) const;

protected:
    virtual bool fails(const std::string &a, const std::string &b) const = 0;
};

class VeFormContainerRuleEqual : public VeFormConatinerRule
{
public:
    std::string className() const override { return "VeFormContainerRuleEqual"; }

protected:
    bool fails(const std::string &a, const std::string &b) const override;
};

class VeFormContainerRuleRange : public VeFormConatinerRule
{
public:
    std::string className() const override { return "VeFormContainerRuleRange"; }

protected:
    bool fails(const std::string &a, const std::string &b) const override;
};

using VeFormRulePtr = std::shared_ptr<VeFormRule>;
using VeFormItemRulePtr = std::shared_ptr<VeFormItemRule>;
using VeFormConatinerRulePtr = std::shared_ptr<VeFormConatinerRule>;

class VeFormRuleFactory
{
public:
    std::optional<std::string> inputType;
    std::optional<std::string> nodeType;

    std::vector<VeFormRulePtr> createByListMap(const Json &list) const;
    VeFormRulePtr _classification(const Json &json) const;
};

class VeFormRuleRegFactory
{
public:
    std::vector<std::shared_ptr<VeFormRuleReg>> create(const Json &list) const;
    std::shared_ptr<VeFormRuleReg> _classification(const Json &json) const;
};

class VeFormRuleHelper
{
public:
    static bool isRequired(const std::vector<VeFormRulePtr> &rules);
    // Run the rules from the last to the first into the same response.
    static VeFormRuleValidatorResponse itemProcess(const std::vector<VeFormItemRulePtr> &rules,
                                                   VeFormRuleValidatorResponse response,
                                                   const std::optional<std::string> &text);
    static VeFormRuleValidatorResponse
    containerProcess(const std::vector<VeFormConatinerRulePtr> &rules,
                     VeFormRuleValidatorResponse response, const std::vector<std::string> &values);
    // Bounds of the date picker from the first min-max kind rule.
    static std::optional<QDateTime> getFirstDate(const std::vector<VeFormItemRulePtr> &rules);
    static std::optional<QDateTime> getLastDate(const std::vector<VeFormItemRulePtr> &rules);

private:
    // The one loop behind itemProcess and containerProcess.
    template<class Rule, class Input>
    static VeFormRuleValidatorResponse process(const std::vector<std::shared_ptr<Rule>> &rules,
                                               VeFormRuleValidatorResponse response,
                                               const Input &input);
};

// A whole number as the value rules read it: optional sign, decimal digits or "0x" and hex
// digits, white space around ignored; nothing when not such a number or out of 64-bit range.
std::optional<std::int64_t> parseWholeNumber(const std::string &text);

// Local date-time of milliseconds since the epoch; nothing outside the representable range.
std::optional<QDateTime> localDateTimeFromMs(std::int64_t ms);

} // namespace cuewise
