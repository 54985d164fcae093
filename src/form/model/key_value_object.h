#pragma once

#include "form/model/form_json.h"

#include <optional>
#include <string>

namespace cuewise {

// A {"key", "value"} record. Lives in the form library because the form's options extend it;
// the application's cloud records use it from here.
class KeyValueObject
{
public:
    std::string key;
    Json value; // null when absent

    virtual ~KeyValueObject() = default;

    // "key" is required and must be a string; "value" is taken unchanged.
    virtual void fromJson(const Json &json);
    Json toJson() const;
};

// One choice of a choice item.
class VeKeyValueObjectOption : public KeyValueObject
{
public:
    std::optional<bool> disabled;

    void fromJson(const Json &json) override;
    static VeKeyValueObjectOption create(const Json &json);

    // "key:<key> value:<value> disabled:<disabled>", absent values as "null".
    std::string toString() const;
    bool isDisabled() const { return disabled.value_or(false); }
};

} // namespace cuewise
