#pragma once

#include "form/time_range/time_of_day.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace cuewise {

// One time in a row: a rounded box with a border in the primary colour, filled when chosen.
class TimeButton : public QAbstractButton
{
    Q_OBJECT
public:
    TimeButton(const QString &text, bool isSelected, std::function<void(const QString &)> onTap,
               QWidget *parent = nullptr);

    bool isSelected() const { return isSelected_; }
    QSize sizeHint() const override { return {90, 45}; }
    // Draws the button's look into a rectangle (the rows draw their items with it).
    static void paintButton(QPainter &painter, const QRectF &rect, const QString &text,
                            bool isSelected, bool hasFocus, const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool isSelected_;
};

// A horizontally scrolling row of times from `earliestTime` to `latestTime` every `step`
// minutes. Items are drawn as they scroll into view; each is 90 units wide plus 8 of space.
class TimeList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int itemWidth = 90;
    static constexpr int itemGap = 8;
    static constexpr int rowHeight = 45;

    struct Settings
    {
        TimeOfDay earliestTime;
        TimeOfDay latestTime;
        std::optional<TimeOfDay> initialTime;
        int step = 1;
        bool operator==(const Settings &) const = default;
    };

    explicit TimeList(Settings settings, QWidget *parent = nullptr);

    std::function<void(TimeOfDay)> onTimeSelected;

    // What a parent does when it supplies new settings: with the same first time, step, last time
    // and initial time nothing happens; otherwise the times are made again and the row scrolls
    // to the new initial time.
    void setSettings(const Settings &settings);
    const Settings &settings() const { return settings_; }
    const std::vector<TimeOfDay> &times() const { return times_; }
    std::optional<TimeOfDay> selectedTime() const { return selectedTime_; }
    // The offset the row scrolls to (or has scrolled to).
    int scrollTarget() const { return scrollTarget_; }
    static QString timeText(TimeOfDay t);

    // Row duration of the scroll animation; tests shorten it.
    static void setScrollDuration(int ms);

    void _initialData();
    void _loadHours();
    void _animateScroll(int index);
    void _selectHour(int index, TimeOfDay time);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();
    int indexOf(const std::optional<TimeOfDay> &t) const;

    Settings settings_;
    std::vector<TimeOfDay> times_;
    std::optional<TimeOfDay> selectedTime_;
    QPropertyAnimation *scroll_;
    int scrollTarget_ = 0;
    bool scrolledOnce_ = false;
};

// The start row and the end row. The end row begins `block` minutes after the chosen start.
class TimeRange : public QWidget
{
    Q_OBJECT
public:
    struct Settings
    {
        int step = 1;
        int block = 60;
        TimeOfDay earliestTime{0, 0};
        TimeOfDay latestTime{23, 59};
    };

    explicit TimeRange(Settings settings, QWidget *parent = nullptr);

    std::function<void(TimeOfDay)> onStartSelected;
    std::function<void(TimeOfDay)> onEndSelected;

    // A change of settings by the parent keeps both selections.
    void setSettings(const Settings &settings);
    // Puts selections in place without calling the hooks (a view shown again).
    void setSelection(std::optional<TimeOfDay> start, std::optional<TimeOfDay> end);

    std::optional<TimeOfDay> selectedStart() const { return selectedStart_; }
    std::optional<TimeOfDay> selectedEnd() const { return selectedEnd_; }
    TimeList *startList() const { return start_; }
    TimeList *endList() const { return end_; }

    TimeOfDay _getFirstTimeEndHour() const;
    void _startHourChanged(TimeOfDay t);
    void _endHourChanged(TimeOfDay t);

private:
    void rebuildRows();

    Settings settings_;
    std::optional<TimeOfDay> selectedStart_;
    std::optional<TimeOfDay> selectedEnd_;
    TimeList *start_;
    TimeList *end_;
};

} // namespace cuewise
