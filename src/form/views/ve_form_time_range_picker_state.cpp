/*
 * Shows a time-range item with a TimeRange widget whose limits come from the item's start time,
 * end time, step and block. Picking a start clears the end, and either pick runs change validation
 * and a redraw. refreshControl pushes the item's settings and stored times back into the widget.
 */
#include "form/views/ve_form_time_range_picker_state.h"

#include "form/views/time_range.h"

namespace cuewise {

namespace {

TimeRange::Settings settingsOf(const VeFormTimeRangePicker &item)
{
    TimeRange::Settings s;
    s.earliestTime = {item.startTime.time().hour(), item.startTime.time().minute()};
    s.latestTime = {item.endTime.time().hour(), item.endTime.time().minute()};
    // Step and block are kept in 1..1440 minutes. A step of 0 becomes 1, and 2000 becomes 1440.
    s.step = std::clamp(item.step, 1, 24 * 60);
    s.block = std::clamp(item.block, 1, 24 * 60);
    return s;
}

} // namespace

VeFormTimeRangePickerState::VeFormTimeRangePickerState(std::shared_ptr<VeFormTimeRangePicker> node,
                                                       QWidget *parent)
    : VeFormItemState(node, parent)
    , time_(std::move(node))
{}

QWidget *VeFormTimeRangePickerState::builder()
{
    range_ = new TimeRange(settingsOf(*time_), this);
    range_->setAccessibleName(accessibleTitle());
    range_->onStartSelected = [this](TimeOfDay t) {
        time_->selectedTime.start = t;
        // A new start always drops the end that was chosen before, so the item never pairs a new
        // start with an old end.
        time_->selectedTime.end.reset();
        onChange();
        // The end row shows what the item holds: no end until one is picked again.
        redraw();
    };
    range_->onEndSelected = [this](TimeOfDay t) {
        time_->selectedTime.end = t;
        onChange();
        redraw();
    };
    return range_;
}

void VeFormTimeRangePickerState::refreshControl()
{
    // The settings are pushed on every refresh, so changes to the item's limits reach the widget.
    range_->setSettings(settingsOf(*time_));
    // A view shown again picks up the times chosen before.
    if (range_->selectedStart() != time_->selectedTime.start ||
        range_->selectedEnd() != time_->selectedTime.end)
        range_->setSelection(time_->selectedTime.start, time_->selectedTime.end);
}

QList<QWidget *> VeFormTimeRangePickerState::focusChain() const
{
    // Before the first layout there is no widget, so the chain is empty.
    if (!range_)
        return {};
    return {range_->startList(), range_->endList()};
}

} // namespace cuewise
