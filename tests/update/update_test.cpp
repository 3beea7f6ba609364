#include "main/update/update.hpp"

#include "main/bridge.hpp"
#include "main/command_worker.hpp"
#include "release_host.hpp"
#include "main/startup.hpp"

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

namespace {

constexpr const char* kOldBuild = "#!/bin/sh\necho old build\n";
const std::string kListingPath = "/repos/tallpines/hearthlog/releases/latest";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The build that releases publish: a real program for this platform.
const std::string kNewBuild = read_file(TINY_PROGRAM);

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string b64(const unsigned char* bin, size_t len) {
    std::string s(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), bin, len, sodium_base64_VARIANT_ORIGINAL);
    s.resize(s.size() - 1);
    return s;
}

struct ZipEntry {
    std::string name;
    std::string bytes;
    zip_uint32_t unix_mode = 0;  // file type and permissions; libzip's default when 0
};

// A zip archive made with libzip from its entries.
std::string make_zip(const fs::path& scratch, const std::vector<ZipEntry>& entries) {
    fs::path file = scratch / "made.zip";
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    for (const auto& [name, bytes, mode] : entries) {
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

std::string tar_bytes() {
    std::string t(1024, '\0');
    t.replace(0, 9, "hearthlog");
    t.replace(257, 6, std::string("ustar\0", 6));
    return t;
}

struct AssetSpec {
    std::string name;
    std::string bytes;
    // bytes_only: the asset's bytes alone signed, as releases were once signed.
    enum Sig { signed_ok, unsigned_, wrong_bytes, wrong_key, not_base64, sig_404, bytes_only } sig = signed_ok;
    std::string signed_version = {};  // the version the signature names; the tag's when empty
    std::string signed_name = {};     // the name it names; the asset's own when empty
};

// The signed text, written out here as the README tells publishers to.
std::string release_text(const std::string& version, const std::string& name, const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return "hearthlog release signature v1\nversion: " + version + "\nasset: " + name + "\nsha256: " + hex + "\n";
}

class Update : public ::testing::Test {
protected:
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
        fs::remove_all(sandbox_ / "app");
        fs::remove_all(sandbox_ / "tmp");
        fs::create_directories(sandbox_ / "app");
        fs::create_directories(sandbox_ / "tmp");
        write_bytes(exe(), kOldBuild);
        fs::permissions(exe(), fs::perms(0755));
        host_.clear();
        out_.str("");
    }

    fs::path exe() const { return sandbox_ / "app" / "hearthlog"; }

    std::string sign(const std::string& version, const std::string& name, const std::string& bytes,
                     const unsigned char* sk) {
        return sign_raw(release_text(version, name, bytes), sk);
    }
    std::string sign_raw(const std::string& bytes, const unsigned char* sk) {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
        return b64(sig, sizeof sig);
    }

    // Serves a listing with the assets and their signatures.
    void publish(const std::string& tag, const std::vector<AssetSpec>& assets) {
        std::string list;
        int id = 0;
        auto add = [&](const std::string& name, const std::string& bytes, int status = 200) {
            std::string path = "/assets/" + std::to_string(++id);
            host_.set(path, {status, bytes});
            if (!list.empty()) list += ",";
            list += "{\"name\":" + hl::json::quote(name) + ",\"url\":\"" + host_.base() + path + "\"}";
        };
        const std::string tag_version = tag.substr(std::min(tag.find_first_not_of('v'), tag.size()));
        for (const auto& a : assets) {
            add(a.name, a.bytes);
            unsigned char other_pk[32], other_sk[64];
            crypto_sign_keypair(other_pk, other_sk);
            const std::string v = a.signed_version.empty() ? tag_version : a.signed_version;
            const std::string n = a.signed_name.empty() ? a.name : a.signed_name;
            switch (a.sig) {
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
        hl::CommandResult r = hl::update::check_and_update(std::move(c));
        if (!r.ok) return "ERR:" + r.text;
        auto v = hl::json::parse(r.text);
        return v && v->is_string() ? v->as_string() : "not a JSON string: " + r.text;
    }

    std::vector<std::string> listing(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Nothing replaced, nothing left behind.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(read_file(exe()), kOldBuild) << what;
        EXPECT_EQ(listing(sandbox_ / "app"), std::vector<std::string>{"hearthlog"}) << what;
        EXPECT_TRUE(listing(sandbox_ / "tmp").empty()) << what;
        EXPECT_EQ(listing(sandbox_), (std::vector<std::string>{"app", "app/hearthlog", "tmp"})) << what;
    }

    void expect_installed(const std::string& what) {
        EXPECT_EQ(read_file(exe()), kNewBuild) << what;
        EXPECT_EQ(read_file(hl::startup::leftover_path(exe())), kOldBuild) << what;
        EXPECT_EQ(fs::status(exe()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << what;
        EXPECT_EQ(listing(sandbox_ / "app"), (std::vector<std::string>{"hearthlog", "hearthlog.exe.old"})) << what;
        EXPECT_TRUE(listing(sandbox_ / "tmp").empty()) << what;
    }

    std::string asset_name(const std::string& suffix = "") { return "hearthlog-1.0.44-" + std::string(kTarget) + suffix; }

    fs::path sandbox_;
    unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk_[crypto_sign_SECRETKEYBYTES];
    testhost::ReleaseHost host_;
    std::ostringstream out_;
    std::istringstream in_;
};

TEST(UpdateVersions, SemanticPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.43",     "1.0.44-rc.1",
                               "1.0.44",       "1.2.0",         "1.10.0",           "2.0.0",      "18446744073709551616.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(hl::update::compare_versions(ascending[i], ascending[i + 1]), 0) << ascending[i];
        EXPECT_GT(hl::update::compare_versions(ascending[i + 1], ascending[i]), 0) << ascending[i];
    }
    EXPECT_EQ(hl::update::compare_versions("1.0.43+build.7", "1.0.43"), 0);
    for (const char* bad : {"", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.x", "v1.0.0", "1.0.0+", " 1.0.0"})
        EXPECT_THROW(hl::update::compare_versions(bad, "1.0.0"), std::invalid_argument) << bad;
}

TEST_F(Update, EqualOrOlderReleaseIsUpToDate) {
    for (const char* tag : {"v1.0.43", "v1.0.42", "1.0.43", "v1.0.43-rc.1", "v1.0.43+rebuild", "v0.9.99"}) {
        reset();
        publish(tag, {{asset_name(), kNewBuild}});
        EXPECT_EQ(run(config()), "최신 버전입니다.") << tag;
        expect_untouched(tag);
        EXPECT_EQ(host_.requests().size(), 1u) << tag;  // the listing only
    }
}

TEST_F(Update, BareExecutableInstalled) {
    // The tag has no "v"; the signature is listed before its asset and is never taken for it.
    std::string list = "{\"tag_name\":\"1.0.44\",\"created_at\":\"x\",\"assets\":["
                       "{\"name\":\"" + asset_name(".sig") + "\",\"url\":\"" + host_.base() + "/sig\"},"
                       "{\"name\":\"hearthlog-1.0.44-other-target\",\"url\":\"" + host_.base() + "/other\"},"
                       "{\"name\":\"" + asset_name() + "\",\"url\":\"" + host_.base() + "/bin\"}]}";
    host_.set(kListingPath, {200, list});
    host_.set("/bin", {200, kNewBuild});
    host_.set("/sig", {200, sign("1.0.44", asset_name(), kNewBuild, sk_)});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    expect_installed("bare");
    auto reqs = host_.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, kListingPath);
    EXPECT_EQ(reqs[1].path, "/bin");
    EXPECT_EQ(reqs[1].accept, "application/octet-stream");
    EXPECT_EQ(reqs[2].path, "/sig");
    EXPECT_NE(out_.str().find("[Y/n]"), std::string::npos);
}

TEST_F(Update, ZipEntryInstalledAndOldLeftoverReplaced) {
    std::string zip = make_zip(sandbox_, {{"README.txt", "read me"}, {"hearthlog", kNewBuild}});
    write_bytes(hl::startup::leftover_path(exe()), "leftover of an earlier update");
    publish("v1.0.44", {{asset_name(".zip"), zip}});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    expect_installed("zip");
}

TEST_F(Update, ConfirmationAnswers) {
    struct Case {
        const char* answer;
        bool installs;
    } cases[] = {{"", true},          {"y\n", true},     {"  Y \n", true},
                 {"\n", true},        {"\u3000\n", true}, {"\u3000y\u00a0\r\n", true},
                 {"n\n", false},      {"no\n", false},   {"yes\n", false},
                 {"nope", false}};
    for (const auto& c : cases) {
        reset();
        publish("v1.0.44", {{asset_name(), kNewBuild}});
        std::string got = run(config(c.answer));
        if (c.installs) {
            EXPECT_EQ(got, "업데이트 완료: 버전 1.0.44") << c.answer;
            expect_installed(c.answer);
        } else {
            EXPECT_EQ(got, "ERR:업데이트 실행 오류: UpdateError: Update aborted") << c.answer;
            expect_untouched(c.answer);
            EXPECT_EQ(host_.requests().size(), 1u) << c.answer;  // nothing downloaded
        }
    }
}

TEST_F(Update, NoAssetForTarget) {
    publish("v1.0.44", {{"hearthlog-1.0.44-aarch64-apple-darwin.zip", kNewBuild}});
    EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: ReleaseError: No asset found for target: `" +
                                 std::string(kTarget) + "`");
    expect_untouched("no asset");
}

TEST_F(Update, ListingStatusOutsideSuccess) {
    for (int status : {404, 500, 301}) {
        reset();
        host_.set(kListingPath, {status, "{}"});
        EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: NetworkError: api request failed with status: " +
                                     std::to_string(status) + " - for: " + host_.base() + kListingPath);
        expect_untouched("status");
    }
    reset();
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    host_.set("/assets/1", {403, "no"});
    EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: NetworkError: Download request failed with status: 403");
    expect_untouched("download status");
}

TEST_F(Update, MissingOrBadSignatureReplacesNothing) {
    struct Case {
        AssetSpec::Sig sig;
        const char* starts;
    } cases[] = {
        {AssetSpec::unsigned_, "SignatureError: release has no signature"},
        {AssetSpec::wrong_bytes, "SignatureError: signature of"},
        {AssetSpec::wrong_key, "SignatureError: signature of"},
        {AssetSpec::not_base64, "SignatureError: "},
        {AssetSpec::sig_404, "NetworkError: Download request failed with status: 404"},
    };
    for (const auto& c : cases) {
        for (bool zipped : {false, true}) {
            reset();
            std::string bytes = zipped ? make_zip(sandbox_, {{"hearthlog", kNewBuild}}) : kNewBuild;
            publish("v1.0.44", {{asset_name(zipped ? ".zip" : ""), bytes, c.sig}});
            std::string got = run(config());
            EXPECT_EQ(got.rfind(std::string("ERR:업데이트 실행 오류: ") + c.starts, 0), 0u) << got;
            expect_untouched(got);
        }
    }
}

// The signature names the version and the asset: a build signed for another
// release or under another name is not installed, whatever the tag says.
TEST_F(Update, SignatureBindsTheVersionAndTheAssetName) {
    const std::string older = "hearthlog-1.0.40-" + std::string(kTarget);
    const std::string older_build = "#!/bin/sh\necho an older build\n";
    struct Case {
        const char* what;
        std::string tag;
        AssetSpec asset;
    } cases[] = {
        {"an older build's bytes-only signature under a newer tag", "v9.9.9",
         {older, older_build, AssetSpec::bytes_only}},
        {"an older build signed for its own version under a newer tag", "v9.9.9",
         {older, older_build, AssetSpec::signed_ok, "1.0.40"}},
        {"signed for a newer version than the tag", "v1.0.44", {asset_name(), kNewBuild, AssetSpec::signed_ok, "1.0.45"}},
        {"signed with the tag's v", "v1.0.44", {asset_name(), kNewBuild, AssetSpec::signed_ok, "v1.0.44"}},
        {"signed under another name", "v1.0.44",
         {asset_name(), kNewBuild, AssetSpec::signed_ok, "", asset_name(".zip")}},
    };
    for (const auto& c : cases) {
        reset();
        publish(c.tag, {c.asset});
        std::string got = run(config());
        const std::string version = c.tag.substr(1);
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: SignatureError: signature of `" + c.asset.name + "` for version " +
                           version + " does not verify against the publisher key")
            << c.what;
        expect_untouched(c.what);
    }
}

// The publishers' steps in the README, with openssl, make a release that installs.
TEST_F(Update, ReleaseSignedAsTheReadmeTells) {
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    const fs::path dir = sandbox_ / "publish";
    fs::create_directories(dir);
    const std::string asset = asset_name(".zip");
    write_bytes(dir / asset, make_zip(sandbox_, {{"hearthlog", kNewBuild}}));
    const std::string script =
        "cd '" + dir.string() + "' && ASSET=" + asset + " VERSION=1.0.44 && "
        "openssl genpkey -algorithm ed25519 -out release-key.pem 2>/dev/null && "
        "openssl pkey -in release-key.pem -pubout -outform DER | tail -c 32 | base64 > public-key.txt && "
        "printf 'hearthlog release signature v1\\nversion: %s\\nasset: %s\\nsha256: %s\\n' "
        "\"$VERSION\" \"$ASSET\" \"$(sha256sum \"$ASSET\" | cut -d' ' -f1)\" > \"$ASSET.signed\" && "
        "openssl pkeyutl -sign -inkey release-key.pem -rawin -in \"$ASSET.signed\" | base64 -w0 > \"$ASSET.sig\"";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;

    host_.set("/a", {200, read_file(dir / asset)});
    host_.set("/s", {200, read_file(dir / (asset + ".sig"))});
    host_.set(kListingPath, {200, "{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\",\"assets\":["
                                  "{\"name\":\"" + asset + "\",\"url\":\"" + host_.base() + "/a\"},"
                                  "{\"name\":\"" + asset + ".sig\",\"url\":\"" + host_.base() + "/s\"}]}"});
    auto c = config();
    c.public_key = read_file(dir / "public-key.txt");
    fs::remove_all(dir);
    EXPECT_EQ(run(c), "업데이트 완료: 버전 1.0.44");
    expect_installed("signed with openssl");
}

TEST_F(Update, PublisherKeyFromTheBuildIsInForce) {
    // A release signed with the test key does not verify against the built-in key.
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    auto c = config();
    c.public_key = std::string(hl::update::publisher_public_key());
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: SignatureError: signature of", 0), 0u) << got;
    expect_untouched("built-in key");
}

TEST_F(Update, TarRefused) {
    for (const auto& name : {asset_name(".tar.gz"), asset_name(".tar"), asset_name(".tgz"), asset_name()}) {
        reset();
        publish("v1.0.44", {{name, tar_bytes()}});
        std::string got = run(config());
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: ArchiveError: tar archives are not supported: `" + name + "`");
        expect_untouched(name);
    }
}

TEST_F(Update, NetworkFailuresAreHttpClientErrors) {
    // Connection refused: a port that was just free.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    auto c = config();
    c.api_base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: ", 0), 0u) << got;
    expect_untouched("refused");

    // A host that accepts and never answers: the time-out ends the wait.
    reset();
    host_.set(kListingPath, {200, "", true});
    c = config();
    c.request_timeout_s = 1;
    got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: Timeout", 0), 0u) << got;
    expect_untouched("stalled listing");

    // A download that stalls.
    reset();
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    host_.set("/assets/1", {200, "", true});
    c = config();
    c.stall_timeout_s = 1;
    got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: download stalled: less than 1024 bytes/s for 1 s", 0), 0u)
        << got;
    expect_untouched("stalled download");
}

namespace {

// Stands in for the window's loop: posted functions run when pump_until() is called.
struct Loop {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> posted;

    hl::CommandWorker::Post post() {
        return [this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mu);
            posted.push_back(std::move(fn));
            cv.notify_all();
        };
    }
    bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mu);
                if (!cv.wait_until(lock, until, [&] { return !posted.empty(); })) return false;
                fn = std::move(posted.front());
                posted.pop_front();
            }
            fn();
        }
        return true;
    }
};

hl::Answer as_answer(const hl::CommandResult& r) { return r.ok ? hl::Answer::resolve(r.text) : hl::Answer::reject(r.text); }

}  // namespace

// A download that trickles (10 bytes a second) holds only the update check's
// own thread: a verify call made while it runs is answered first, and the
// download is then given up as a stall.
TEST_F(Update, ATricklingDownloadHoldsNoOtherCommandAndStalls) {
    const std::string body(4096, 'x');
    publish("v1.0.44", {{asset_name(), body}});
    host_.set("/assets/1", {200, body, false, false, 100});
    auto c = config();
    c.stall_timeout_s = 2;

    Loop loop;
    hl::CommandWorker worker(loop.post());
    std::vector<std::string> answered;
    auto submit = [&](const std::string& name, hl::CommandWorker::Job job) {
        worker.submit(
            std::move(job), [&answered, name](const hl::Answer& a) { answered.push_back(name + " " + a.json); },
            hl::CommandWorker::lane_for(name));
    };
    submit("check_and_update", [c](const std::atomic<bool>&) { return as_answer(hl::update::check_and_update(c)); });
    while (host_.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::string payload = "sealed record";
    const std::string args = "{\"args\":{\"payload\":" + hl::json::quote(payload) + ",\"signature\":" +
                             hl::json::quote(sign_raw(payload, sk_)) + ",\"signerPublicKey\":" +
                             hl::json::quote(b64(pk_, sizeof pk_)) + "}}";
    submit("verify_integrity_payload", [args](const std::atomic<bool>&) {
        hl::Payload p = *hl::json::parse(args);
        return *hl::dispatch_command("verify_integrity_payload", p, hl::default_app_handle());
    });
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(answered[0].rfind("verify_integrity_payload {\"valid\":true", 0), 0u) << answered[0];
    EXPECT_EQ(answered[1].rfind("check_and_update \"업데이트 실행 오류: HttpError: download stalled: less than 1024 "
                                "bytes/s for 2 s",
                                0),
              0u)
        << answered[1];
    expect_untouched("stalled download");
}

// A download that is slow but no stall still ends within the whole check's bound.
TEST_F(Update, TheWholeCheckIsBounded) {
    const std::string body(8192, 'x');
    publish("v1.0.44", {{asset_name(), body}});
    host_.set("/assets/1", {200, body, false, false, 20});
    auto c = config();
    c.stall_bytes_per_s = 1;
    c.stall_timeout_s = 1;
    c.total_timeout_s = 2;
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: the update check took longer than 2 s", 0), 0u) << got;
    expect_untouched("slow download");
}

// hearthlog-invoke prints only the answer on its standard output; the update
// facility's status lines go to standard error. The release host is reached
// through a proxy on a loopback port where nothing listens, so the check fails
// without leaving this machine.
TEST(UpdateInvoke, StandardOutputHoldsOnlyTheAnswer) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    const fs::path err = fs::temp_directory_path() / ("hl-invoke-stderr-" + std::to_string(::getpid()));
    const std::string cmd = "env -u no_proxy -u NO_PROXY https_proxy=" + proxy + " HTTPS_PROXY=" + proxy +
                            " all_proxy=" + proxy + " '" + HEARTHLOG_INVOKE + "' check_and_update </dev/null 2>'" +
                            err.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    std::string errors = read_file(err);
    fs::remove(err);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
    auto answer = hl::json::parse(out);
    ASSERT_TRUE(answer && answer->is_string()) << out;
    EXPECT_EQ(answer->as_string().rfind("업데이트 실행 오류: HttpError: ", 0), 0u) << out;
    EXPECT_NE(errors.find("Current version: v"), std::string::npos) << errors;
}

// The window closing ends a request that waits: the stalled listing and the
// stalled download both give up long before their time-outs.
TEST_F(Update, ClosingFlagEndsAWaitingRequest) {
    for (bool download : {false, true}) {
        reset();
        if (download) {
            publish("v1.0.44", {{asset_name(), kNewBuild}});
            host_.set("/assets/1", {200, "", true});
        } else {
            host_.set(kListingPath, {200, "", true});
        }
        std::atomic<bool> closing{false};
        auto c = config();
        c.request_timeout_s = 120;
        c.stall_timeout_s = 120;
        c.cancel = &closing;
        std::thread closer([&] {
            // Once the host has seen the request that stalls.
            while (host_.requests().size() < (download ? 2u : 1u)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            closing = true;
        });
        std::string got = run(c);
        closer.join();
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: UpdateError: Update aborted: the program is closing") << download;
        expect_untouched(download ? "closed during the download" : "closed during the listing");
    }
}

TEST_F(Update, HostileListings) {
    const std::string b = host_.base();
    auto release = [](const std::string& assets) {
        return "{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\",\"assets\":" + assets + "}";
    };
    struct Case {
        std::string listing;
        std::string starts;
    } cases[] = {
        {"{\"tag_name\":", "JsonError: "},
        {"not json", "JsonError: "},
        {std::string(200000, '['), "JsonError: "},
        {"[]", "ReleaseError: Release missing `tag_name`"},
        {"\"v1.0.44\"", "ReleaseError: Release missing `tag_name`"},
        {"{\"tag_name\":10044,\"created_at\":\"x\",\"assets\":[]}", "ReleaseError: Release missing `tag_name`"},
        {"{\"tag_name\":\"v1.0.44\",\"assets\":[]}", "ReleaseError: Release missing `created_at`"},
        {"{\"tag_name\":\"v1.0.44\",\"created_at\":[],\"assets\":[]}", "ReleaseError: Release missing `created_at`"},
        {"{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\"}", "ReleaseError: Release missing `assets`"},
        {release("{}"), "ReleaseError: Release missing `assets`"},
        {release("[1]"), "ReleaseError: Asset missing `name`"},
        {release("[{\"name\":7,\"url\":\"" + b + "/x\"}]"), "ReleaseError: Asset missing `name`"},
        {release("[{\"name\":\"a\"}]"), "ReleaseError: Asset missing `url`"},
        {release("[{\"name\":\"a\",\"url\":null}]"), "ReleaseError: Asset missing `url`"},
        {"{\"tag_name\":\"v1.0.x\",\"created_at\":\"x\",\"assets\":[]}", "SemVerError: "},
        {"{\"tag_name\":\"\",\"created_at\":\"x\",\"assets\":[]}", "SemVerError: "},
        {release("[{\"name\":\"../../" + std::string(kTarget) + "\",\"url\":\"" + b + "/x\"}]"),
         "ReleaseError: Asset name is not a plain file name: `../../"},
        {release("[{\"name\":\"..\\\\" + std::string(kTarget) + "\",\"url\":\"" + b + "/x\"}]"),
         "ReleaseError: Asset name is not a plain file name: "},
        {release("[{\"name\":\"" + std::string(kTarget) + "\",\"url\":\"http://example.com/x\"}]"),
         "HttpError: refused address (https required): http://example.com/x"},
        {release("[{\"name\":\"" + std::string(kTarget) + "\",\"url\":\"file:///etc/passwd\"}]"),
         "HttpError: refused address (https required): file:///etc/passwd"},
        {std::string(5u << 20, ' '), "HttpError: response larger than"},
    };
    for (const auto& c : cases) {
        reset();
        host_.set(kListingPath, {200, c.listing});
        std::string got = run(config());
        EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: " + c.starts, 0), 0u) << got.substr(0, 300);
        expect_untouched(c.listing.substr(0, 80));
    }
}

TEST_F(Update, HostileArchives) {
    struct Case {
        std::vector<ZipEntry> entries;
        std::string starts;
    } cases[] = {
        {{{"../hearthlog", kNewBuild}}, "ZipError: entry escapes the archive's folder: `../hearthlog`"},
        {{{"hearthlog", kNewBuild}, {"a/../../evil", "evil"}}, "ZipError: entry escapes"},
        {{{"/tmp/evil", "evil"}, {"hearthlog", kNewBuild}}, "ZipError: entry escapes"},
        {{{"bin/hearthlog", kNewBuild}}, "ZipError: no entry named `hearthlog` in the archive"},
        {{{"README.txt", "only a read-me"}}, "ZipError: no entry named"},
        // Signed all the same: a link would be installed as the text of its target.
        {{{"hearthlog", "/bin/sh", 0120777}}, "ZipError: entry `hearthlog` is not a regular file but a symbolic link"},
        {{{"hearthlog", kNewBuild, 0120755}}, "ZipError: entry `hearthlog` is not a regular file but a symbolic link"},
        {{{"hearthlog", "", 0040755}}, "ZipError: entry `hearthlog` is not a regular file but a folder"},
        {{{"hearthlog", kNewBuild, 0010644}}, "ZipError: entry `hearthlog` is not a regular file but a pipe"},
        {{{"hearthlog", kOldBuild, 0100755}},
         "ReleaseError: `hearthlog` in `" + asset_name(".zip") +
             "` is not an executable for this platform: no ELF header (25 bytes)"},
    };
    for (const auto& c : cases) {
        reset();
        publish("v1.0.44", {{asset_name(".zip"), make_zip(sandbox_, c.entries)}});
        std::string got = run(config());
        EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: " + c.starts, 0), 0u) << got;
        expect_untouched(got);
    }
    // A file named .zip that is no archive.
    reset();
    publish("v1.0.44", {{asset_name(".zip"), "not a zip at all"}});
    std::string got = run(config());
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: ZipError: ", 0), 0u) << got;
    expect_untouched(got);
}

// Only a program this build could run replaces it, bare or from a zip archive.
TEST_F(Update, OnlyAProgramForThisPlatformIsInstalled) {
    auto patched = [](size_t at, std::string bytes) {
        std::string b = kNewBuild;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto half = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8)}; };  // little-endian
    const unsigned native = static_cast<unsigned char>(kNewBuild[18]) | static_cast<unsigned char>(kNewBuild[19]) << 8;
    const unsigned other = native == 62 ? 183 : 62;  // x86-64 or AArch64
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"a link's text", "/bin/sh", "no ELF header (7 bytes)"},
        {"a script", kOldBuild, "no ELF header (25 bytes)"},
        {"nothing", "", "no ELF header (0 bytes)"},
        {"32-bit", patched(4, "\x01"), "not a 64-bit ELF file"},
        {"big-endian", patched(5, "\x02"), "ELF byte order or version of another platform"},
        {"another machine", patched(18, half(other)), "built for another machine (ELF machine " + std::to_string(other) + ")"},
        {"an object file", patched(16, half(1)), "not an executable (ELF type 1)"},
        {"a core dump", patched(16, half(4)), "not an executable (ELF type 4)"},
        {"no entry point", patched(24, std::string(8, '\0')), "no entry point"},
        {"no program headers", patched(56, half(0)), "program headers missing or outside the file"},
        {"cut after its header", kNewBuild.substr(0, 100), "program headers missing or outside the file"},
        {"cut short", kNewBuild.substr(0, 1024), "cut short: a segment ends at byte "},
    };
    for (const auto& c : cases) {
        for (bool zipped : {false, true}) {
            reset();
            const std::string name = asset_name(zipped ? ".zip" : "");
            publish("v1.0.44", {{name, zipped ? make_zip(sandbox_, {{"hearthlog", c.bytes}}) : c.bytes}});
            const std::string got = run(config());
            const std::string starts = "ERR:업데이트 실행 오류: ReleaseError: `hearthlog` in `" + name +
                                       "` is not an executable for this platform: " + c.why;
            EXPECT_EQ(got.rfind(starts, 0), 0u) << c.what << "\n" << got;
            expect_untouched(c.what);
        }
    }
    // Bytes after the last segment (debugging sections, a signature) are no reason to refuse.
    reset();
    const std::string padded = kNewBuild + std::string(4096, '\0');
    publish("v1.0.44", {{asset_name(), padded}});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    EXPECT_EQ(read_file(exe()), padded);
}

TEST_F(Update, ReplacementKeepsTheExecutableWhenItCannotFinish) {
    // A folder in the leftover's place: the old executable cannot be kept, so nothing is replaced.
    fs::create_directories(sandbox_ / "app" / "hearthlog.exe.old" / "inside");
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    std::string got = run(config());
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: IoError: ", 0), 0u) << got;
    EXPECT_EQ(read_file(exe()), kOldBuild);
    EXPECT_EQ(listing(sandbox_ / "app"),
              (std::vector<std::string>{"hearthlog", "hearthlog.exe.old", "hearthlog.exe.old/inside"}));
    EXPECT_TRUE(listing(sandbox_ / "tmp").empty());
}

TEST_F(Update, BuildErrors) {
    auto c = config();
    c.executable.clear();
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: IoError: ", 0), 0u);
    c = config();
    c.executable = sandbox_ / "app" / "missing";
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: IoError: ", 0), 0u);
    c = config();
    c.api_base = "http://example.com";
    EXPECT_EQ(run(c), "ERR:업데이트 설정 오류: HttpError: release host must be reached over https: http://example.com");
    c = config();
    c.public_key = "AAAA";
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: SignatureError: ", 0), 0u);
    EXPECT_TRUE(host_.requests().empty());
    expect_untouched("build errors");

    // The built-in settings: https host, this platform's target, the program's version.
    hl::AppHandle app{"hearthlog", "1.0.43", "co.hearthlog.app", {}};
    auto pc = hl::update::program_config(app);
    EXPECT_EQ(pc.api_base.rfind("https://", 0), 0u);
    EXPECT_EQ(pc.current_version, "1.0.43");
    EXPECT_EQ(pc.target, "x86_64-unknown-linux-gnu");
    EXPECT_EQ(pc.executable_name, "hearthlog");
}

TEST(UpdateCommand, RegisteredAndIgnoresPayload) {
    // Without an executable path the command stops before any network access.
    hl::AppHandle app{"hearthlog", "1.0.43", "co.hearthlog.app", {}};
    for (hl::Payload payload : {hl::Payload(hl::json::Value(hl::json::Object{})), hl::Payload(hl::RawBytes{"\x01"}),
                                hl::Payload(hl::json::Value("x"))}) {
        auto answer = hl::dispatch_command("check_and_update", payload, app);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->json.rfind("\"업데이트 설정 오류: IoError: ", 0), 0u) << answer->json;
    }
}

}  // namespace
