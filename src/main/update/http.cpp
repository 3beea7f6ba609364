/*
 * Performs bounded GET requests for the update check through libcurl. http_get refuses any address
 * that check_address rejects, then sets up one easy handle with two callbacks. write_body collects
 * the body in a Sink up to the byte limit. show_progress, fed by a Progress record, enforces
 * cancelling, the deadline and, for downloads, a minimum rate, and it also draws the bar. After
 * the transfer, the flags these callbacks leave decide the failure text ahead of libcurl's own
 * code.
 */
#include "main/update/http.hpp"

#include "main/update/failure.hpp"
#include "main/update/names.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <ostream>

namespace hl::update {

namespace {

void curl_init_once() {
    static std::once_flag once;
    // call_once makes the global setup run a single time even when several threads start requests.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// https everywhere; plain http only towards a loopback test host.
Result<void> check_address(const Facility& f, const std::string& url) {
    auto parts = split_url(url);
    if (parts && parts->scheme == "https") return {};
    // Plain http needs both the facility's loopback switch and a loopback host; an address that
    // cannot be split is refused.
    if (parts && parts->scheme == "http" && f.loopback_http && is_loopback_host(parts->host)) return {};
    return fail(kHttpError, "refused address (https required): " + url);
}

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool over = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // Returning fewer bytes than given makes libcurl abort the transfer; `over` lets http_get tell
    // this apart from other write failures.
    if (sink->body.size() + n > sink->limit) {
        sink->over = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

struct Progress {
    std::ostream* out = nullptr;
    int shown = -1;
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point deadline;  // of the whole check
    // A download: under `stall_bytes_per_s` on average over `stall_s` ends it.
    bool watch_stall = false;
    long stall_bytes_per_s = 0;
    long stall_s = 0;
    Clock::time_point window_start;
    curl_off_t window_bytes = 0;
    enum class Stop { none, deadline, stall } stop = Stop::none;
};

// Also called while a request waits (about once a second): a non-zero answer ends it.
int show_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* p = static_cast<Progress*>(user);
    if (cancelled(p->cancel)) return 1;
    const auto t = Clock::now();
    if (t >= p->deadline) {
        p->stop = Progress::Stop::deadline;
        return 1;
    }
    // Each time `stall_s` seconds have passed, the bytes gained since the window began must reach
    // rate times seconds. At 1000 bytes/s over 30 s, a window needs 30000 new bytes or the
    // download stops. A passing window starts a new one.
    if (p->watch_stall && t - p->window_start >= std::chrono::seconds(p->stall_s)) {
        if (now - p->window_bytes < static_cast<curl_off_t>(p->stall_bytes_per_s) * p->stall_s) {
            p->stop = Progress::Stop::stall;
            return 1;
        }
        p->window_start = t;
        p->window_bytes = now;
    }
    // Without a known total no bar is drawn. The bar is redrawn only when the whole percent
    // changes: 512 KiB of 2048 KiB is 25%, 10 of 40 marks filled.
    if (!p->out || total <= 0) return 0;
    int percent = static_cast<int>(now * 100 / total);
    if (percent == p->shown) return 0;
    p->shown = percent;
    constexpr int kWidth = 40;
    int filled = percent * kWidth / 100;
    *p->out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << percent << "% ("
            << now / 1024 << " of " << total / 1024 << " KiB)" << std::flush;
    return 0;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    if (host.substr(0, 4) != "127.") return false;
    auto parts = split(host, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
               return is_digits(p) && p.size() <= 3 && std::stoi(std::string(p)) <= 255;
           });
}

std::optional<UrlParts> split_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char *scheme = nullptr, *host = nullptr;
    UrlParts parts;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) parts.scheme = ascii_lower(scheme);
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = ascii_lower(host);
    curl_free(scheme);
    curl_free(host);
    if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
    return parts;
}

Result<Response> http_get(const Facility& f, Clock::time_point deadline, const std::string& url, const char* accept,
                          std::size_t limit, Kind kind, std::ostream* progress_out) {
    const Config& c = f.config;
    auto over_time = [&] {
        return fail(kHttpError, "the update check took longer than " + std::to_string(c.total_timeout_s) + " s (" +
                                    url + ")");
    };
    TRY(check_address(f, url));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already past fails before any connection is opened.
    if (left <= 0) return over_time();
    curl_init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) return fail(kHttpError, "cannot start the HTTP client");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, (std::string("Accept: ") + accept).c_str()), &curl_slist_free_all);
    char errbuf[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = limit;
    Progress progress;
    progress.out = progress_out;
    progress.cancel = c.cancel;
    progress.deadline = deadline;
    progress.watch_stall = kind == Kind::download;
    progress.stall_bytes_per_s = c.stall_bytes_per_s;
    progress.stall_s = c.stall_timeout_s;
    progress.window_start = Clock::now();
    std::string agent = "hearthlog-update/" + c.current_version;

    CURL* e = h.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // In loopback mode the first request may use http, but redirects are held to https in every
    // mode. Proxies are bypassed so that the loopback host is reached directly.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, f.loopback_http ? "http,https" : "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Timeouts then work without signals, which libcurl needs when used from more than one thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (f.loopback_http) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, c.connect_timeout_s);
    // The progress function keeps the whole check's bound and tells a stall;
    // the client's own limit is a second guard a little past the bound.
    long limit_ms = left + 1000;
    // With 20000 ms left and a 10 s request limit, a listing gets 10000 ms while a download gets
    // 21000 ms, leaving the deadline to the progress function.
    if (kind != Kind::download) limit_ms = std::min(limit_ms, c.request_timeout_s * 1000);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limit_ms);
    // libcurl can refuse before reading the body when the announced size is larger; write_body
    // still catches bodies without one.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &show_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(e);
    if (progress_out && progress.shown >= 0) *progress_out << "\n" << std::flush;
    // Cancelling wins, then a stall, then the deadline, then size. A timeout from the per-request
    // cap before the deadline falls through to libcurl's own error text.
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancelled(c.cancel))
        return fail(kUpdateError, "Update aborted: the program is closing");
    if (progress.stop == Progress::Stop::stall)
        return fail(kHttpError, "download stalled: less than " + std::to_string(c.stall_bytes_per_s) + " bytes/s for " +
                                    std::to_string(c.stall_timeout_s) + " s (" + url + ")");
    if (progress.stop == Progress::Stop::deadline || (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() >= deadline))
        return over_time();
    if (sink.over || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(kHttpError, "response larger than " + std::to_string(limit) + " bytes from: " + url);
    if (rc != CURLE_OK) {
        std::string text = curl_easy_strerror(rc);
        if (errbuf[0]) text += std::string(": ") + errbuf;
        return fail(kHttpError, text + " (" + url + ")");
    }
    // Any status, including 404 or 500, is returned as a response; callers judge it, for example
    // with success.
    Response r;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(sink.body);
    return r;
}

}  // namespace hl::update
