#pragma once

#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace cuewise {

class EventTimerViewMdl;

// The first row of the timer screen until the full menu bar arrives: the title and, on a
// console, the preset count that opens and closes the preset panel.
class PlainTopBar : public QWidget
{
public:
    PlainTopBar(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);

    // "v<version> (<build>)", or the step of the preset entry in progress.
    static QString title(const EventTimerViewMdl &vm);

private:
    QLabel *title_;
    QToolButton *presets_;
    // What the texts were last made from: a clock tick changes none of it, so it makes no text.
    struct Shown
    {
        bool isUpdate = false, isTotal = false, isDelete = false;
        int presetCount = -1;
        std::string version, build;
        bool operator==(const Shown &) const = default;
    } shown_;
};

} // namespace cuewise
