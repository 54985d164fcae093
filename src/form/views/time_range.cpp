/*
 * Provides the time-picking rows of a form. TimeButton draws a rounded, optionally filled box, and
 * its static paintButton is reused by a delegate to draw every item of a TimeList. TimeList is a
 * horizontal list widget of times built from its Settings. It keeps the chosen time in
 * selectedTime_ rather than in Qt's selection, and scrolls to a time by animating its horizontal
 * scroll bar. TimeRange stacks two TimeLists. Choosing a start rebuilds the end row so it begins
 * block minutes later, and each choice is first stored, then the rows are rebuilt, then the
 * owner's hook runs.
 */
#include "form/views/time_range.h"

#include "form/views/form_style.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace cuewise {

namespace {

// Shared by every TimeList; set through setScrollDuration, and 0 makes scrolls jump at once.
int scrollDurationMs = 500;

// Draws each row item with the time button's look, selected by the row's chosen time.
class TimeItemDelegate : public QStyledItemDelegate
{
public:
    explicit TimeItemDelegate(TimeList *list)
        : QStyledItemDelegate(list)
        , list_(list)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto &times = list_->times();
        const int row = index.row();
        // Selection is matched by time value, because the list uses NoSelection and the Qt current
        // row is only a keyboard cursor.
        const bool selected = row >= 0 && std::size_t(row) < times.size() &&
                              list_->selectedTime() == times[std::size_t(row)];
        // The painted box is itemWidth wide rather than the full cell, so the right itemGap of
        // each 98-unit cell stays empty: 90 painted, 8 left blank.
        const QRectF r(option.rect.x(), option.rect.y(), TimeList::itemWidth, TimeList::rowHeight);
        // A focus border is shown only while the list itself holds focus, not merely because the
        // item is current.
        const bool focus = (option.state & QStyle::State_HasFocus) && list_->hasFocus();
        TimeButton::paintButton(*painter, r, index.data().toString(), selected, focus, option.font);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {TimeList::itemWidth + TimeList::itemGap, TimeList::rowHeight};
    }

private:
    TimeList *list_;
};

} // namespace

// ---- TimeButton ------------------------------------------------------------------------------

TimeButton::TimeButton(const QString &text, bool isSelected,
                       std::function<void(const QString &)> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , isSelected_(isSelected)
{
    setText(text);
    setAccessibleName(text);
    // The tap hook gets the button's text at click time, so a later setText is what is reported.
    connect(this, &QAbstractButton::clicked, this, [this, onTap = std::move(onTap)] {
        if (onTap)
            onTap(this->text());
    });
}

void TimeButton::paintButton(QPainter &painter, const QRectF &rect, const QString &text,
                             bool isSelected, bool hasFocus, const QFont &font)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the 1-unit border stroke, which is centred on the path, inside
    // rect.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, isSelected ? formstyle::primary() : QColor(Qt::white));
    painter.setPen(QPen(formstyle::primary(), hasFocus ? 2.5 : 1));
    painter.drawPath(path);
    // 8 units of space on each side; a text too wide is shrunk to fit on its one line.
    const QRectF inner = rect.adjusted(8, 8, -8, -8);
    QFont f = font;
    // pixelSize() is not positive for a font sized in points, so 14 px is used as the starting
    // size to shrink from.
    if (f.pixelSize() <= 0)
        f.setPixelSize(14);
    QFontMetricsF metrics(f);
    // Shrinks one pixel at a time down to 6 px. For a 90-wide button the text must fit in 74
    // units; text still too wide at 6 px is drawn at that size.
    while (metrics.horizontalAdvance(text) > inner.width() && f.pixelSize() > 6) {
        f.setPixelSize(f.pixelSize() - 1);
        metrics = QFontMetricsF(f);
    }
    painter.setFont(f);
    painter.setPen(isSelected ? QColor(Qt::white) : QColor(Qt::black));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void TimeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintButton(p, rect(), text(), isSelected_, hasFocus(), font());
}

// ---- TimeList --------------------------------------------------------------------------------

TimeList::TimeList(Settings settings, QWidget *parent)
    : QListWidget(parent)
    , settings_(settings)
    , scroll_(new QPropertyAnimation(horizontalScrollBar(), "value", this))
{
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt selection is off; the chosen time lives in selectedTime_ and the delegate highlights it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new TimeItemDelegate(this));
    // The height of one row plus the scroll bar and 2 units, so there is no vertical scrolling.
    setFixedHeight(rowHeight + horizontalScrollBar()->sizeHint().height() + 2);
    scroll_->setEasingCurve(QEasingCurve::InCubic);
    // Clicks go through _selectHour with a bounds check, so the hook and scroll run the same way
    // as for keyboard choices.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int i = row(item);
        if (i >= 0 && std::size_t(i) < times_.size())
            _selectHour(i, times_[std::size_t(i)]);
    });
    _initialData();
}

void TimeList::setScrollDuration(int ms)
{
    // Negative durations become 0, which makes every later scroll jump.
    scrollDurationMs = std::max(0, ms);
}

QString TimeList::timeText(TimeOfDay t)
{
    // The locale's short form, hours and minutes only (some locales' short form has seconds).
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Strips a seconds field, e.g. "HH:mm:ss" becomes "HH:mm"; ":s" and ".ss" match too.
    format.remove(QRegularExpression("[:.]ss?"));
    return QLocale().toString(QTime(t.hour, t.minute), format);
}

void TimeList::setSettings(const Settings &settings)
{
    // Identical settings do nothing, not even a scroll.
    if (settings == settings_)
        return;
    const bool sameTimes = settings.earliestTime == settings_.earliestTime &&
                           settings.latestTime == settings_.latestTime &&
                           settings.step == settings_.step;
    settings_ = settings;
    if (sameTimes) {
        // The same times: only the chosen one moves (no refill under a click being handled).
        selectedTime_ = settings_.initialTime;
        const int current = indexOf(selectedTime_);
        if (current >= 0)
            setCurrentRow(current, QItemSelectionModel::NoUpdate);
        viewport()->update();
    } else {
        _initialData();
    }
    // Both paths scroll to the initial time; when it is absent or not in the row, indexOf gives -1
    // and the row scrolls to the start.
    _animateScroll(indexOf(settings_.initialTime));
}

void TimeList::_initialData()
{
    // Resets the choice before rebuilding, so fill() can restore the current row from it.
    selectedTime_ = settings_.initialTime;
    _loadHours();
}

void TimeList::_loadHours()
{
    times_.clear();
    // A step below one minute would never reach the end; a day holds at most 1440 times.
    const int step = std::max(1, settings_.step);
    TimeOfDay t = settings_.earliestTime;
    // Compares t before the hour-24 mapping below. Example: 08:00 to 09:00 with a step of 30 gives
    // 08:00, 08:30 and 09:00. The size check stops the loop after at most 1441 entries, whatever
    // add returns at the day's end.
    while (TimeOfDayExtension::compare(t, settings_.latestTime) <= 0 && times_.size() <= 24 * 60) {
        // A time reached at hour 24 is stored as hour 0 with the same minutes.
        times_.push_back(t.hour == 24 ? TimeOfDay{0, t.minute} : t);
        t = TimeOfDayExtension::add(t, step);
    }
    fill();
}

void TimeList::fill()
{
    // clear() deletes all items, which is why setSettings avoids coming here while a click on an
    // item is being handled.
    clear();
    for (const TimeOfDay &t : times_) {
        auto *item = new QListWidgetItem(timeText(t), this);
        item->setData(Qt::AccessibleTextRole, timeText(t));
        // Matches the delegate's sizeHint, so uniform item sizes and scroll offsets agree.
        item->setSizeHint({itemWidth + itemGap, rowHeight});
    }
    const int current = indexOf(selectedTime_);
    if (current >= 0)
        setCurrentRow(current, QItemSelectionModel::NoUpdate);
}

int TimeList::indexOf(const std::optional<TimeOfDay> &t) const
{
    if (!t)
        return -1;
    auto it = std::find(times_.begin(), times_.end(), *t);
    return it == times_.end() ? -1 : int(it - times_.begin());
}

void TimeList::_animateScroll(int index)
{
    QScrollBar *bar = horizontalScrollBar();
    // Each cell is 98 units, so index 3 scrolls to 294, clamped to the bar's current maximum.
    const int offset = index < 0 ? 0 : index * (itemWidth + itemGap);
    scrollTarget_ = std::clamp(offset, 0, std::max(0, bar->maximum()));
    // Stops any running scroll first, so two animations never drive the bar at once.
    scroll_->stop();
    // A hidden row is moved directly, since its bar may not be laid out and there is nothing to
    // see.
    if (scrollDurationMs == 0 || !isVisible()) {
        bar->setValue(scrollTarget_);
        return;
    }
    scroll_->setDuration(scrollDurationMs);
    // Starts from the present value, so an interrupted scroll continues from where it stopped.
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(scrollTarget_);
    scroll_->start();
}

void TimeList::_selectHour(int index, TimeOfDay time)
{
    selectedTime_ = time;
    setCurrentRow(index, QItemSelectionModel::NoUpdate);
    _animateScroll(index);
    // The hook runs after the state is set. Through TimeRange it rebuilds this row with the same
    // first time, last time and step, so setSettings takes its no-refill path.
    if (onTimeSelected)
        onTimeSelected(time);
    viewport()->update();
}

void TimeList::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    // Only the first showing scrolls; later shows keep the user's position.
    if (scrolledOnce_)
        return;
    scrolledOnce_ = true;
    // Once the first frame is drawn, the row knows how far it can scroll.
    QPointer<TimeList> self(this);
    // A zero-delay shot runs after layout, when the bar's maximum is known; before that the clamp
    // would force an offset of 0.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_animateScroll(self->indexOf(self->settings_.initialTime));
    });
}

void TimeList::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Space choose the current row; other keys, such as arrows, go to the list
    // for navigation.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        const int i = currentRow();
        if (i >= 0 && std::size_t(i) < times_.size()) {
            _selectHour(i, times_[std::size_t(i)]);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

// ---- TimeRange -------------------------------------------------------------------------------

TimeRange::TimeRange(Settings settings, QWidget *parent)
    : QWidget(parent)
    , settings_(settings)
    , start_(nullptr)
    , end_(nullptr)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Both rows start with empty settings; rebuildRows below gives them their real ones.
    start_ = new TimeList({}, this);
    end_ = new TimeList({}, this);
    start_->setObjectName("startTimes");
    start_->setAccessibleName(tr("Start time"));
    end_->setObjectName("endTimes");
    end_->setAccessibleName(tr("End time"));
    column->addWidget(start_);
    column->addWidget(end_);
    start_->onTimeSelected = [this](TimeOfDay t) {
        _startHourChanged(t);
    };
    end_->onTimeSelected = [this](TimeOfDay t) {
        _endHourChanged(t);
    };
    rebuildRows();
}

void TimeRange::setSettings(const Settings &settings)
{
    // The selections are kept and passed back to the rows as their initial times.
    settings_ = settings;
    rebuildRows();
}

void TimeRange::setSelection(std::optional<TimeOfDay> start, std::optional<TimeOfDay> end)
{
    selectedStart_ = start;
    selectedEnd_ = end;
    rebuildRows();
}

TimeOfDay TimeRange::_getFirstTimeEndHour() const
{
    // Example: a start of 09:30 with a block of 60 gives 10:30; with no start, earliestTime plus
    // the block is used.
    return TimeOfDayExtension::add(selectedStart_.value_or(settings_.earliestTime),
                                   std::max(1, settings_.block));
}

void TimeRange::_startHourChanged(TimeOfDay t)
{
    // Stores the start, then rebuilds so the end row moves past it, then runs the hook.
    selectedStart_ = t;
    rebuildRows();
    if (onStartSelected)
        onStartSelected(t);
}

void TimeRange::_endHourChanged(TimeOfDay t)
{
    selectedEnd_ = t;
    rebuildRows();
    if (onEndSelected)
        onEndSelected(t);
}

void TimeRange::rebuildRows()
{
    // The start row ends one block before latestTime, so every start has an end. Example: latest
    // 18:00 with a block of 60 ends the start row at 17:00.
    const int block = std::max(1, settings_.block);
    start_->setSettings({settings_.earliestTime,
                         TimeOfDayExtension::subtract(settings_.latestTime, block), selectedStart_,
                         settings_.step});
    // The end row steps by the block, not by step. Example: a start of 09:30, a block of 60 and a
    // latest time of 18:00 give 10:30, 11:30 … 17:30.
    end_->setSettings({_getFirstTimeEndHour(), settings_.latestTime, selectedEnd_, block});
}

} // namespace cuewise
