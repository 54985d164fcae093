#include "form/views/options_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace cuewise {

namespace {

OptionsFetcher &currentFetcher()
{
    static OptionsFetcher fetcher;
    return fetcher;
}

constexpr int kTimeoutMs = 10'000;
constexpr qint64 kMaxBody = 1 << 20;
constexpr int kMaxDepth = 64;

// Nesting of the raw text, so a hostile body cannot drive the decoder deep.
bool nestingWithin(const QByteArray &body, int limit)
{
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
    if (body.size() > kMaxBody || !nestingWithin(body, kMaxDepth))
        throw OptionsQueryError("options reply too large");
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
    // Freed through the event loop: this task resumes inside the reply's own signals (an abort
    // finishes the reply and goes on using it afterwards), so freeing them here would pull them
    // from under those signals.
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setTransferTimeout(kTimeoutMs);
    QNetworkRequest request(target);
    request.setTransferTimeout(kTimeoutMs);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    // Stop reading a body that grows past the bound instead of buffering it all; aborted through
    // the event loop, not inside the signal.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [r = reply.get()](qint64 received, qint64) {
                         if (received > kMaxBody)
                             QMetaObject::invokeMethod(r, &QNetworkReply::abort,
                                                       Qt::QueuedConnection);
                     });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        throw OptionsQueryError("options query failed: " + reply->errorString().toStdString());
    if (status >= 400)
        throw OptionsQueryError("options query failed with status " + std::to_string(status));
    co_return parseOptionsBody(reply->readAll());
}

} // namespace cuewise
