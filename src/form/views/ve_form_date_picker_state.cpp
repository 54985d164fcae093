/*
 * Shows a date item's text in a read-only field and turns a click, Space, F4 or Alt+Down on it
 * into a call to the launcher held in showPicker, consuming the event. VeFormDateTimePickerFactory
 * builds that launcher from the item's picker type and its first and last date rules; it opens a
 * window-modal VeDatePickerDialog bounded by those dates and, on OK, passes the chosen date-time
 * and its display text to onConfirm. The onConfirm set in initSetting writes both into the item,
 * reports the change and redraws, and refreshControl then copies the stored text into the field.
 * The launcher holds its view through a QPointer, so it does nothing once the view is gone.
 */
#include "form/views/ve_form_date_picker_state.h"

#include "base/clock.h"
#include "form/helpers/date_time_helper.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace cuewise {

// ---- VeFormItemDatePickerState ---------------------------------------------------------------

VeFormItemDatePickerState::VeFormItemDatePickerState(std::shared_ptr<VeFormItemDatePicker> node,
                                                     QWidget *parent)
    : VeFormItemState(node, parent)
    , date_(std::move(node))
{}

void VeFormItemDatePickerState::initSetting()
{
    // Stores the value and its display text together, so the selectedDate that seeds the next
    // dialog and the text that refreshControl shows stay in step.
    onConfirm = [this](const QDateTime &d, const std::string &s) {
        date_->selectedDate = d;
        date_->textController.text = s;
        onChange();
        redraw();
    };
    VeFormItemState::initSetting();
}

QWidget *VeFormItemDatePickerState::builder()
{
    field_ = new VeFormTextField(this);
    QLineEdit *edit = field_->edit();
    // Read-only, so the text changes only through onConfirm, never by typing.
    edit->setReadOnly(true);
    edit->setObjectName("dateField");
    edit->setAccessibleName(accessibleTitle());
    // Routes clicks and keys to eventFilter below before the edit handles them.
    edit->installEventFilter(this);
    return field_;
}

void VeFormItemDatePickerState::refreshControl()
{
    const QString text = QString::fromStdString(date_->textController.text);
    // Calls setText only when the text differs, since setText moves the cursor and clears the
    // edit's undo history even for equal text.
    if (field_->edit()->text() != text)
        field_->edit()->setText(text);
    // The default decoration has no suffix buttons and no clear action, so applyDecoration hides
    // any buttons shown before.
    field_->applyDecoration(getDecoration());
}

bool VeFormItemDatePickerState::eventFilter(QObject *watched, QEvent *event)
{
    // field_ stays null until builder runs; before that every event goes to the base filter.
    if (field_ && watched == field_->edit()) {
        bool open = false;
        if (event->type() == QEvent::MouseButtonRelease)
            open = true;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Any other key leaves open false, so the event passes on to the base filter.
            open = key->key() == Qt::Key_Space || key->key() == Qt::Key_F4 ||
                   (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier);
        }
        if (open) {
            if (showPicker)
                showPicker();
            // Consumed even when showPicker is empty, so the edit never receives the opening click
            // or key.
            return true;
        }
    }
    return VeFormItemState::eventFilter(watched, event);
}

QList<QWidget *> VeFormItemDatePickerState::focusChain() const
{
    // Empty before builder has created the field.
    return field_ ? QList<QWidget *>{field_->edit()} : QList<QWidget *>{};
}

// ---- VeDatePickerDialog ----------------------------------------------------------------------

VeDatePickerDialog::VeDatePickerDialog(bool withTime, std::optional<QDateTime> min,
                                       std::optional<QDateTime> max,
                                       std::optional<QDateTime> initial, QWidget *parent)
    : QDialog(parent)
    , calendar_(new QCalendarWidget(this))
    , min_(std::move(min))
    , max_(std::move(max))
{
    setObjectName(withTime ? "dateTimePicker" : "datePicker");
    setWindowTitle(withTime ? tr("Choose a date and time") : tr("Choose a date"));
    setAccessibleName(windowTitle());
    setModal(true);
    auto *column = new QVBoxLayout(this);
    calendar_->setObjectName("calendar");
    calendar_->setAccessibleName(tr("Date"));
    // The calendar limits whole days only; the time part of min and max is applied later in
    // chosen().
    if (min_)
        calendar_->setMinimumDate(min_->date());
    if (max_)
        calendar_->setMaximumDate(max_->date());
    column->addWidget(calendar_);
    // Without an initial value the dialog opens on the current wall-clock time.
    const QDateTime start = initial.value_or(QDateTime::fromMSecsSinceEpoch(clock::wallMs()));
    calendar_->setSelectedDate(start.date());
    if (withTime) {
        time_ = new QTimeEdit(this);
        time_->setObjectName("timeEdit");
        time_->setAccessibleName(tr("Time"));
        time_->setDisplayFormat("HH:mm");
        // Seconds are dropped to match the HH:mm display.
        time_->setTime(QTime(start.time().hour(), start.time().minute()));
        column->addWidget(time_);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("confirm");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter on the calendar confirms the day it marks.
    connect(calendar_, &QCalendarWidget::activated, this, [this] {
        if (!time_)
            accept();
    });
    calendar_->setFocus();
}

QDateTime VeDatePickerDialog::chosen() const
{
    // Joins the calendar's day with the edit's hour and minute, or with midnight when there is no
    // time edit, then clamps to the full bounds. Example: with min at 09:30 on some day, choosing
    // that day at 08:00 gives 09:30 on that day.
    QDateTime t(calendar_->selectedDate(),
                time_ ? QTime(time_->time().hour(), time_->time().minute()) : QTime(0, 0));
    if (min_ && t < *min_)
        t = *min_;
    if (max_ && t > *max_)
        t = *max_;
    return t;
}

// ---- VeFormDateTimePickerFactory -------------------------------------------------------------

std::function<void()> VeFormDateTimePickerFactory::create(VeFormItemDatePickerState *view,
                                                          const std::optional<std::string> &type)
{
    // An absent or unknown type gives an empty function, which leaves the field unable to open
    // anything.
    if (!type || (*type != "date" && *type != "dateTime"))
        return {};
    const bool withTime = *type == "dateTime";
    // The bounds are read once here and captured by value; rule changes made later are not seen by
    // this launcher.
    const auto rules = view->item()->itemRules();
    const auto min = VeFormRuleHelper::getFirstDate(rules);
    const auto max = VeFormRuleHelper::getLastDate(rules);
    // The launcher can run after the view is destroyed; the guard then reads null.
    QPointer<VeFormItemDatePickerState> guard(view);
    return [guard, withTime, min, max] {
        if (!guard)
            return;
        auto *dialog =
            new VeDatePickerDialog(withTime, min, max, guard->item()->selectedDate, guard);
        // The dialog deletes itself once closed, whether it was accepted or cancelled.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // With guard as the context object, the connection is dropped if the view is destroyed
        // first.
        QObject::connect(dialog, &QDialog::accepted, guard, [guard, dialog, withTime] {
            if (!guard || !guard->onConfirm)
                return;
            QDateTime t = dialog->chosen();
            if (!withTime) {
                // Date-only values are stored at midnight, even when clamping moved the time; a
                // date-time keeps its hour and minute.
                const QDateTime d(t.date(), QTime(0, 0, 0));
                guard->onConfirm(d, DateTimeHelper::toYYYYMMDD(d));
            } else {
                guard->onConfirm(t, DateTimeHelper::toLongDateTimeString(t));
            }
        });
        // open() returns at once; the result arrives only through the accepted signal.
        dialog->open();
    };
}

} // namespace cuewise
