/*
 * Checks a release listing for a newer version of the running program and, when the user agrees,
 * downloads it, verifies an Ed25519 signature over its version, name and SHA-256, takes the
 * executable out of a zip when needed, checks it as an ELF program on non-Windows builds, and
 * swaps it into place. build validates a Config once into a Facility; run drives run_update and
 * turns every exception into a Failed outcome; check_and_update maps outcomes onto command
 * results. All requests of one check share a single deadline set at the start of run_update, and
 * each failure's text starts with its kind prefix.
 */
#include "main/update.hpp"

#include "export/output_path.hpp"
#include "model/json.hpp"
#include "main/startup.hpp"

#include <curl/curl.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef HEARTHLOG_UPDATE_PUBLIC_KEY
#define HEARTHLOG_UPDATE_PUBLIC_KEY ""
#endif

namespace fs = std::filesystem;

namespace hl::update {

// Returns the key text compiled in through HEARTHLOG_UPDATE_PUBLIC_KEY unchanged; it is not
// decoded or checked here.
std::string_view publisher_public_key() { return HEARTHLOG_UPDATE_PUBLIC_KEY; }

namespace {

// A failure of the facility; what() is the kind's prefix and the message.
struct Failure : std::runtime_error {
    // run() returns what() as the Failed text, so the kind prefix is what lets a reader of the
    // result tell failures apart.
    Failure(std::string_view kind, const std::string& message) : std::runtime_error(std::string(kind) + message) {}
};

constexpr std::string_view kUpdateError = "UpdateError: ";
constexpr std::string_view kNetworkError = "NetworkError: ";
constexpr std::string_view kReleaseError = "ReleaseError: ";
constexpr std::string_view kIoError = "IoError: ";
constexpr std::string_view kZipError = "ZipError: ";
constexpr std::string_view kJsonError = "JsonError: ";
constexpr std::string_view kHttpError = "HttpError: ";
constexpr std::string_view kSemVerError = "SemVerError: ";
constexpr std::string_view kArchiveError = "ArchiveError: ";
constexpr std::string_view kSignatureError = "SignatureError: ";

// Bounds what is read for the .sig file; once decoded, the signature must be exactly
// crypto_sign_BYTES long.
constexpr std::size_t kMaxSignatureBytes = 4096;

// ---- semantic versions ----

struct SemVer {
    // Numbers are kept as digit strings, not integers, so long values compare without overflow;
    // pre holds the dot-separated pre-release identifiers, and build metadata is not kept.
    std::string major, minor, patch;  // digits, no leading zeros
    std::vector<std::string> pre;
};

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Always returns at least one part and keeps empty ones: "1..2" gives "1", "", "2", and "" gives
// one empty part, which the identifier and digit checks then reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto p = s.find(sep);
        parts.push_back(s.substr(0, p));
        if (p == std::string_view::npos) return parts;
        s.remove_prefix(p + 1);
    }
}

SemVer parse_semver(std::string_view text) {
    auto bad = [&](const std::string& why) {
        return std::invalid_argument("invalid semantic version `" + std::string(text) + "`: " + why);
    };
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto id : split(rest.substr(plus + 1), '.'))
            if (!is_identifier(id)) throw bad("bad build metadata");
        rest = rest.substr(0, plus);
    }
    std::string_view core = rest;
    SemVer v;
    // The dash is searched for only before any '+', so a dash in build metadata never starts a
    // pre-release; later dashes belong to identifiers, as in "1.0.0-x-y".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        core = rest.substr(0, dash);
        for (auto id : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(id)) throw bad("bad pre-release identifier");
            if (is_digits(id) && id.size() > 1 && id[0] == '0') throw bad("leading zero in pre-release number");
            v.pre.emplace_back(id);
        }
    }
    auto nums = split(core, '.');
    if (nums.size() != 3) throw bad("expected major.minor.patch");
    for (auto n : nums) {
        if (!is_digits(n)) throw bad("version numbers must be digits");
        if (n.size() > 1 && n[0] == '0') throw bad("leading zero in version number");
        // A cap on length only; comparison never converts, so it just bounds the input.
        if (n.size() > 20) throw bad("version number too large");
    }
    v.major = nums[0];
    v.minor = nums[1];
    v.patch = nums[2];
    return v;
}

// Numbers without leading zeros: the longer is greater, else byte order.
int compare_numeric(std::string_view a, std::string_view b) {
    // Valid only for digit strings without leading zeros: then the longer text is the larger
    // number, and equal lengths compare bytewise. E.g. "9" < "10" by length, "12" < "13" by bytes.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compare_semver(const SemVer& a, const SemVer& b) {
    if (int c = compare_numeric(a.major, b.major)) return c;
    if (int c = compare_numeric(a.minor, b.minor)) return c;
    if (int c = compare_numeric(a.patch, b.patch)) return c;
    // A version without a pre-release outranks one with: 1.0.0 > 1.0.0-rc; two without are equal
    // here.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool xn = is_digits(x), yn = is_digits(y);
        int c = 0;
        // Numeric identifiers compare as numbers and rank below alphanumeric ones, which compare
        // by ASCII; so 1.0.0-alpha.1 < 1.0.0-alpha.beta.
        if (xn && yn)
            c = compare_numeric(x, y);
        else if (xn != yn)
            c = xn ? -1 : 1;
        else
            c = x < y ? -1 : (x == y ? 0 : 1);
        if (c) return c;
    }
    // When every shared identifier is equal, the longer list is greater: 1.0.0-alpha <
    // 1.0.0-alpha.1.
    if (a.pre.size() == b.pre.size()) return 0;
    return a.pre.size() < b.pre.size() ? -1 : 1;
}

// ---- small helpers ----

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A name that can only ever name a file inside one folder.
bool is_plain_file_name(std::string_view name) {
    // Refuses empty, "." and "..", anything over 255 bytes, and any slash, backslash, colon or
    // control byte, so joining the name to the temporary folder can neither climb out nor name a
    // drive.
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

std::string io_text(const std::string& what, const fs::path& path, const std::error_code& ec) {
    return what + " " + path.string() + ": " + ec.message();
}

// ---- HTTP ----

void curl_init_once() {
    static std::once_flag once;
    // call_once runs curl_global_init a single time even when several threads start checks
    // together, and before any easy handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    if (host.substr(0, 4) != "127.") return false;
    auto parts = split(host, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
               // The size test keeps stoi far inside int range before it converts.
               return is_digits(p) && p.size() <= 3 && std::stoi(std::string(p)) <= 255;
           });
}

struct UrlParts {
    std::string scheme, host;
};

// Parses with curl's own URL API, so scheme and host are read as curl will read them when
// fetching; both are lowercased, and a URL lacking either gives nullopt.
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

// https everywhere; plain http only towards a loopback test host.
void check_address(const Facility& f, const std::string& url) {
    // Run on every address before fetching, including asset and signature addresses taken from the
    // listing; plain http passes only when build() found the release host itself on loopback http.
    auto parts = split_url(url);
    if (parts && parts->scheme == "https") return;
    if (parts && parts->scheme == "http" && f.loopback_http && is_loopback_host(parts->host)) return;
    throw Failure(kHttpError, "refused address (https required): " + url);
}

// Collects a body up to limit bytes; over records a refused write so http_get can report the size
// rather than a generic write error.
struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool over = false;
};

// Returning a count other than the one given makes curl end the transfer; a chunk that would pass
// the limit is dropped whole, so the body never exceeds it. E.g. limit 100 with 90 stored: a
// 20-byte chunk sets over and ends the transfer.
size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->over = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

using Clock = std::chrono::steady_clock;

// State for show_progress across one transfer: shown is the last percent drawn (-1 before any),
// stop records why the callback ended the transfer, and window_start with window_bytes mark where
// the current stall window began.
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

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Also called while a request waits (about once a second): a non-zero answer ends it.
int show_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* p = static_cast<Progress*>(user);
    if (cancelled(p->cancel)) return 1;
    const auto t = Clock::now();
    if (t >= p->deadline) {
        p->stop = Progress::Stop::deadline;
        return 1;
    }
    // Each stall_s seconds the bytes received since the window began must reach rate times
    // seconds; e.g. 1000 bytes/s over 30 s needs 30000 bytes, else the download ends as stalled. A
    // window that passes starts a new one at the current time and count.
    if (p->watch_stall && t - p->window_start >= std::chrono::seconds(p->stall_s)) {
        if (now - p->window_bytes < static_cast<curl_off_t>(p->stall_bytes_per_s) * p->stall_s) {
            p->stop = Progress::Stop::stall;
            return 1;
        }
        p->window_start = t;
        p->window_bytes = now;
    }
    // With no output stream or no known total nothing is drawn, but the cancel, deadline and stall
    // tests above still run.
    if (!p->out || total <= 0) return 0;
    // Redrawn only when the whole percent changes; e.g. 512 KiB of 2048 KiB gives 25% and 10 of
    // the 40 columns filled.
    int percent = static_cast<int>(now * 100 / total);
    if (percent == p->shown) return 0;
    p->shown = percent;
    constexpr int kWidth = 40;
    int filled = percent * kWidth / 100;
    *p->out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << percent << "% ("
            << now / 1024 << " of " << total / 1024 << " KiB)" << std::flush;
    return 0;
}

struct Response {
    long status = 0;
    std::string body;
};

enum class Kind { listing, small_file, download };

// One GET bounded by the whole check's deadline: refuses a disallowed address, lets curl follow at
// most five redirects over https with peer and host verification and a size cap, and maps each way
// the transfer can end onto a Failure kind. The status is not tested here; callers use success().
Response http_get(const Facility& f, Clock::time_point deadline, const std::string& url, const char* accept,
                  std::size_t limit, Kind kind, std::ostream* progress_out) {
    const Config& c = f.config;
    auto over_time = [&] {
        return Failure(kHttpError, "the update check took longer than " + std::to_string(c.total_timeout_s) +
                                       " s (" + url + ")");
    };
    check_address(f, url);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A check already past its deadline fails before any connection is made.
    if (left <= 0) throw over_time();
    curl_init_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) throw Failure(kHttpError, "cannot start the HTTP client");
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
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, f.loopback_http ? "http,https" : "https");
    // Redirects may use https only, even when the first request went to loopback http, so a
    // redirect cannot leave https.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, as a multi-threaded program needs.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Loopback test runs ignore any proxy set in the environment so requests reach the local
    // server.
    if (f.loopback_http) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, c.connect_timeout_s);
    // The progress function keeps the whole check's bound and tells a stall;
    // the client's own limit is a second guard a little past the bound.
    long limit_ms = left + 1000;
    // E.g. with 40 s left the limit is 41000 ms; a listing or signature is further held to
    // request_timeout_s, while a download may use all the remaining time.
    if (kind != Kind::download) limit_ms = std::min(limit_ms, c.request_timeout_s * 1000);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limit_ms);
    // Lets curl refuse early when the server announces a larger length; write_body still holds the
    // limit when no length is announced.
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
    // Cancellation is tested first, so a close during a stall or at the deadline reports as an
    // abort; the other stops are told apart by the reason show_progress recorded.
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancelled(c.cancel))
        throw Failure(kUpdateError, "Update aborted: the program is closing");
    if (progress.stop == Progress::Stop::stall)
        throw Failure(kHttpError, "download stalled: less than " + std::to_string(c.stall_bytes_per_s) +
                                      " bytes/s for " + std::to_string(c.stall_timeout_s) + " s (" + url + ")");
    // A curl timeout counts as the check's deadline only when the deadline has really passed; a
    // timeout from request_timeout_s falls through to the general error below.
    if (progress.stop == Progress::Stop::deadline || (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() >= deadline))
        throw over_time();
    if (sink.over || rc == CURLE_FILESIZE_EXCEEDED)
        throw Failure(kHttpError, "response larger than " + std::to_string(limit) + " bytes from: " + url);
    if (rc != CURLE_OK) {
        std::string text = curl_easy_strerror(rc);
        if (errbuf[0]) text += std::string(": ") + errbuf;
        throw Failure(kHttpError, text + " (" + url + ")");
    }
    Response r;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(sink.body);
    return r;
}

bool success(long status) { return status >= 200 && status <= 299; }

// ---- the release listing ----

struct Asset {
    std::string name, url;
};

struct Release {
    std::string tag, version;
    std::vector<Asset> assets;
};

// Needs tag_name, created_at and an assets array whose entries each have a string name and url;
// any of them missing fails the whole listing. created_at is required but never read.
Release parse_release(const std::string& text) {
    json::ParseError err;
    auto doc = json::parse(text, &err);
    if (!doc) throw Failure(kJsonError, err.message + " at offset " + std::to_string(err.offset));
    auto text_member = [](const json::Value& v, std::string_view key) -> const std::string* {
        const json::Value* m = v.find(key);
        return m && m->is_string() ? &m->as_string() : nullptr;
    };
    Release r;
    const std::string* tag = text_member(*doc, "tag_name");
    if (!tag) throw Failure(kReleaseError, "Release missing `tag_name`");
    if (!text_member(*doc, "created_at")) throw Failure(kReleaseError, "Release missing `created_at`");
    const json::Value* assets = doc->find("assets");
    if (!assets || !assets->is_array()) throw Failure(kReleaseError, "Release missing `assets`");
    for (const json::Value& a : assets->as_array()) {
        const std::string* name = text_member(a, "name");
        if (!name) throw Failure(kReleaseError, "Asset missing `name`");
        const std::string* url = text_member(a, "url");
        if (!url) throw Failure(kReleaseError, "Asset missing `url`");
        r.assets.push_back({*name, *url});
    }
    r.tag = *tag;
    // The version is the tag with leading 'v's removed: "v1.4.0" gives "1.4.0"; a tag of only 'v's
    // gives an empty version, which parse_semver rejects.
    r.version = tag->substr(std::min(tag->find_first_not_of('v'), tag->size()));
    return r;
}

// ---- temporary folder ----

struct TempDir {
    fs::path path;
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Uses temp_root when set, else the system temporary folder. On POSIX, mkdtemp creates a new
// folder with a random suffix and owner-only permissions; on Windows 8 random bytes in hex name
// the folder, and an existing one is refused.
void make_temp_dir(const Config& c, TempDir& dir) {
    std::error_code ec;
    fs::path root = c.temp_root.empty() ? fs::temp_directory_path(ec) : c.temp_root;
    if (ec) throw Failure(kIoError, "no temporary folder: " + ec.message());
    std::string pattern = (root / "hearthlog-update-XXXXXX").string();
#ifndef _WIN32
    if (!mkdtemp(pattern.data())) throw Failure(kIoError, io_text("cannot create", pattern, {errno, std::generic_category()}));
    dir.path = pattern;
#else
    unsigned char rnd[8];
    randombytes_buf(rnd, sizeof rnd);
    char hex[17];
    sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
    fs::path p = root / (std::string("hearthlog-update-") + hex);
    if (!fs::create_directory(p, ec)) throw Failure(kIoError, io_text("cannot create", p, ec));
    dir.path = p;
#endif
}

// Each step runs only while the stream is good, so the single test after flush reports a failure
// of open, write or flush alike.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) throw Failure(kIoError, "cannot write " + path.string());
}

// ---- archives ----

enum class ArchiveKind { bare, zip, tar };

// Name first, then content: a tar suffix, the "ustar" magic at offset 257, a .zip suffix, then a
// zip signature at the start; anything else is taken as a bare executable. A tar name wins even
// over zip content.
ArchiveKind archive_kind(const std::string& name, std::string_view bytes) {
    std::string lower = ascii_lower(name);
    for (std::string_view s : {".tar", ".tar.gz", ".tgz", ".tar.xz", ".txz", ".tar.bz2", ".tbz", ".tbz2", ".tar.zst"})
        if (ends_with(lower, s)) return ArchiveKind::tar;
    if (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar") return ArchiveKind::tar;
    if (ends_with(lower, ".zip")) return ArchiveKind::zip;
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4))
        return ArchiveKind::zip;
    return ArchiveKind::bare;
}

// Refuses empty names, absolute paths, drive-letter names like "C:x" and any ".." component once
// backslashes are read as slashes; extract_from_zip checks every entry, so one such name refuses
// the whole archive.
bool entry_escapes(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true;
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    for (auto part : split(n, '/'))
        if (part == "..") return true;
    return false;
}

std::string zip_text(zip_error_t* err) { return zip_error_strerror(err); }

// What the entry is, when its attributes say it is no regular file: a
// symbolic link's bytes are the text of its target, never a program.
std::optional<std::string> not_a_regular_entry(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        throw Failure(kZipError, zip_text(zip_get_error(za)));
    if (opsys == ZIP_OPSYS_UNIX) {
        // The Unix mode's file type, in the high half.
        switch ((attributes >> 16) & 0170000) {
        case 0:  // none recorded
        case 0100000: return std::nullopt;
        case 0120000: return "a symbolic link";
        case 0040000: return "a folder";
        case 0010000: return "a pipe";
        case 0140000: return "a socket";
        case 0020000:
        case 0060000: return "a device";
        default: return "of an unknown kind";
        }
    }
    constexpr zip_uint32_t kDosDirectory = 0x10;
    // DOS attributes mark folders with their directory bit; attributes of other systems are not
    // read.
    if (opsys == ZIP_OPSYS_DOS && (attributes & kDosDirectory)) return "a folder";
    return std::nullopt;
}

// Opens read-only, checks every name, takes the first entry whose raw name equals entry_name
// exactly, refuses it unless regular, then reads it in 64 KiB blocks and fails as soon as the
// total would pass limit, so a highly compressed entry cannot grow past it in memory.
std::string extract_from_zip(const fs::path& archive, const std::string& entry_name, std::size_t limit) {
    int code = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(archive.string().c_str(), ZIP_RDONLY, &code),
                                                      &zip_discard);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        std::string text = zip_text(&err);
        zip_error_fini(&err);
        throw Failure(kZipError, text);
    }
    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    zip_int64_t found = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!n) throw Failure(kZipError, zip_text(zip_get_error(za.get())));
        if (entry_escapes(n)) throw Failure(kZipError, "entry escapes the archive's folder: `" + std::string(n) + "`");
        if (found < 0 && entry_name == n) found = i;
    }
    if (found < 0) throw Failure(kZipError, "no entry named `" + entry_name + "` in the archive");
    if (auto kind = not_a_regular_entry(za.get(), static_cast<zip_uint64_t>(found)))
        throw Failure(kZipError, "entry `" + entry_name + "` is not a regular file but " + *kind);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(found), 0),
                                                          &zip_fclose);
    if (!zf) throw Failure(kZipError, zip_text(zip_get_error(za.get())));
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
        if (n < 0) throw Failure(kZipError, zip_text(zip_file_get_error(zf.get())));
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            throw Failure(kZipError, "entry `" + entry_name + "` larger than " + std::to_string(limit) + " bytes");
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

// ---- the new executable ----

// Why `bytes` is not a program this build could run, or nothing: an ELF
// executable (or position-independent executable) of this build's class,
// byte order and machine, whose program headers and loaded segments lie
// within the file.
std::optional<std::string> not_a_program(std::string_view bytes) {
#ifdef _WIN32
    (void)bytes;
    // On Windows builds nothing is checked and any bytes are accepted.
    return std::nullopt;
#else
#if defined(__x86_64__)
    constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
    constexpr Elf64_Half kMachine = EM_RISCV;
#else
#error "name this platform's ELF machine"
#endif
    static_assert(sizeof(void*) == 8, "a 64-bit build");
    // The expected byte order is this build's own, taken from the compiler's predefined macros.
    constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    Elf64_Ehdr eh{};
    if (bytes.size() < sizeof eh || bytes.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG))
        return "no ELF header (" + std::to_string(bytes.size()) + " bytes)";
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (eh.e_ident[EI_CLASS] != ELFCLASS64) return std::string("not a 64-bit ELF file");
    if (eh.e_ident[EI_DATA] != kData || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT)
        return std::string("ELF byte order or version of another platform");
    if (eh.e_machine != kMachine) return "built for another machine (ELF machine " + std::to_string(eh.e_machine) + ")";
    if (eh.e_type != ET_EXEC && eh.e_type != ET_DYN) return "not an executable (ELF type " + std::to_string(eh.e_type) + ")";
    if (eh.e_entry == 0) return std::string("no entry point");
    // Refuses another header entry size, no headers, or the PN_XNUM escape, and checks that
    // e_phnum entries fit after e_phoff by dividing, so a large count cannot overflow. E.g. 1000
    // bytes with e_phoff 64 leaves 936 bytes, 936 / 56 = 16, so at most 16 headers fit.
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM ||
        eh.e_phoff > bytes.size() || (bytes.size() - eh.e_phoff) / sizeof(Elf64_Phdr) < eh.e_phnum)
        return std::string("program headers missing or outside the file");
    bool loads = false;
    for (Elf64_Half i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_LOAD) continue;
        loads = true;
        // p_offset is tested first so the subtraction cannot wrap; only the bytes stored in the
        // file are checked, not the segment's size in memory.
        if (ph.p_offset > bytes.size() || ph.p_filesz > bytes.size() - ph.p_offset)
            return "cut short: a segment ends at byte " + std::to_string(ph.p_offset + ph.p_filesz) + " of " +
                   std::to_string(bytes.size());
    }
    if (!loads) return std::string("nothing to load");
    return std::nullopt;
#endif
}

// ---- authenticity ----

void verify_signature(const Facility& f, Clock::time_point deadline, const Release& release, const Asset& asset,
                      std::string_view bytes) {
    // The signature is the asset of the same name with ".sig" appended, fetched under the same
    // deadline with a 4096-byte cap; its text, trimmed of white space, must decode from standard
    // Base64 to exactly one Ed25519 signature.
    const std::string sig_name = asset.name + ".sig";
    auto it = std::find_if(release.assets.begin(), release.assets.end(),
                           [&](const Asset& a) { return a.name == sig_name; });
    if (it == release.assets.end())
        throw Failure(kSignatureError, "release has no signature `" + sig_name + "` for `" + asset.name + "`");
    Response r = http_get(f, deadline, it->url, "application/octet-stream", kMaxSignatureBytes, Kind::small_file, nullptr);
    if (!success(r.status))
        throw Failure(kNetworkError, "Download request failed with status: " + std::to_string(r.status));
    std::string text = exportfs::trim_white_space(r.body);
    unsigned char sig[crypto_sign_BYTES];
    size_t sig_len = 0;
    const char* end = nullptr;
    // end must reach the text's end, so characters after a valid signature refuse it rather than
    // being ignored.
    if (sodium_base642bin(sig, sizeof sig, text.data(), text.size(), nullptr, &sig_len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sig_len != sizeof sig || end != text.data() + text.size())
        throw Failure(kSignatureError, "`" + sig_name + "` does not hold a Base64 Ed25519 signature");
    // The signature covers the version and the name too: an older signed
    // build served under a newer tag, or under another name, does not verify.
    const std::string message = signed_release_text(release.version, asset.name, bytes);
    // Verified over the text from signed_release_text, not over the raw bytes, with the key
    // decoded in build().
    if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                    f.public_key.data()) != 0)
        throw Failure(kSignatureError, "signature of `" + asset.name + "` for version " + release.version +
                                           " does not verify against the publisher key");
}

// ---- replacement ----

// Writes the new executable beside the old one, keeps the old one as the
// leftover, then renames the new one into place; the path always holds an executable.
void replace_executable(const fs::path& exe, std::string_view bytes) {
    // The new file gets a random hidden name in the executable's own folder, so the final rename
    // stays on one file system; Cleanup removes that file on any throw until it is disarmed at the
    // end.
    std::error_code ec;
    const fs::path dir = exe.parent_path();
    const fs::path old = startup::leftover_path(exe);
    unsigned char rnd[6];
    randombytes_buf(rnd, sizeof rnd);
    char hex[13];
    sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
    const fs::path fresh = dir / ("." + exe.filename().string() + ".new-" + hex);
    struct Cleanup {
        const fs::path& p;
        bool armed = true;
        ~Cleanup() {
            std::error_code e;
            if (armed) fs::remove(p, e);
        }
    } cleanup{fresh};

#ifndef _WIN32
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0) throw Failure(kIoError, io_text("cannot read", exe, {errno, std::generic_category()}));
    // The old file's permissions plus owner execute, with execute added for group and others
    // wherever they may read: 0644 becomes 0755, 0600 becomes 0700.
    mode_t mode = (st.st_mode & 07777) | S_IXUSR;
    mode |= (mode & 0044) >> 2;  // executable wherever readable
    // O_EXCL refuses an existing file of that name, and the file stays 0600 until its contents are
    // complete.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure(kIoError, io_text("cannot create", fresh, {errno, std::generic_category()}));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    // write may write less than asked or be interrupted; the loop resumes after the bytes already
    // written and retries on EINTR.
    while (left > 0 && !err) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else p += n, left -= static_cast<std::size_t>(n);
    }
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    // fsync comes before the rename so the new contents are on disk before the path points at
    // them.
    if (!err && ::fsync(fd) != 0) err = errno;
    // close runs even after an error; its own error is kept only when none came before.
    if (::close(fd) != 0 && !err) err = errno;
    if (err) throw Failure(kIoError, io_text("cannot write", fresh, {err, std::generic_category()}));

    // Keep the old file under the leftover name while the path still holds it.
    fs::remove(old, ec);
    if (ec) throw Failure(kIoError, io_text("cannot remove", old, ec));
    // A hard link keeps the old file under the leftover name without copying; when linking fails a
    // copy is made instead. Either way the executable path is untouched until the rename below.
    if (::link(exe.c_str(), old.c_str()) != 0) {
        fs::copy_file(exe, old, fs::copy_options::overwrite_existing, ec);
        if (ec) throw Failure(kIoError, io_text("cannot keep the old executable as", old, ec));
    }
    // rename swaps the path in one step, so it holds the old or the new program, never a part of
    // one.
    if (::rename(fresh.c_str(), exe.c_str()) != 0)
        throw Failure(kIoError, io_text("cannot replace", exe, {errno, std::generic_category()}));
#else
    write_file(fresh, bytes);
    fs::remove(old, ec);
    if (ec) throw Failure(kIoError, io_text("cannot remove", old, ec));
    // A running executable cannot be overwritten here, only renamed.
    fs::rename(exe, old, ec);
    if (ec) throw Failure(kIoError, io_text("cannot move aside", exe, ec));
    fs::rename(fresh, exe, ec);
    if (ec) {
        std::error_code back;
        // Puts the old executable back when the new one cannot be moved in; the result of that
        // attempt is ignored and the first error is reported.
        fs::rename(old, exe, back);
        throw Failure(kIoError, io_text("cannot replace", exe, ec));
    }
#endif
    // On success fresh has already been renamed to exe, so there is nothing left to remove.
    cleanup.armed = false;
}

// ---- the update ----

Outcome run_update(const Facility& f) {
    const Config& c = f.config;
    std::ostream& out = c.out ? *c.out : std::cerr;
    // One deadline for the listing, the signature and the download together, so total_timeout_s
    // bounds the whole check.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(c.total_timeout_s);
    std::istream& in = c.in ? *c.in : std::cin;

    out << "Target: " << c.target << "\n";
    out << "Current version: v" << c.current_version << "\n";

    std::string base = c.api_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string listing_url = base + "/repos/" + c.owner + "/" + c.repository + "/releases/latest";
    Response listing = http_get(f, deadline, listing_url, "application/json", c.max_listing_bytes, Kind::listing, nullptr);
    if (!success(listing.status))
        throw Failure(kNetworkError,
                      "api request failed with status: " + std::to_string(listing.status) + " - for: " + listing_url);
    Release release = parse_release(listing.body);
    out << "Latest release: v" << release.version << "\n";

    int order = 0;
    try {
        // A positive order means the release is newer; equal or older ends with UpToDate, and a
        // version that does not parse on either side becomes a SemVerError.
        order = compare_versions(release.version, c.current_version);
    } catch (const std::invalid_argument& e) {
        throw Failure(kSemVerError, e.what());
    }
    if (order <= 0) {
        out << "Already up to date.\n" << std::flush;
        return UpToDate{};
    }

    // The first asset in listing order whose name contains the target text is taken, .sig files
    // skipped; when one target's text is part of another's, the listing order decides.
    auto chosen = std::find_if(release.assets.begin(), release.assets.end(), [&](const Asset& a) {
        return a.name.find(c.target) != std::string::npos && !ends_with(a.name, ".sig");
    });
    if (chosen == release.assets.end()) throw Failure(kReleaseError, "No asset found for target: `" + c.target + "`");
    const Asset asset = *chosen;
    // The name becomes a file name in the temporary folder, so only a plain name is accepted.
    if (!is_plain_file_name(asset.name))
        throw Failure(kReleaseError, "Asset name is not a plain file name: `" + asset.name + "`");

    out << "Newer release: v" << c.current_version << " -> v" << release.version << "\n"
        << "  executable to replace: " << c.executable.string() << "\n"
        << "  release asset: " << asset.name << "\n"
        << "  download address: " << asset.url << "\n"
        << "The release will be downloaded, its signature checked, and the executable replaced.\n"
        << "Continue? [Y/n] " << std::flush;
    // A close that began while the prompt was shown stops the update here, before the answer is
    // read.
    if (cancelled(c.cancel)) throw Failure(kUpdateError, "Update aborted: the program is closing");
    std::string answer;
    // End of input counts as an empty answer, which like "y" or "Y" means yes; any other text
    // aborts.
    if (!std::getline(in, answer)) answer.clear();
    answer = ascii_lower(exportfs::trim_white_space(answer));
    if (!answer.empty() && answer != "y") throw Failure(kUpdateError, "Update aborted");

    TempDir tmp;
    make_temp_dir(c, tmp);
    out << "Downloading " << asset.name << "\n" << std::flush;
    Response download = http_get(f, deadline, asset.url, "application/octet-stream", c.max_asset_bytes, Kind::download,
                                 c.show_progress ? &out : nullptr);
    if (!success(download.status))
        throw Failure(kNetworkError, "Download request failed with status: " + std::to_string(download.status));
    const fs::path asset_path = tmp.path / asset.name;
    // Written to disk because the zip is opened by path; a bare executable is taken from memory.
    write_file(asset_path, download.body);

    out << "Checking the signature\n" << std::flush;
    // The signature covers the downloaded asset as a whole, and is checked before any archive is
    // opened or any bytes are taken as a program.
    verify_signature(f, deadline, release, asset, download.body);

    std::string exe_bytes;
    switch (archive_kind(asset.name, download.body)) {
    case ArchiveKind::tar:
        throw Failure(kArchiveError, "tar archives are not supported: `" + asset.name + "`");
    case ArchiveKind::zip: {
        // The entry is found by executable_name and held to the same max_asset_bytes as the
        // download.
        exe_bytes = extract_from_zip(asset_path, c.executable_name, c.max_asset_bytes);
        break;
    }
    case ArchiveKind::bare:
        exe_bytes = std::move(download.body);
        break;
    }

    if (auto why = not_a_program(exe_bytes))
        throw Failure(kReleaseError, "`" + c.executable_name + "` in `" + asset.name +
                                         "` is not an executable for this platform: " + *why);

    out << "Replacing " << c.executable.string() << "\n" << std::flush;
    replace_executable(c.executable, exe_bytes);
    out << "Updated to v" << release.version << "\n" << std::flush;
    return Updated{release.version};
}

}  // namespace

// Builds four newline-ended lines: a fixed header line, the version, the asset name and the
// lowercase hex SHA-256 of the bytes; the signer must sign exactly this text. E.g. version "1.2.0"
// and asset "app.zip" give the lines "version: 1.2.0" and "asset: app.zip".
std::string signed_release_text(std::string_view version, std::string_view asset_name, std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    std::string text = "hearthlog release signature v1\nversion: ";
    text += version;
    text += "\nasset: ";
    text += asset_name;
    text += "\nsha256: ";
    text += hex;
    text += "\n";
    return text;
}

// Returns -1, 0 or 1 as a is older than, equal to or newer than b; throws invalid_argument when
// either side is not a valid version, including one with a leading 'v'.
int compare_versions(std::string_view a, std::string_view b) { return compare_semver(parse_semver(a), parse_semver(b)); }

// Validates once so run() can rely on it: the executable resolved with canonical, so the real file
// is replaced rather than a link to it; a release host reached by https, or by http on loopback
// only; and a publisher key decoding from Base64 to exactly the key's size with nothing left.
// Errors come back as prefixed text, not exceptions.
std::variant<Facility, std::string> build(Config config) {
    Facility f;
    if (config.executable.empty()) return std::string(kIoError) + "the running executable's path is not known";
    std::error_code ec;
    fs::path exe = fs::canonical(config.executable, ec);
    if (ec) return std::string(kIoError) + io_text("cannot find the executable", config.executable, ec);
    config.executable = exe;

    auto parts = split_url(config.api_base);
    if (!parts || (parts->scheme != "https" && !(parts->scheme == "http" && is_loopback_host(parts->host))))
        return std::string(kHttpError) + "release host must be reached over https: " + config.api_base;
    f.loopback_http = parts->scheme == "http";

    // sodium_init must succeed before random bytes, hashing or verification are used; calling it
    // again once it has succeeded does no harm.
    if (sodium_init() < 0) return std::string(kSignatureError) + "cannot start the signature library";
    std::string key = exportfs::trim_white_space(config.public_key);
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(f.public_key.data(), f.public_key.size(), key.data(), key.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != f.public_key.size() || end != key.data() + key.size())
        return std::string(kSignatureError) + "the publisher key is not the Base64 of 32 bytes";
    f.config = std::move(config);
    return f;
}

// A Failure keeps its own prefixed text; out of memory and any other std::exception are reported
// as an IoError.
Outcome run(const Facility& facility) {
    try {
        return run_update(facility);
    } catch (const Failure& e) {
        return Failed{e.what()};
    } catch (const std::bad_alloc&) {
        return Failed{std::string(kIoError) + "out of memory"};
    } catch (const std::exception& e) {
        return Failed{std::string(kIoError) + e.what()};
    }
}

// Only the version, the executable and the closing flag come from the app; every other setting
// keeps Config's defaults.
Config program_config(const AppHandle& app) {
    Config c;
    c.current_version = app.version;
    c.executable = app.executable;
    c.cancel = app.closing;
    return c;
}

CommandResult check_and_update(Config config) {
    auto built = build(std::move(config));
    // A build error and a run failure get different prefixes in the command's error; UpToDate and
    // Updated both become plain string results.
    if (auto* err = std::get_if<std::string>(&built)) return CommandResult::error("업데이트 설정 오류: " + *err);
    Outcome outcome = run(std::get<Facility>(built));
    if (auto* u = std::get_if<Updated>(&outcome)) return CommandResult::string("업데이트 완료: 버전 " + u->version);
    if (auto* e = std::get_if<Failed>(&outcome)) return CommandResult::error("업데이트 실행 오류: " + e->text);
    return CommandResult::string("최신 버전입니다.");
}

CommandResult cmd_check_and_update(const Call& call) { return check_and_update(program_config(call.app)); }

}  // namespace hl::update
