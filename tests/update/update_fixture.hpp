// The update tests' fixture: a sandboxed installed executable, a local
// release host, the publisher's key and the helpers that publish releases.
#pragma once

#include "main/update/update.hpp"
#include "main/dispatch.hpp"
#include "main/command_worker.hpp"
#include "main/startup.hpp"
#include "release_host.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using hl::update::kTarget;

namespace update_test {

// The installed executable's contents before an update. `expect_untouched` and `expect_installed`
// compare against it.
constexpr const char* kOldBuild = "#!/bin/sh\necho old build\n";
// A loopback port that was free a moment ago, where nothing listens now; 0
// when none could be had.
inline unsigned free_loopback_port() {
    // Binding to port 0 lets the kernel pick a free port, and `getsockname` reads which one it
    // chose. The socket is closed before returning, so nothing listens there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    // On any failure the function returns 0, which callers treat as "no port" and assert against.
    return bound ? ntohs(addr.sin_port) : 0;
}

// The path the updater is expected to request for the latest release under `api_base`.
// `ReleaseHost` serves the listing there.
inline const std::string kListingPath = "/repos/tallpines/hearthlog/releases/latest";

// Reads the whole file in binary. A missing file yields an empty string, because the stream
// iterator then reads nothing.
inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The build that releases publish: a real program for this platform.
inline const std::string kNewBuild = read_file(TINY_PROGRAM);

inline void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// `sodium_base64_encoded_len` counts the trailing NUL, so the result is cut by one. A 64-byte
// signature gives 89, which becomes 88 characters.
inline std::string b64(const unsigned char* bin, size_t len) {
    std::string s(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), bin, len, sodium_base64_VARIANT_ORIGINAL);
    s.resize(s.size() - 1);
    return s;
}

struct ZipEntry {
    std::string name;
    std::string bytes;
    // Shifted left 16 bits when set, since Unix mode bits live in the high half of a zip entry's
    // external attributes.
    zip_uint32_t unix_mode = 0;  // file type and permissions; libzip's default when 0
};

// A zip archive made with libzip from its entries.
inline std::string make_zip(const fs::path& scratch, const std::vector<ZipEntry>& entries) {
    // The archive is built in a scratch file, read back as bytes, then removed, so the scratch
    // folder ends empty.
    fs::path file = scratch / "made.zip";
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    for (const auto& [name, bytes, mode] : entries) {
        // A freep of 0 means libzip does not own the bytes. They are read at `zip_close`, and
        // `entries` is still alive then.
        zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << name;
        if (mode) {
            EXPECT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                       mode << 16),
                      0);
        }
    }
    EXPECT_EQ(zip_close(za), 0);
    std::string bytes = read_file(file);
    fs::remove(file);
    return bytes;
}

inline std::string tar_bytes() {
    std::string t(1024, '\0');
    t.replace(0, 9, "hearthlog");
    t.replace(257, 6, std::string("ustar\0", 6));
    return t;
}

// How `publish` serves one asset and its ".sig". `sig` picks a correct signature, none, a
// signature over altered bytes, one by another key, non-base64 text, a 404, or a signature over
// the bytes alone.
struct AssetSpec {
    std::string name;
    std::string bytes;
    // bytes_only: the asset's bytes alone signed, as releases were once signed.
    enum Sig { signed_ok, unsigned_, wrong_bytes, wrong_key, not_base64, sig_404, bytes_only } sig = signed_ok;
    std::string signed_version = {};  // the version the signature names; the tag's when empty
    std::string signed_name = {};     // the name it names; the asset's own when empty
};

// The signed text, written out here as the README tells publishers to.
inline std::string release_text(const std::string& version, const std::string& name, const std::string& bytes) {
    // The digest is 32 bytes, so the hex form is 64 digits plus the NUL that `sodium_bin2hex`
    // writes, hence 65.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    // Four lines, each ending in "\n": a header, the version, the asset name and the lowercase hex
    // SHA-256 of the asset bytes.
    return "hearthlog release signature v1\nversion: " + version + "\nasset: " + name + "\nsha256: " + hex + "\n";
}

class Update : public ::testing::Test {
protected:
    // Each test gets a fresh Ed25519 key pair and its own sandbox made by `mkdtemp`. It also
    // checks that the published build is a native ELF program.
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        ASSERT_EQ(kNewBuild.substr(0, 4), "\x7f" "ELF") << TINY_PROGRAM;
        crypto_sign_keypair(pk_, sk_);
        std::string pattern = (fs::temp_directory_path() / "hl-update-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        sandbox_ = pattern;
        reset();
    }
    void TearDown() override { fs::remove_all(sandbox_); }

    // A fresh copy of an installed executable and an empty temporary folder.
    void reset() {
        // The sandbox's `app` and `tmp` are recreated, not emptied, so anything a previous run
        // left inside them goes too.
        fs::remove_all(sandbox_ / "app");
        fs::remove_all(sandbox_ / "tmp");
        fs::create_directories(sandbox_ / "app");
        fs::create_directories(sandbox_ / "tmp");
        write_bytes(exe(), kOldBuild);
        // The old build is made executable, because the updater replaces a runnable program and
        // `expect_installed` checks the exec bit.
        fs::permissions(exe(), fs::perms(0755));
        host_.clear();
        // Input is reset in `config()`, not here, because the answer differs per call.
        out_.str("");
    }

    fs::path exe() const { return sandbox_ / "app" / "hearthlog"; }

    std::string sign(const std::string& version, const std::string& name, const std::string& bytes,
                     const unsigned char* sk) {
        // Signs the `release_text` for version, name and bytes, giving an 88-character base64
        // Ed25519 signature.
        return sign_raw(release_text(version, name, bytes), sk);
    }
    std::string sign_raw(const std::string& bytes, const unsigned char* sk) {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
        return b64(sig, sizeof sig);
    }

    // Serves a listing with the assets and their signatures.
    void publish(const std::string& tag, const std::vector<AssetSpec>& assets) {
        // Each asset is served at /assets/1, /assets/2 and so on, in call order, with its ".sig"
        // (if any) right after it.
        std::string list;
        int id = 0;
        auto add = [&](const std::string& name, const std::string& bytes, int status = 200) {
            std::string path = "/assets/" + std::to_string(++id);
            host_.set(path, {status, bytes});
            if (!list.empty()) list += ",";
            list += "{\"name\":" + hl::json::quote(name) + ",\"url\":\"" + host_.base() + path + "\"}";
        };
        // Strips leading "v"s: "v1.0.44" becomes "1.0.44", and "1.0.44" is unchanged. A tag that
        // is empty or all "v" gives an empty string, because `npos` is capped at the tag's length.
        const std::string tag_version = tag.substr(std::min(tag.find_first_not_of('v'), tag.size()));
        for (const auto& a : assets) {
            add(a.name, a.bytes);
            // A fresh key pair per asset. Only the `wrong_key` case uses it.
            unsigned char other_pk[32], other_sk[64];
            crypto_sign_keypair(other_pk, other_sk);
            const std::string v = a.signed_version.empty() ? tag_version : a.signed_version;
            const std::string n = a.signed_name.empty() ? a.name : a.signed_name;
            switch (a.sig) {
            // The trailing newline on the good signature checks that the updater tolerates
            // whitespace after the base64 text.
            case AssetSpec::signed_ok: add(a.name + ".sig", sign(v, n, a.bytes, sk_) + "\n"); break;
            case AssetSpec::unsigned_: break;
            case AssetSpec::wrong_bytes: add(a.name + ".sig", sign(v, n, a.bytes + "x", sk_)); break;
            case AssetSpec::wrong_key: add(a.name + ".sig", sign(v, n, a.bytes, other_sk)); break;
            case AssetSpec::not_base64: add(a.name + ".sig", "not a signature"); break;
            case AssetSpec::sig_404: add(a.name + ".sig", "", 404); break;
            case AssetSpec::bytes_only: add(a.name + ".sig", sign_raw(a.bytes, sk_)); break;
            }
        }
        host_.set(kListingPath, {200, "{\"tag_name\":" + hl::json::quote(tag) +
                                          ",\"created_at\":\"2026-01-01T00:00:00Z\",\"assets\":[" + list + "]}"});
    }

    // `in_.clear()` drops the end-of-file state from the previous run before the new answer is
    // loaded. The 5-second timeouts keep a stuck run short.
    hl::update::Config config(const std::string& answer = "") {
        in_.clear();
        in_.str(answer);
        hl::update::Config c;
        c.api_base = host_.base();
        c.current_version = "1.0.43";
        c.executable = exe();
        c.public_key = b64(pk_, sizeof pk_);
        c.out = &out_;
        c.in = &in_;
        c.temp_root = sandbox_ / "tmp";
        c.connect_timeout_s = 5;
        c.request_timeout_s = 5;
        c.stall_timeout_s = 5;
        return c;
    }

    // The answer text (resolved JSON string decoded) or "ERR:" and the error text.
    std::string run(hl::update::Config c) {
        // On failure the result is "ERR:" plus the error text. On success the JSON answer is
        // decoded to its string, and anything else is reported as not a JSON string.
        hl::Answer r = hl::answer_of(hl::update::check_and_update(std::move(c)));
        if (!r.ok) return "ERR:" + r.error_text();
        auto v = hl::json::parse(r.json);
        return v && v->is_string() ? v->as_string() : "not a JSON string: " + r.json;
    }

    std::vector<std::string> listing(const fs::path& dir) {
        std::vector<std::string> names;
        // Relative paths of every entry, folders included, are sorted so the comparisons do not
        // depend on directory order.
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Nothing replaced, nothing left behind.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(read_file(exe()), kOldBuild) << what;
        EXPECT_EQ(listing(sandbox_ / "app"), std::vector<std::string>{"hearthlog"}) << what;
        EXPECT_TRUE(listing(sandbox_ / "tmp").empty()) << what;
        // Checks the whole sandbox too, so a file left outside `app` and `tmp` also fails.
        EXPECT_EQ(listing(sandbox_), (std::vector<std::string>{"app", "app/hearthlog", "tmp"})) << what;
    }

    void expect_installed(const std::string& what) {
        EXPECT_EQ(read_file(exe()), kNewBuild) << what;
        // The old executable is expected to survive as the leftover next to the new one, named
        // "hearthlog.exe.old" per the listing below.
        EXPECT_EQ(read_file(hl::startup::leftover_path(exe())), kOldBuild) << what;
        EXPECT_EQ(fs::status(exe()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << what;
        EXPECT_EQ(listing(sandbox_ / "app"), (std::vector<std::string>{"hearthlog", "hearthlog.exe.old"})) << what;
        EXPECT_TRUE(listing(sandbox_ / "tmp").empty()) << what;
    }

    // For example "hearthlog-1.0.44-x86_64-unknown-linux-gnu.sig" with suffix ".sig".
    std::string asset_name(const std::string& suffix = "") { return "hearthlog-1.0.44-" + std::string(kTarget) + suffix; }

    fs::path sandbox_;
    unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk_[crypto_sign_SECRETKEYBYTES];
    testhost::ReleaseHost host_;
    std::ostringstream out_;
    std::istringstream in_;
};

}  // namespace update_test
