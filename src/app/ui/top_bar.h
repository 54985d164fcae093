#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QToolButton;

namespace cuewise {

class EventTimerViewMdl;

// The first row of the timer screen, one bar per view: the device's menu (set-up page, the Event
// ID as a QR code, speaker view, resynchronisation, preset panel) and a title telling the version
// or the step of a preset entry. All three bars are built once; a refresh shows the one of the
// current view and the entries that apply, so hidden entries leave no gap.
class TopBar : public QWidget
{
public:
    TopBar(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);

    // "v<version> (<build>)", or "Total", "Delete", "Reminder" while a preset is entered.
    static QString getTitle(const EventTimerViewMdl &vm);

    QWidget *speakerBar() const { return speaker_; }
    QWidget *displayBar() const { return display_; }
    QWidget *consoleBar() const { return console_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *speakerTopBar(EventTimerViewMdl &vm);
    QWidget *displayTopBar(EventTimerViewMdl &vm);
    QWidget *consoleTopBar(EventTimerViewMdl &vm);
    QToolButton *entry(QWidget *bar, const char *name, const QString &tooltip, int iconKind);

    QWidget *speaker_;
    QWidget *display_;
    QWidget *console_;
    QLabel *displayTitle_;
    QLabel *consoleTitle_;
    QToolButton *sync_;
    QToolButton *message_ = nullptr;
    QToolButton *presets_;
    QToolButton *displays_;
    QToolButton *until_;
    // How the two worded entries fit the bar's width: 2 words, 1 signs, 0 not at all.
    int fit_ = 2;
    bool consoleEntries_ = false;
    void showWordedEntries();
    // What the title and the count were made from: a tick makes no text.
    int titleMode_ = -1;
    std::string titleVersion_;
    std::string titleBuild_;
    int presetCount_ = -1;
};

} // namespace cuewise
