#pragma once

#include "app/setup/ve_config_viewmdl.h"
#include "base/base_view.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace cuewise {

// The set-up wizard control: the Event ID field with "confirm" and the error under it, or a
// progress indicator while the Event ID is checked. Each control gets a view-model of its own.
class VeConfig : public BaseView<VeConfigViewMdl>
{
public:
    VeConfig(VeConfigViewMdl::SuccessCallback successCallback, std::string urlPrefix,
             std::string suffix, std::optional<std::string> eventId,
             std::optional<nlohmann::ordered_json> form, QWidget *parent = nullptr);

private:
    void refresh(VeConfigViewMdl &vm);
    QWidget *_showEventId(QWidget *parent);
    QPushButton *_confirmButton(QWidget *parent);
    QLabel *_messageBox(QWidget *parent);

    QStackedWidget *stack_ = nullptr;
    QLineEdit *field_ = nullptr;
    QLabel *message_ = nullptr;
    std::shared_ptr<TextEditingController> shownController_;
};

// The device form in a modal dialog that a tap outside does not close, with "cancel" and
// "confirm"; completes with true for "confirm" once the form validates (until then it stays open).
QCoro::Task<bool> showDeviceFormDialog(VeForm &form, QPointer<QWidget> screen);

} // namespace cuewise
