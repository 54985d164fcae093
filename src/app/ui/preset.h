#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace cuewise {

class EventTimerViewMdl;

// One stored preset in the panel; a tap applies it, "×" starts its deletion.
class PresetRow : public QWidget
{
public:
    PresetRow(EventTimerViewMdl &vm, int index, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    EventTimerViewMdl &vm_;
    int index_;
    QLabel *text_;
    QToolButton *delete_;
};

// The preset panel at the right edge: close and add controls, the title with the count, and the
// list. Rows are made again only when the list itself changes, never on a clock tick.
class Preset : public QWidget
{
public:
    Preset(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);

private:
    EventTimerViewMdl &vm_;
    QToolButton *add_;
    QLabel *title_;
    QVBoxLayout *list_;
    std::vector<PresetRow *> rows_;
    std::vector<std::pair<std::string, std::string>> shown_; // id and text per row
};

} // namespace cuewise
