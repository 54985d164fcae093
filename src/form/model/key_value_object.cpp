/*
 * Reads and writes {"key", "value"} records. The option subclass reads the base members first and
 * then the optional "disabled" flag.
 */
#include "form/model/key_value_object.h"

namespace cuewise {

void KeyValueObject::fromJson(const Json &json)
{
    formjson::requireObject(json, "a key/value object");
    auto k = formjson::optString(json, "key");
    // A missing key ends in FormTypeError, so every object read has a key.
    if (!k)
        throw FormTypeError("\"key\" must be a string");
    key = *k;
    auto it = json.find("value");
    // A missing "value" leaves null, so toJson always writes both members.
    value = it == json.end() ? Json() : *it;
}

Json KeyValueObject::toJson() const
{
    Json out = Json::object();
    out["key"] = key;
    out["value"] = value;
    return out;
}

void VeKeyValueObjectOption::fromJson(const Json &json)
{
    KeyValueObject::fromJson(json);
    disabled = formjson::optBool(json, "disabled");
}

VeKeyValueObjectOption VeKeyValueObjectOption::create(const Json &json)
{
    VeKeyValueObjectOption option;
    option.fromJson(json);
    return option;
}

std::string VeKeyValueObjectOption::toString() const
{
    // E.g. key "a", value ["x"] and no flag give "key:a value:[x] disabled:null".
    return "key:" + key + " value:" + jsonTextForm(value) +
           " disabled:" + (disabled ? (*disabled ? "true" : "false") : "null");
}

} // namespace cuewise
