#pragma once

#include "form/views/ve_form_decoration.h"
#include "form/views/ve_form_node_state.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>

class QCalendarWidget;
class QTimeEdit;

namespace cuewise {

// A date item: a read-only field that opens the date or date-and-time picker chosen by its
// "DateTimePickerType" decorator. Without a launcher, clicking or pressing keys opens nothing.
class VeFormItemDatePickerState : public VeFormItemState
{
    Q_OBJECT
public:
    VeFormItemDatePickerState(std::shared_ptr<VeFormItemDatePicker> node, QWidget *parent);

    void initSetting() override;
    VeFormDecoration getDecoration() { return VeFormDecoration{}; }
    VeFormTextField *field() const { return field_; }
    const std::shared_ptr<VeFormItemDatePicker> &item() const { return date_; }
    QList<QWidget *> focusChain() const override;

    std::function<void(const QDateTime &, const std::string &)> onConfirm;
    std::function<void()> showPicker; // set by the decorator pass; empty opens nothing

protected:
    QWidget *builder() override;
    void refreshControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<VeFormItemDatePicker> date_;
    VeFormTextField *field_ = nullptr;
};

// The modal picker: a calendar, with a time of day for "dateTime". Enter confirms, Escape cancels.
class VeDatePickerDialog : public QDialog
{
    Q_OBJECT
public:
    VeDatePickerDialog(bool withTime, std::optional<QDateTime> min, std::optional<QDateTime> max,
                       std::optional<QDateTime> initial, QWidget *parent);

    // The chosen date-time, kept within the bounds.
    QDateTime chosen() const;
    QCalendarWidget *calendar() const { return calendar_; }
    QTimeEdit *timeEdit() const { return time_; }

private:
    QCalendarWidget *calendar_;
    QTimeEdit *time_ = nullptr;
    std::optional<QDateTime> min_;
    std::optional<QDateTime> max_;
};

// Makes the launcher of a date item's picker for a picker type ("date" or "dateTime"); nothing
// for any other type.
class VeFormDateTimePickerFactory
{
public:
    static std::function<void()> create(VeFormItemDatePickerState *view,
                                        const std::optional<std::string> &type);
};

} // namespace cuewise
