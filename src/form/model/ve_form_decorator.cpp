/*
 * Builds display decorators from form descriptions. The factory picks a class from "decoratorType"
 * and hands the object under "value" to that class's fromJson. That reads its own members, most
 * also calling the base read. Lenient numeric members keep their defaults when unreadable. Time
 * members are bounded or throw FormTypeError.
 */
#include "form/model/ve_form_decorator.h"

#include "form/model/ve_form_rule.h"

#include <QString>

#include <cmath>

namespace cuewise {

void VeFormDecorator::fromJson(const Json &value)
{
    // Present for every kind, without effect.
    formjson::optString(value, "decoratorType");
    formjson::optBool(value, "active");
}

void VeFormDecoratorOptionQuery::fromJson(const Json &value)
{
    VeFormDecorator::fromJson(value);
    url = formjson::optString(value, "url");
}

void VeFormDecoratorOptionBlank::fromJson(const Json &value)
{
    key = formjson::optString(value, "key");
}

// Accepts numbers or numeric strings, trimmed. E.g. " 12.5 " gives 12.5, while "abc", true or a
// non-finite result give nothing.
std::optional<double> numberFromText(const Json &value)
{
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number())
        text = QString::fromStdString(value.dump());
    else
        return std::nullopt;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

namespace {

// Leaves the field at its default when the key is absent or its value does not read as a finite
// number.
void readNumber(const Json &object, const char *key, double &field)
{
    auto it = object.find(key);
    if (it == object.end())
        return;
    if (auto d = numberFromText(*it))
        field = *d;
}

// Steps and blocks outside one minute to one day would make the time rows endless or empty.
std::optional<std::int64_t> minutesWithinADay(std::optional<std::int64_t> minutes)
{
    // E.g. 0 or 1441 become nothing, and 1440 (one day) is kept.
    if (minutes && (*minutes < 1 || *minutes > 24 * 60))
        return std::nullopt;
    return minutes;
}

std::optional<QDateTime> readTime(const Json &object, const char *key)
{
    // Absent means no time; a present value is milliseconds, and one outside the convertible range
    // throws.
    auto ms = formjson::optInt64(object, key);
    if (!ms)
        return std::nullopt;
    auto t = localDateTimeFromMs(*ms);
    if (!t)
        throw FormTypeError(std::string("\"") + key + "\" is out of range");
    return t;
}

} // namespace

void VeFormDecoratorBorder::fromJson(const Json &value)
{
    VeFormDecorator::fromJson(value);
    readNumber(value, "width", width);
    readNumber(value, "radius", radius);
}

void VeFormDecoratorMargin::fromJson(const Json &value)
{
    VeFormDecorator::fromJson(value);
    readNumber(value, "top", top);
    readNumber(value, "left", left);
    readNumber(value, "right", right);
    readNumber(value, "bottom", bottom);
}

void VeFormDecoratorDateTimeInit::fromJson(const Json &value)
{
    VeFormDecorator::fromJson(value);
    type = formjson::optString(value, "type");
}

void VeFormDecoratorTimeInit::fromJson(const Json &value)
{
    VeFormDecorator::fromJson(value);
    step = minutesWithinADay(formjson::optInt64(value, "step"));
    block = minutesWithinADay(formjson::optInt64(value, "block"));
    startTime = readTime(value, "startTime");
    endTime = readTime(value, "endTime");
}

std::vector<VeFormDecoratorPtr> VeFormDecoratorFactory::initVeFormDecoratorArray(const Json &list)
{
    std::vector<VeFormDecoratorPtr> out;
    for (const Json &element : list) {
        if (element.is_object()) {
            auto active = element.find("active");
            // Only an explicit "active": false skips an element; a missing or non-boolean flag
            // keeps it.
            if (active != element.end() && active->is_boolean() && !active->get<bool>())
                continue;
        }
        if (auto decorator = create(element))
            out.push_back(decorator);
    }
    return out;
}

VeFormDecoratorPtr VeFormDecoratorFactory::create(const Json &json)
{
    // Null elements yield no decorator rather than an error.
    if (json.is_null())
        return nullptr;
    formjson::requireObject(json, "a decorator");
    auto typeIt = json.find("decoratorType");
    // A missing or non-string type drops the decorator silently, as does an unknown type below.
    if (typeIt == json.end() || !typeIt->is_string())
        return nullptr;
    const std::string type = typeIt->get<std::string>();
    VeFormDecoratorPtr decorator;
    if (type == "OptionsQuery")
        decorator = std::make_shared<VeFormDecoratorOptionQuery>();
    else if (type == "OptionBlank")
        decorator = std::make_shared<VeFormDecoratorOptionBlank>();
    else if (type == "Border")
        decorator = std::make_shared<VeFormDecoratorBorder>();
    else if (type == "Margin")
        decorator = std::make_shared<VeFormDecoratorMargin>();
    else if (type == "DateTimePickerType")
        decorator = std::make_shared<VeFormDecoratorDateTimeInit>();
    else if (type == "TimePickerType")
        decorator = std::make_shared<VeFormDecoratorTimeInit>();
    else
        return nullptr;
    auto value = json.find("value");
    // Once the type is known, a missing or non-object "value" is an error, not a skip.
    if (value == json.end() || !value->is_object())
        throw FormTypeError("\"value\" of a decorator must be an object");
    decorator->fromJson(*value);
    return decorator;
}

} // namespace cuewise
