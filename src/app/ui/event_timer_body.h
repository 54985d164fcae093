#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace cuewise {

class EventTimerViewMdl;
class SetupPage;

// "minute" and "second" above the digits while a preset is entered.
class EventTimerHandlerHeader : public QWidget
{
public:
    explicit EventTimerHandlerHeader(QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);
};

// The sign, four digits and the colon, with plus and minus controls per digit while the clock is
// stopped on a console. Built once; every refresh only changes texts, colours and sizes.
class DigitsView : public QWidget
{
public:
    DigitsView(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double screenHeight);

private:
    struct Column
    {
        QToolButton *plus;
        QLabel *digit;
        QToolButton *minus;
    };
    // showNumber: a column of plus control, digit, minus control.
    Column showNumber(EventTimerViewMdl &vm, int step, QWidget *parent);
    // editButton: a plus or minus icon that steps the digits.
    QToolButton *editButton(EventTimerViewMdl &vm, int step, QWidget *parent);

    QLabel *sign_;
    QLabel *colon_;
    std::array<Column, 4> columns_;
};

// What the timer area shows between header and footer, by mode.
class EventTimerHandlerBody : public QWidget
{
public:
    EventTimerHandlerBody(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double screenHeight);

private:
    QStackedWidget *stack_;
    SetupPage *setup_;
    QLabel *deleteText_;
    QScrollArea *scroll_;
    DigitsView *digits_;
};

} // namespace cuewise
