#pragma once

// What the console shows of its room's screens, and what the screens show for the room: the
// displays panel (a row per display, its lag and mark, "Locate"), the summary under the status
// band, the "Until…" bar, the time-of-day line under the digits and a located display's flash.

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace cuewise {

class EventTimerViewMdl;
struct DisplayHealthRow;

// One display of the room: a mark, its name and view, "Locate"; under them its connection and
// lags. Made once per display; refreshed in place.
class DisplayRow : public QFrame
{
public:
    DisplayRow(EventTimerViewMdl &vm, std::string id, QWidget *parent = nullptr);
    void refresh(const DisplayHealthRow &row, int pixels);

private:
    EventTimerViewMdl &vm_;
    std::string id_;
    QLabel *mark_;
    QLabel *name_;
    QLabel *detail_;
    QToolButton *locate_;
};

// The console's displays panel, beside the clock (top-bar entry "Displays", key D).
class DisplaysPanel : public QWidget
{
public:
    DisplaysPanel(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double h);
    static bool isOpen(const EventTimerViewMdl &vm);
    static void toggle(EventTimerViewMdl &vm);

private:
    EventTimerViewMdl &vm_;
    QLabel *title_;
    QLabel *summary_;
    QToolButton *timeOfDay_;
    QLabel *empty_;
    QVBoxLayout *list_;
    std::vector<DisplayRow *> rows_;
};

// "Until…": a time of day to count to, on the console.
class UntilBar : public QWidget
{
public:
    UntilBar(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double h);
    void open();
    void close();
    bool isOpen() const { return open_; }

private:
    void submit();
    EventTimerViewMdl &vm_;
    QLineEdit *time_;
    QPushButton *set_;
    QLabel *error_;
    bool open_ = false;
};

// The time of day under the digits of displays and the speaker view.
class TimeOfDayLine : public QLabel
{
public:
    explicit TimeOfDayLine(QWidget *parent = nullptr);
    // Shown or hidden as the room's line says; true when shown.
    bool refresh(const EventTimerViewMdl &vm, double h);
};

// A located display flashes a frame and its name for a few seconds.
class LocateFlash : public QWidget
{
public:
    explicit LocateFlash(QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer phase_;
    bool on_ = false;
    QString name_;
};

} // namespace cuewise
