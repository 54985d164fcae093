#pragma once

#include "form/model/ve_form_decorator.h"
#include "form/model/ve_form_node.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace cuewise {

class VeFormNodeState;
class VeFormItemSelectState;

// What each decorator kind does to a node's view. The model only reads decorators; this runs
// them.
namespace VeFormDecoratorProcess {

// The synchronous kinds: "Border" and "Margin" wrap the view's box, "DateTimePickerType" gives a
// date view its picker launcher, "TimePickerType" sets a time-range item's bounds and steps.
// "OptionBlank" changes nothing; "OptionsQuery" does its work in processOptionsQuery.
void process(const VeFormDecorator &decorator, VeFormNodeState &view);

// Appends the options fetched from the decorator's URL to a drop-down item, once: nothing when
// the item is no drop-down or its options are loaded, and a query already out for the item is
// awaited rather than sent again. Throws when the query fails, leaving the options as they were.
QCoro::Task<void> processOptionsQuery(std::shared_ptr<VeFormDecoratorOptionQuery> decorator,
                                      std::shared_ptr<VeFormItemSelect> item, bool isDropDown);

// The list of option objects at the decorator's URL; empty without a URL.
QCoro::Task<Json> getQueryOptions(std::shared_ptr<VeFormDecoratorOptionQuery> decorator);

// A choice item's pass: every decorator from the last to the first, each awaited; reports to the
// view (when it still exists) through decoratorsFinished. Started without waiting.
void runChoiceDecorators(VeFormItemSelectState *view, std::shared_ptr<VeFormItemSelect> item,
                         std::vector<VeFormDecoratorPtr> decorators, bool isDropDown);

} // namespace VeFormDecoratorProcess

} // namespace cuewise
