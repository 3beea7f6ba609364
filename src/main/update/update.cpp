/*
 * Runs the whole self-update. First, build checks the configuration and decodes it into a
 * Facility. Then run drives run_update through these steps in order: fetch and parse the latest
 * release, compare versions, pick the asset, and ask the user. After that it downloads into a
 * temporary folder, verifies the signature, extracts or takes the executable bytes, checks they
 * are a program for this platform, and replaces the executable. One deadline set at the start
 * bounds every request. check_and_update chains build and run and turns the outcome into a single
 * text for the page.
 */
#include "main/update/update.hpp"

#include "export/output_path.hpp"
#include "main/update/archive.hpp"
#include "main/update/failure.hpp"
#include "main/update/http.hpp"
#include "main/update/names.hpp"
#include "main/update/program_check.hpp"
#include "main/update/release.hpp"
#include "main/update/replace.hpp"
#include "main/update/signature.hpp"
#include "main/update/temp_dir.hpp"

#include <sodium.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <system_error>

#ifndef HEARTHLOG_UPDATE_PUBLIC_KEY
#define HEARTHLOG_UPDATE_PUBLIC_KEY ""
#endif

namespace fs = std::filesystem;

namespace hl::update {

std::string_view publisher_public_key() { return HEARTHLOG_UPDATE_PUBLIC_KEY; }

namespace {

Result<Done> run_update(const Facility& f) {
    const Config& c = f.config;
    std::ostream& out = c.out ? *c.out : std::cerr;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(c.total_timeout_s);
    std::istream& in = c.in ? *c.in : std::cin;

    out << "Target: " << c.target << "\n";
    out << "Current version: v" << c.current_version << "\n";

    std::string base = c.api_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string listing_url = base + "/repos/" + c.owner + "/" + c.repository + "/releases/latest";
    Response listing =
        TRY(http_get(f, deadline, listing_url, "application/json", c.max_listing_bytes, Kind::listing, nullptr));
    if (!success(listing.status))
        return fail(kNetworkError,
                    "api request failed with status: " + std::to_string(listing.status) + " - for: " + listing_url);
    Release release = TRY(parse_release(listing.body));
    out << "Latest release: v" << release.version << "\n";

    const int order = TRY(compare_versions(release.version, c.current_version));
    // A listed release that is older than or equal to the current one counts as up to date.
    if (order <= 0) {
        out << "Already up to date.\n" << std::flush;
        return Done{UpToDate{}};
    }

    // The first asset whose name contains the target wins; .sig files are skipped because they
    // hold signatures, not builds.
    auto chosen = std::find_if(release.assets.begin(), release.assets.end(), [&](const Asset& a) {
        return a.name.find(c.target) != std::string::npos && !ends_with(a.name, ".sig");
    });
    if (chosen == release.assets.end()) return fail(kReleaseError, "No asset found for target: `" + c.target + "`");
    const Asset asset = *chosen;
    // The name is later joined to the temporary folder, so it must not carry separators or be . or
    // ..
    if (!is_plain_file_name(asset.name))
        return fail(kReleaseError, "Asset name is not a plain file name: `" + asset.name + "`");

    out << "Newer release: v" << c.current_version << " -> v" << release.version << "\n"
        << "  executable to replace: " << c.executable.string() << "\n"
        << "  release asset: " << asset.name << "\n"
        << "  download address: " << asset.url << "\n"
        << "The release will be downloaded, its signature checked, and the executable replaced.\n"
        << "Continue? [Y/n] " << std::flush;
    // Checked just before blocking on the answer, so a closing program does not wait on input.
    if (cancelled(c.cancel)) return fail(kUpdateError, "Update aborted: the program is closing");
    std::string answer;
    // A closed input reads as an empty answer, and an empty answer continues just like y. Anything
    // else, such as yes, aborts.
    if (!std::getline(in, answer)) answer.clear();
    answer = ascii_lower(exportfs::trim_white_space(answer));
    if (!answer.empty() && answer != "y") return fail(kUpdateError, "Update aborted");

    TempDir tmp;
    TRY(make_temp_dir(c, tmp));
    out << "Downloading " << asset.name << "\n" << std::flush;
    Response download = TRY(http_get(f, deadline, asset.url, "application/octet-stream", c.max_asset_bytes,
                                     Kind::download, c.show_progress ? &out : nullptr));
    if (!success(download.status))
        return fail(kNetworkError, "Download request failed with status: " + std::to_string(download.status));
    const fs::path asset_path = tmp.path / asset.name;
    // The asset is written to disk because zip extraction is given the file's path.
    TRY(write_file(asset_path, download.body));

    out << "Checking the signature\n" << std::flush;
    // The signature covers the downloaded asset itself, so it is checked before any extraction.
    TRY(verify_signature(f, deadline, release, asset, download.body));

    std::string exe_bytes;
    switch (archive_kind(asset.name, download.body)) {
    case ArchiveKind::tar:
        return fail(kArchiveError, "tar archives are not supported: `" + asset.name + "`");
    case ArchiveKind::zip: {
        exe_bytes = TRY(extract_from_zip(asset_path, c.executable_name, c.max_asset_bytes));
        break;
    }
    case ArchiveKind::bare:
        // The body is moved only in this branch, after the signature check has used it.
        exe_bytes = std::move(download.body);
        break;
    }

    if (auto program = check_program(exe_bytes); !program)
        return fail(kReleaseError, "`" + c.executable_name + "` in `" + asset.name +
                                       "` is not an executable for this platform: " + program.error());

    out << "Replacing " << c.executable.string() << "\n" << std::flush;
    TRY(replace_executable(c.executable, exe_bytes));
    out << "Updated to v" << release.version << "\n" << std::flush;
    return Done{Updated{release.version}};
}

}  // namespace

Result<Facility> build(Config config) {
    Facility f;
    if (config.executable.empty()) return fail(kIoError, "the running executable's path is not known");
    std::error_code ec;
    // canonical resolves links so the replacement lands on the real file, and fails when the path
    // does not exist.
    fs::path exe = fs::canonical(config.executable, ec);
    if (ec) return fail(kIoError, io_text("cannot find the executable", config.executable, ec));
    config.executable = exe;

    auto parts = split_url(config.api_base);
    // Plain http is allowed only for loopback hosts; any other scheme or an unparsable address is
    // refused.
    if (!parts || (parts->scheme != "https" && !(parts->scheme == "http" && is_loopback_host(parts->host))))
        return fail(kHttpError, "release host must be reached over https: " + config.api_base);
    f.loopback_http = parts->scheme == "http";

    if (sodium_init() < 0) return fail(kSignatureError, "cannot start the signature library");
    std::string key = exportfs::trim_white_space(config.public_key);
    size_t len = 0;
    const char* end = nullptr;
    // The key must decode fully to exactly 32 bytes, the size of an Ed25519 public key.
    if (sodium_base642bin(f.public_key.data(), f.public_key.size(), key.data(), key.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != f.public_key.size() || end != key.data() + key.size())
        return fail(kSignatureError, "the publisher key is not the Base64 of 32 bytes");
    f.config = std::move(config);
    return f;
}

// The standard library's own exceptions (running out of memory, say) can come
// from any step; they end the check as an IoError.
Result<Done> run(const Facility& facility) {
    try {
        return run_update(facility);
    } catch (const std::bad_alloc&) {
        return fail(kIoError, "out of memory");
    } catch (const std::exception& e) {
        return fail(kIoError, e.what());
    }
}

// Only the version, executable and cancel flag come from the app; every other setting keeps its
// default.
Config program_config(const AppHandle& app) {
    Config c;
    c.current_version = app.version;
    c.executable = app.executable;
    c.cancel = app.closing;
    return c;
}

Result<std::string> check_and_update(Config config) {
    auto facility = build(std::move(config));
    // Errors from the two stages get different fixed prefixes, so the page can tell a bad setting
    // from a failed run.
    if (!facility) return Err{"업데이트 설정 오류: " + facility.error()};
    auto done = run(facility.value());
    if (!done) return Err{"업데이트 실행 오류: " + done.error()};
    if (auto* u = std::get_if<Updated>(&done.value())) return "업데이트 완료: 버전 " + u->version;
    return std::string("최신 버전입니다.");
}

}  // namespace hl::update
