#pragma once

#include "base/base_view_mdl.h"
#include "form/model/ve_form.h"
#include "net/network_client.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cuewise {

// The content of a text field, shared between the field and its view-model. A new controller
// puts its text into the field; typing changes `text`.
struct TextEditingController
{
    std::string text;
};

// The set-up wizard's view-model: the Event ID check, then the device form. One per wizard.
class VeConfigViewMdl : public BaseViewMdl, public std::enable_shared_from_this<VeConfigViewMdl>
{
public:
    using Json = nlohmann::ordered_json;
    // Address of the event configuration or nothing, the Event ID, the form's result or nothing.
    using SuccessCallback = std::function<QCoro::Task<void>(std::optional<std::string>, std::string,
                                                            std::optional<Json>)>;
    // Shows the device form over the wizard's screen; true for "confirm", false for "cancel".
    using FormDialog = std::function<QCoro::Task<bool>(VeForm &)>;

    std::shared_ptr<TextEditingController> eventIdController =
        std::make_shared<TextEditingController>();
    SuccessCallback successCallback;
    VeForm form;
    std::string eventId;
    std::string urlPrefix;
    std::string suffix = ".json";
    std::optional<std::string> errorMessage;
    bool isBusy = false;
    // Installed by the wizard control; tests put a stub here.
    FormDialog formDialog;
    // Connection time-out of the Event ID check; tests shorten it.
    std::chrono::milliseconds connectTimeout{30000};

    QCoro::Task<void> init(std::string urlPrefix, SuccessCallback successCallback,
                           std::optional<std::string> eventId, std::optional<Json> form);
    QCoro::Task<void> onConfirm();
    QCoro::Task<void> validateEventId();
    // The options of the check's own client.
    NetworkClient::BaseOptions clientOptions() const;
    QCoro::Task<void> showStepTwoDialog(Json description);
    QCoro::Task<void> onSuccess(std::optional<std::string> url, std::string eventId,
                                std::optional<Json> result);
    void setErrorMessage(std::optional<std::string> text);

    // The Event ID document's address, or nothing when the text is not a URL. The Event ID is
    // one path segment: characters that would start a query or a fragment are escaped.
    static std::optional<std::string> eventIdAddress(const std::string &urlPrefix,
                                                     const std::string &eventId,
                                                     const std::string &suffix);
};

} // namespace cuewise
