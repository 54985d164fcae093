// Device set-up: the event's configuration, its device names and the device form.
#include "app/cloud/device_name_helper.h"
#include "app/config/app_config_service.h"
#include "app/shell/platform_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/log.h"
#include "base/notices.h"

#include <stdexcept>

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {

// Recovers a readable message from a captured exception by rethrowing it: a std::exception gives
// its what() text, and anything else gives "unknown error". In this file it is called only after a
// failure was captured.
std::string textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The stored device form description; the wizard relies on it being an object.
Json formDescription(const AppConfigService *config)
{
    // A null service and an absent or unusable "form" both end in the throw below, so callers get
    // either an object copy or an exception, never an empty value.
    std::optional<Json> value = config ? config->get(configkey::form) : std::nullopt;
    if (!value)
        throw std::runtime_error("The configuration's \"form\" is not an object");
    return std::move(*value);
}

} // namespace

// Failures never leave this coroutine. A missing service or a failed download is captured, then
// the loading flag is cleared, listeners are notified, a notice is shown and the error is logged.
// The caller sees an ordinary return and must check the configuration itself, as onSuccess does
// with hasFormObject.
QCoro::Task<void> EventTimerViewMdl::getConfig(std::string url)
{
    std::exception_ptr failure;
    try {
        if (!appConfigService)
            throw std::runtime_error("no configuration service");
        co_await appConfigService->loadFromWeb(url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    isLoading = false;
    notifyListeners();
    showNotice("get new config fail, please check network");
    log(textOf(failure));
}

QCoro::Task<std::optional<Json>> EventTimerViewMdl::getDeviceNames()
{
    // Starts as an empty list, so a missing or non-text sessions address and a failed lookup both
    // give [] to the caller. A thrown lookup leaves this initial value in place, because the
    // assignment below never happens.
    std::optional<Json> result = Json::array();
    std::exception_ptr failure;
    try {
        // A sessions address that is not text fails like an unreachable one.
        const std::optional<std::string> url =
            appConfigService ? appConfigService->get(configkey::presenterUrl) : std::nullopt;
        if (!url)
            co_return result;
        result = co_await DeviceNameHelper::findAllDeviceNameFromCloud(*url);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a thrown lookup reaches here. The caller still receives the empty list and carries on.
    if (failure) {
        showNotice("network error");
        isLoading = false;
        notifyListeners();
        log(textOf(failure));
    }
    co_return result;
}

// Reads the device form's answer. It throws when "timerForm" is missing or not an object. A member
// that is missing or null becomes none, and a member of another JSON type throws from
// get<std::string>. Only the device name is written to the configuration, as null when absent; the
// role stays in memory.
QCoro::Task<void> EventTimerViewMdl::updateForm(Json result)
{
    const auto it = result.find("timerForm");
    if (it == result.end() || !it->is_object())
        throw std::runtime_error("The device form's result has no \"timerForm\"");
    const auto text = [&](const char *key) -> std::optional<std::string> {
        const auto member = it->find(key);
        if (member == it->end() || member->is_null())
            return std::nullopt;
        return member->get<std::string>();
    };
    deviceName = text("deviceName");
    role = text("role");
    appConfigService->write(configkey::deviceName, deviceName ? Json(*deviceName) : Json());
    notifyListeners();
    co_return;
}

// Returns the stored form description with the device-name child's "options" replaced by the
// fetched names, or by null when none were fetched. A form whose "name" is not "timerForm" comes
// back unchanged. For a timer form, every child is kept in order. A children member that is not a
// list, or a child that is not an object, throws.
Json EventTimerViewMdl::updateFormOptions()
{
    Json copy = formDescription(appConfigService.get());
    const auto name = copy.find("name");
    if (name == copy.end() || *name != "timerForm")
        return copy;
    const auto children = copy.find("children");
    if (children == copy.end() || !children->is_array())
        throw std::runtime_error("The device form's \"children\" is not a list");
    Json list = Json::array();
    for (const Json &child : *children) {
        if (!child.is_object())
            throw std::runtime_error("A child of the device form is not an object");
        Json node = child;
        const auto childName = node.find("name");
        if (childName != node.end() && *childName == "deviceName")
            node["options"] = deviceNameOptions ? *deviceNameOptions : Json();
        list.push_back(std::move(node));
    }
    copy["children"] = std::move(list);
    return copy;
}

namespace {

// A stored "form" of the wrong type reads as absent here instead of throwing ConfigTypeError, and
// a null service gives false. Any other exception still propagates.
bool hasFormObject(const AppConfigService *config)
{
    try {
        return config && config->get(configkey::form);
    } catch (const ConfigTypeError &) {
        return false;
    }
}

} // namespace

// Serves two steps. A url means the Event ID step: it stores the id, downloads that event's
// configuration, fetches the device names and rebuilds the form's options. A result means the
// device form step: it applies the answer, starts the room and switches to the set-up form. Both
// steps run in that order when both are given. Every exit clears isLoading, either through stop or
// at the end.
QCoro::Task<void> EventTimerViewMdl::onSuccess(std::optional<std::string> url,
                                               std::string newEventId, std::optional<Json> result)
{
    setupError.reset();
    isLoading = true;
    notifyListeners();
    // Without a device form description no step can finish: say so and keep the device as it
    // was, instead of loading forever.
    const auto stop = [this](const std::string &why) {
        setupError = why;
        isLoading = false;
        notifyListeners();
    };
    constexpr const char *noForm =
        "The event's configuration has no device form; ask the event's organiser.";
    // The device form step rebuilds the stored description; the Event ID step checks the one
    // the event supplies, once it is downloaded.
    if (result && !hasFormObject(appConfigService.get())) {
        stop(noForm);
        co_return;
    }
    std::optional<std::string> failure;
    try {
        if (url) {
            // Kept so that an event whose configuration lacks a device form leaves the id exactly
            // as it was, in memory and in the configuration.
            const std::optional<std::string> previousEventId = eventId;
            eventId = newEventId;
            appConfigService->write(configkey::eventId, newEventId);
            co_await getConfig(*url);
            // Also covers a failed download. getConfig swallows its error, so this check sees
            // whatever form the configuration already held.
            if (!hasFormObject(appConfigService.get())) {
                eventId = previousEventId;
                appConfigService->write(configkey::eventId,
                                        previousEventId ? Json(*previousEventId) : Json());
                stop(noForm);
                co_return;
            }
            deviceNameOptions = co_await getDeviceNames();
            form = updateFormOptions();
        }
        if (result) {
            co_await updateForm(*result);
            idleNotice.reset();
            // The socket is set up and connects; the join runs on by itself.
            co_await startRoom();
            // Toggles rather than sets, and clears the other panel flags and setupError.
            // setupError stays clear unless a later line throws.
            co_await setIsShowEventId();
            form = setupForm();
        }
        // Anything but an object stored here would block every later set-up.
        if (form && form->is_object())
            appConfigService->write(configkey::form, *form);
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // Only exceptions derived from std::exception are turned into a setup error here. Anything
    // else leaves the coroutine with isLoading still true.
    if (failure) {
        log("set-up step failed: " + *failure);
        stop(*failure);
        co_return;
    }
    isLoading = false;
    notifyListeners();
}

// Builds the form for the device step from the stored description. For a timer form it keeps only
// the "deviceName" and "role" children, each with "defaultValue" set from the current member or
// null. Other children, non-objects and unnamed children are dropped. For example, children
// [deviceName, role, notes] become [deviceName, role]. A missing or non-list "children" gives an
// empty list rather than an error.
Json EventTimerViewMdl::setupForm()
{
    Json copy = formDescription(appConfigService.get());
    const auto name = copy.find("name");
    if (name == copy.end() || *name != "timerForm")
        return copy;
    Json list = Json::array();
    const auto children = copy.find("children");
    if (children != copy.end() && children->is_array()) {
        for (const Json &child : *children) {
            if (!child.is_object())
                continue;
            const auto childName = child.find("name");
            if (childName == child.end())
                continue;
            if (*childName == "deviceName") {
                Json node = child;
                node["defaultValue"] = deviceName ? Json(*deviceName) : Json();
                list.push_back(std::move(node));
            } else if (*childName == "role") {
                Json node = child;
                node["defaultValue"] = role ? Json(*role) : Json();
                list.push_back(std::move(node));
            }
        }
    }
    copy["children"] = std::move(list);
    return copy;
}

QCoro::Task<void> EventTimerViewMdl::setIsShowEventId()
{
    // Flips the Event ID view and closes the update, total, delete and presets panels together, so
    // at most the toggled view stays open.
    isShowEventId = !isShowEventId;
    isUpdate = false;
    isTotal = false;
    isDelete = false;
    isPresetsOpen = false;
    setupError.reset();
    notifyListeners();
    co_return;
}

QCoro::Task<void> EventTimerViewMdl::setOnTop(bool value)
{
    // The member changes before the platform call completes. The setting is saved only when a
    // configuration service exists, and listeners are notified last.
    alwaysOnTop = value;
    co_await PlatformHelper::setAlwaysOnTop(value);
    if (appConfigService)
        appConfigService->write(configkey::alwaysOnTop, value);
    notifyListeners();
}

} // namespace cuewise
