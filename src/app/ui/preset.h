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
    // Shows the preset at `index` of the list as it is now; made again when the list changes.
    PresetRow(EventTimerViewMdl &vm, int index, QWidget *parent = nullptr);
    // The controls that follow the mode and the selection.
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
    // Id and durations per row, and the count in the title, as last shown.
    std::vector<std::pair<std::string, std::vector<int>>> shown_;
    int shownCount_ = -1;
};

} // namespace cuewise
