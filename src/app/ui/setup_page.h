#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace cuewise {

class EventTimerViewMdl;
class VeConfig;

// The set-up page: the device identifier, the "Always on top" switch and the set-up wizard, or a
// progress indicator while a set-up step loads. Each time the page shows its form part again
// (opened, or a step finished) it gets a new wizard, so nothing of an earlier one survives.
class SetupPage : public QWidget
{
public:
    SetupPage(EventTimerViewMdl &vm, QWidget *parent = nullptr);
    void refresh(const EventTimerViewMdl &vm);
    // The page is not shown: its wizard goes.
    void closed() { dropWizard(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitDeviceLine();
    void makeWizard(const EventTimerViewMdl &vm);
    void dropWizard();

    EventTimerViewMdl &vm_;
    QStackedWidget *stack_;
    QLabel *deviceLabel_;
    QFont baseFont_;
    QCheckBox *onTop_;
    QCheckBox *joinAtStart_;
    QLabel *error_;
    QVBoxLayout *wizardSlot_;
    QPointer<VeConfig> wizard_;
};

} // namespace cuewise
