#pragma once

#include "form/views/ve_form_node_state.h"

namespace cuewise {

class TimeRange;

// A time-range item: the start row and the end row of a TimeRange.
class VeFormTimeRangePickerState : public VeFormItemState
{
    Q_OBJECT
public:
    VeFormTimeRangePickerState(std::shared_ptr<VeFormTimeRangePicker> node, QWidget *parent);

    const std::shared_ptr<VeFormTimeRangePicker> &item() const { return time_; }
    TimeRange *timeRange() const { return range_; }
    QList<QWidget *> focusChain() const override;

protected:
    QWidget *builder() override;
    void refreshControl() override;

private:
    std::shared_ptr<VeFormTimeRangePicker> time_;
    TimeRange *range_ = nullptr;
};

} // namespace cuewise
