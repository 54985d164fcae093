#pragma once

#include "form/model/form_json.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// Decorators adjust a node's view, not its value. The model only reads them; the views run them.
class VeFormDecorator
{
public:
    virtual ~VeFormDecorator() = default;
    virtual std::string decoratorType() const = 0;
    // Reads the decorator's "value" object.
    virtual void fromJson(const Json &value);
};

class VeFormDecoratorOptionQuery : public VeFormDecorator
{
public:
    std::optional<std::string> url;
    std::string decoratorType() const override { return "OptionsQuery"; }
    void fromJson(const Json &value) override;
};

class VeFormDecoratorOptionBlank : public VeFormDecorator
{
public:
    std::optional<std::string> key;
    std::string decoratorType() const override { return "OptionBlank"; }
    void fromJson(const Json &value) override;
};

class VeFormDecoratorBorder : public VeFormDecorator
{
public:
    double width = 0;
    double radius = 0;
    std::string decoratorType() const override { return "Border"; }
    void fromJson(const Json &value) override;
};

class VeFormDecoratorMargin : public VeFormDecorator
{
public:
    double top = 0;
    double left = 0;
    double right = 0;
    double bottom = 0;
    std::string decoratorType() const override { return "Margin"; }
    void fromJson(const Json &value) override;
};

class VeFormDecoratorDateTimeInit : public VeFormDecorator
{
public:
    std::optional<std::string> type; // "date" or "dateTime"; anything else opens no picker
    std::string decoratorType() const override { return "DateTimePickerType"; }
    void fromJson(const Json &value) override;
};

class VeFormDecoratorTimeInit : public VeFormDecorator
{
public:
    std::optional<std::int64_t> step;  // minutes
    std::optional<std::int64_t> block; // minutes
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
    std::string decoratorType() const override { return "TimePickerType"; }
    void fromJson(const Json &value) override;
};

using VeFormDecoratorPtr = std::shared_ptr<VeFormDecorator>;

class VeFormDecoratorFactory
{
public:
    static std::vector<VeFormDecoratorPtr> initVeFormDecoratorArray(const Json &list);
    // Nothing for a null element or an unknown kind.
    static VeFormDecoratorPtr create(const Json &json);
};

// A number read from the text form of a JSON value (a number or a numeric string); nothing when
// it does not read as a finite number.
std::optional<double> numberFromText(const Json &value);

} // namespace cuewise
