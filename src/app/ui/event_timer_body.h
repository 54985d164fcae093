#pragma once

#include <QWidget>
#include <array>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace cuewise {

class TimeOfDayLine;

class ClockGlyph;
class EventTimerViewMdl;
class SetupPage;

// "minute" and "second" above the digits while a preset is entered, each centred over its pair
// of digits.
class EventTimerHandlerHeader : public QWidget
{
public:
    explicit EventTimerHandlerHeader(QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);
    // The digits' columns, tens of minutes first, and the widgets whose moves move them.
    void follow(std::array<QWidget *, 4> columns, std::vector<QWidget *> movers);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place();
    QLabel *minute_;
    QLabel *second_;
    std::array<QWidget *, 4> columns_{};
};

// The sign, four digits and the colon, with plus and minus controls per digit while the clock is
// stopped on a console. Built once; every refresh only changes characters, colours and sizes, and
// an ordinary tick only repaints the digits that changed.
class DigitsView : public QWidget
{
public:
    DigitsView(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    // `space` is what the digits may cover; the sizes the screen height asks for are the aim,
    // shrunk where the sign, four digits, colon and controls would not fit in it.
    void refresh(const EventTimerViewMdl &vm, double screenHeight, QSize space);
    // The column of one digit place with its controls, tens of minutes first.
    QWidget *column(std::size_t i) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Font sizes and icon size as last applied, and what they were fitted for.
    struct Fit
    {
        int number = 0;
        int sign = 0;
        int icon = 0;
        QSize space;
        bool controls = false;
        bool minus = false;
        int firstDigitLength = 0;
        bool operator==(const Fit &) const = default;
    };
    void apply(int number, int sign, int icon, int margin);
    // What the parts would need at these sizes, from their fonts' proportions.
    QSize predicted(int number, int sign, int icon, int margin) const;
    void fit(const Fit &aim);
    // Room the sign, digits, colon and shown controls take at their present sizes.
    QSize needed(int margin) const;

    struct Column
    {
        QToolButton *plus;
        ClockGlyph *digit;
        QToolButton *minus;
    };
    // showNumber: a column of plus control, digit, minus control.
    Column showNumber(EventTimerViewMdl &vm, int step, QWidget *parent);
    // editButton: a plus or minus icon that steps the digits.
    QToolButton *editButton(EventTimerViewMdl &vm, int step, QWidget *parent);

    ClockGlyph *sign_;
    ClockGlyph *colon_;
    std::array<Column, 4> columns_;
    Fit fitted_;
    std::optional<Fit> pending_; // asked for while hidden
};

// What the timer area shows between header and footer, by mode.
class EventTimerHandlerBody : public QWidget
{
public:
    EventTimerHandlerBody(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double screenHeight);
    DigitsView *digits() const { return digits_; }

protected:
    // The digits are fitted to the body's own size, known here only once the layout gave it.
    void resizeEvent(QResizeEvent *event) override;

private:
    const EventTimerViewMdl &vm_;
    QStackedWidget *stack_;
    // Built on first opening, from the view-model it changes.
    EventTimerViewMdl &setupVm_;
    SetupPage *setup_ = nullptr;
    QLabel *deleteText_;
    QScrollArea *scroll_;
    DigitsView *digits_;
    // The room's time of day under the digits (displays and the speaker view).
    TimeOfDayLine *timeOfDay_;
    // What the digits may take: the body less the time-of-day line.
    QSize digitsSpace() const;
};

} // namespace cuewise
