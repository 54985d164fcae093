#pragma once

#include "form/model/form_json.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace cuewise {

// Why an options query failed; the view shows "Net err".
class OptionsQueryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Fetches the options of a drop-down from a URL: a JSON array of option objects (an empty body
// gives an empty array). Fails with OptionsQueryError on any failure.
using OptionsFetcher = std::function<QCoro::Task<Json>(std::string url)>;

// The fetcher the views use. The default is a plain GET of its own, with a 10-second time-out and
// the platform's standard TLS checks; the application or a test may put another in its place.
void setOptionsFetcher(OptionsFetcher fetcher); // an empty function restores the default
QCoro::Task<Json> fetchOptions(std::string url);

// The default: GET over HTTP or HTTPS only.
QCoro::Task<Json> fetchOptionsOverHttp(std::string url);

// A fetcher for places without a network (fuzzing): fails at once.
QCoro::Task<Json> fetchOptionsOffline(std::string url);

// The body of an options reply as a list of option objects; throws OptionsQueryError.
Json parseOptionsBody(const QByteArray &body);

} // namespace cuewise
