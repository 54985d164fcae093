/*
 * Supplies the options of a drop-down by fetching a JSON array from a URL. fetchOptions hands each
 * request to the fetcher installed with setOptionsFetcher, or to fetchOptionsOverHttp when none is
 * installed. That path checks the URL, runs a bounded GET through the network module and passes
 * the body to parseOptionsBody, which checks size, nesting and shape. Each failure is reported as
 * OptionsQueryError.
 */
#include "form/views/options_fetch.h"

#include "base/network_module.h"

#include <QUrl>

#include <memory>

namespace cuewise {

namespace {

OptionsFetcher &currentFetcher()
{
    // A function-local static shared by every caller: an empty std::function until one is set, and
    // an empty one selects the HTTP path.
    static OptionsFetcher fetcher;
    return fetcher;
}

constexpr int kTimeoutMs = 10'000;
constexpr qint64 kMaxBody = 1 << 20;
constexpr int kMaxDepth = 64;

// Nesting of the raw text, so a hostile body cannot drive the decoder deep.
bool nestingWithin(const QByteArray &body, int limit)
{
    // Counts open brackets outside string literals; a backslash inside a string skips the next
    // character, so an escaped quote does not end it. For example, [[{}]] peaks at depth 3.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

} // namespace

void setOptionsFetcher(OptionsFetcher fetcher)
{
    currentFetcher() = std::move(fetcher);
}

QCoro::Task<Json> fetchOptions(std::string url)
{
    if (currentFetcher())
        return currentFetcher()(std::move(url));
    return fetchOptionsOverHttp(std::move(url));
}

Json parseOptionsBody(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return Json::array();
    // Because of the ||, the nesting scan runs only on a body already within the size bound.
    if (body.size() > kMaxBody || !nestingWithin(body, kMaxDepth))
        throw OptionsQueryError("options reply too large");
    // With exceptions off, malformed text comes back as a discarded value, which is checked next.
    Json list = Json::parse(body.begin(), body.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        throw OptionsQueryError("options reply is not a JSON array");
    for (const Json &element : list)
        if (!element.is_object())
            throw OptionsQueryError("options reply holds a non-object");
    return list;
}

QCoro::Task<Json> fetchOptionsOffline(std::string url)
{
    // The co_return only makes this a coroutine, so the error travels in the task and is thrown
    // where it is awaited.
    throw OptionsQueryError("no network for " + url);
    co_return Json();
}

QCoro::Task<Json> fetchOptionsOverHttp(std::string url)
{
    const QUrl target(QString::fromStdString(url));
    // Only the web: a description must not read local files or other schemes into a form.
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != "http" && scheme != "https") || target.host().isEmpty())
        throw OptionsQueryError("options URL must be http or https: " + url);
    HttpGet request;
    request.url = target;
    request.transferTimeoutMs = kTimeoutMs;
    // Stop reading a body that grows past the bound instead of buffering it all.
    request.maxBodyBytes = kMaxBody;
    const HttpAnswer answer = co_await networkModule().httpClient()->get(std::move(request));
    if (answer.failure != HttpAnswer::Failure::none)
        throw OptionsQueryError("options query failed: " + answer.errorString.toStdString());
    // A missing status counts as success; the dereference below runs only when a status of 400 or
    // more is present.
    if (answer.status.value_or(0) >= 400)
        throw OptionsQueryError("options query failed with status " +
                                std::to_string(*answer.status));
    co_return parseOptionsBody(answer.body);
}

} // namespace cuewise
