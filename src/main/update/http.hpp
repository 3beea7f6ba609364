// Requests to the release host: https only (plain http towards a loopback
// test host), size limits, the whole check's deadline, stalls and cancelling.
#pragma once

#include "main/update/update.hpp"
#include "model/result.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace hl::update {

using Clock = std::chrono::steady_clock;

struct UrlParts {
    std::string scheme, host;
};

struct Response {
    long status = 0;
    std::string body;
};

// What is fetched: the listing, a small file (a signature) or a download,
// which alone is watched for stalls.
enum class Kind { listing, small_file, download };

// A lower-case scheme and host, or nothing when the address has neither.
std::optional<UrlParts> split_url(const std::string& url);
bool is_loopback_host(std::string_view host);
inline bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }
inline bool success(long status) { return status >= 200 && status <= 299; }

// GETs `url` with `accept`, at most `limit` bytes, before `deadline`; the
// download's progress bar goes to `progress_out` when given. Any status is a
// response; an HttpError (or an UpdateError when cancelled) otherwise.
Result<Response> http_get(const Facility& f, Clock::time_point deadline, const std::string& url, const char* accept,
                          std::size_t limit, Kind kind, std::ostream* progress_out);

}  // namespace hl::update
