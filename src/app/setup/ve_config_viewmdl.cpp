#include "app/setup/ve_config_viewmdl.h"

#include "base/log.h"
#include "net/network_client.h"

#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotimer.h>

namespace cuewise {

QCoro::Task<void> VeConfigViewMdl::init(std::string prefix, SuccessCallback callback,
                                        std::optional<std::string> initialEventId,
                                        std::optional<Json> description)
{
    urlPrefix = std::move(prefix);
    successCallback = std::move(callback);
    suffix = ".json";
    eventId = initialEventId.value_or("");
    eventIdController = std::make_shared<TextEditingController>();
    eventIdController->text = eventId;
    notifyListeners();
    if (description)
        co_await showStepTwoDialog(std::move(*description));
}

QCoro::Task<void> VeConfigViewMdl::onConfirm()
{
    // A second Enter while a check runs would start a second check.
    if (isBusy)
        co_return;
    // Kept alive until the check ends, even when its wizard goes away meanwhile.
    const auto self = shared_from_this();
    isBusy = true;
    notifyListeners();
    eventId = eventIdController->text;
    co_await validateEventId();
    if (isDisposed())
        co_return;
    isBusy = false;
    notifyListeners();
}

std::optional<std::string> VeConfigViewMdl::eventIdAddress(const std::string &prefix,
                                                           const std::string &id,
                                                           const std::string &suffix)
{
    const QByteArray segment = QUrl::toPercentEncoding(QString::fromStdString(id));
    const QString text = QString::fromStdString(prefix) + QString::fromLatin1(segment) +
                         QString::fromStdString(suffix);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

NetworkClient::BaseOptions VeConfigViewMdl::clientOptions() const
{
    // The client waits the least of its time-outs: all three get the wizard's.
    NetworkClient::BaseOptions options;
    options.connectTimeout = options.sendTimeout = options.receiveTimeout = connectTimeout;
    return options;
}

QCoro::Task<void> VeConfigViewMdl::validateEventId()
{
    const auto self = shared_from_this();
    NetworkClient client(clientOptions());
    const std::optional<std::string> address = eventIdAddress(urlPrefix, eventId, suffix);
    if (!address) {
        setErrorMessage("Invalid Event ID");
        co_return;
    }
    std::optional<std::string> failure;
    std::optional<NetResponse> response;
    try {
        response = co_await client.request(*address);
    } catch (const std::exception &e) {
        failure = e.what();
    }
    if (isDisposed())
        co_return;
    if (!failure && response->statusCode == 200 && !response->data.is_object())
        failure = "The Event ID document is not a JSON object";
    // Whatever the server answers to an empty Event ID ("Not found"), the person needs to hear
    // that none was typed.
    if (failure && eventId.empty())
        failure = "Please enter an Event ID";
    if (failure) {
        setErrorMessage(failure);
        co_return;
    }
    if (response->statusCode != 200) {
        setErrorMessage("Invalid Event ID");
        co_return;
    }
    std::optional<std::string> url;
    const auto member = response->data.find("url");
    if (member != response->data.end() && member->is_string())
        url = member->get<std::string>();
    setErrorMessage(std::nullopt);
    // Not awaited: the timer screen's loading state covers the downloads.
    onSuccess(url, eventId, std::nullopt);
}

QCoro::Task<void> VeConfigViewMdl::showStepTwoDialog(Json description)
{
    const auto self = shared_from_this();
    try {
        form.create(description);
    } catch (const std::exception &e) {
        setErrorMessage(std::string("The device form cannot be shown: ") + e.what());
        co_return;
    }
    // After the current frame has been drawn.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (isDisposed() || !formDialog)
        co_return;
    // The task is made in a statement of its own (GCC 12 and temporaries of a co_await).
    auto dialog = formDialog(form);
    const bool confirmed = co_await std::move(dialog);
    if (isDisposed() || !confirmed)
        co_return;
    std::optional<Json> result;
    if (form.validate())
        result = form.getResult();
    co_await onSuccess(std::nullopt, eventId, result);
}

QCoro::Task<void> VeConfigViewMdl::onSuccess(std::optional<std::string> url, std::string id,
                                             std::optional<Json> result)
{
    if (successCallback)
        co_await successCallback(std::move(url), std::move(id), std::move(result));
}

void VeConfigViewMdl::setErrorMessage(std::optional<std::string> text)
{
    errorMessage = std::move(text);
    notifyListeners();
}

} // namespace cuewise
