#pragma once

// The console's message panel (top-bar entry "Message", key M): the text, its colour, Show, Hide,
// Flash, Focus, Blackout, the saved messages, and what the displays show now with how many of
// them confirmed it.

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace cuewise {

class EventTimerViewMdl;

class MessagePanel : public QWidget
{
public:
    MessagePanel(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm, double h);
    // The text field takes the keyboard when the panel opens.
    void opened();

private:
    void showMessage(const std::string &text, const std::string &color);
    void report(const std::optional<std::string> &refusal);
    std::string chosenColor() const;

    EventTimerViewMdl &vm_;
    QLineEdit *text_;
    QLineEdit *hex_;
    std::vector<QToolButton *> colors_;
    QToolButton *focus_;
    QToolButton *blackout_;
    QLabel *now_;
    QLabel *dark_;
    QLabel *error_;
    QListWidget *saved_;
    std::string shownNow_;
    std::size_t savedShown_ = std::size_t(-1);
    int fontPx_ = 0;
};

// The top bar's "Message" entry, with a dot while the displays are dark.
class QToolButton *messageEntry(EventTimerViewMdl &vm, QWidget *bar);
void refreshMessageEntry(QToolButton *entry, const EventTimerViewMdl &vm);

} // namespace cuewise
