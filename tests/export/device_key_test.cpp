/*
 * Tests the device signing key in three ways. First, get_device_signer_info and
 * sign_integrity_payload create the key on first use. Second,
 * hl::devicekey::load_or_create_device_key reads the key's stored forms. Third, hl::protection
 * seals the seed with a per-user secret bound to user id and machine id. The key file sits in a
 * security folder under the data folder and holds Base64 of the sealed blob, while the secret sits
 * under the configuration folder. The tests pin exact error texts and owner-only modes, and show
 * that a stored key file is never rewritten. Special files at the key or secret path must fail at
 * once without stalling the command lane run by hl::CommandWorker.
 */
#include "export/base64.hpp"
#include "export/data_protection.hpp"
#include "export/device_key.hpp"
#include "export/integrity.hpp"
#include "temp_home.hpp"
#include "../support/posted_loop.hpp"
#include "main/command_worker.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// RFC 8032 test 1: seed and public key.
const std::string kSeed = [] {
    // The hex is read two digits per byte into 32 raw bytes.
    const char* hex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
    std::string out;
    for (int i = 0; i < 64; i += 2) out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}();
constexpr const char* kPublicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    // Gives only the permission bits, following links, or 0 when stat fails, so a missing path
    // never matches an expected mode.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

using DeviceKey = TempHome;

TEST_F(DeviceKey, FreshProfileMakesOneProtectedKey) {
    const std::string info = call("get_device_signer_info", "{}");
    // The answer must start with the fixed algorithm name and a fingerprint field. The folders
    // must be owner-only and the key and secret files owner read-write.
    ASSERT_EQ(info.rfind("ok {\"algorithm\":\"host-ed25519-v1\",\"signerFingerprint\":\"", 0), 0u) << info;
    EXPECT_EQ(mode_of(root / "data/co.hearthlog.app"), 0700u);
    EXPECT_EQ(mode_of(security()), 0700u);
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(root / "config/co.hearthlog.app/user_protection.secret"), 0600u);

    // Written in the protected form: Base64 of something that is not 32 bytes, no line end.
    const std::string text = read_file(key_file());
    auto decoded = hl::b64::decode(text);
    ASSERT_TRUE(decoded.ok()) << text;
    EXPECT_NE(decoded.value().size(), 32u);
    EXPECT_EQ(text.find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(text.find(hl::b64::encode(kSeed)), std::string::npos);

    // Loaded again, never rewritten; signing reports the same signer.
    EXPECT_EQ(call("get_device_signer_info", "{}"), info);
    EXPECT_EQ(read_file(key_file()), text);
    // substr(3) strips "ok " so the rest parses as JSON. Signing must report the same public key
    // and fingerprint as the info command.
    auto signer = hl::json::parse(info.substr(3));
    auto sig = hl::json::parse(call("sign_integrity_payload", R"({"args":{"payload":"x"}})").substr(3));
    ASSERT_TRUE(signer && sig);
    EXPECT_EQ(sig->find("signerPublicKey")->as_string(), signer->find("signerPublicKey")->as_string());
    EXPECT_EQ(sig->find("signerFingerprint")->as_string(), signer->find("signerFingerprint")->as_string());

    // Nothing but the key file is left in its folder.
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(security())) ++entries;
    // Exactly one entry shows no temporary file was left from writing the key.
    EXPECT_EQ(entries, 1u);
}

TEST_F(DeviceKey, SigningFirstMakesTheKeyToo) {
    const std::string sig = call("sign_integrity_payload", R"({"args":{"payload":"x"}})");
    ASSERT_EQ(sig.rfind("ok ", 0), 0u) << sig;
    EXPECT_TRUE(fs::is_regular_file(key_file()));
    // The same payload signed twice gives the identical answer, because the key is loaded again
    // rather than made anew and Ed25519 signatures are deterministic.
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":"x"}})"), sig);
}

// Each row writes raw content to the key file and loads it. The unsealed Base64 of the seed is
// accepted and gives the known public key. Blanks around the text, including U+3000 and U+2029,
// are trimmed, but a tab inside is a decode error. Content that decodes to anything other than an
// openable blob, such as 31, 33 or 77 bytes or nothing, gives the same length error. Bytes that
// are not UTF-8 fail while reading.
TEST_F(DeviceKey, StoredForms) {
    const std::string b64 = hl::b64::encode(kSeed);
    struct Case {
        std::string content;
        std::string outcome;  // the public key, or the error text
    } cases[] = {
        {b64, kPublicKey},
        {b64 + "\n", kPublicKey},
        {"  " + b64 + " \r\n", kPublicKey},
        {"\u3000" + b64 + "\u2029", kPublicKey},
        {b64.substr(0, 43), "stored signing key decode failed: Invalid padding"},
        {b64 + "A", "stored signing key decode failed: Invalid symbol 61, offset 43."},
        {b64.substr(0, 42) + "\t" + b64.substr(42), "stored signing key decode failed: Invalid symbol 9, offset 42."},
        {"Zh==" + b64.substr(4), "stored signing key decode failed: Invalid symbol 61, offset 2."},
        {hl::b64::encode(kSeed.substr(0, 31)), "stored signing key length is invalid"},
        {hl::b64::encode(kSeed + "x"), "stored signing key length is invalid"},
        {"", "stored signing key length is invalid"},
        {" \n", "stored signing key length is invalid"},
        {hl::b64::encode(std::string(77, 'p')), "stored signing key length is invalid"},
        {"\xff\xfe" + b64, "cannot read signing key: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        write_file(key_file(), c.content);
        auto key = hl::devicekey::load_or_create_device_key(app);
        if (c.outcome == kPublicKey) {
            ASSERT_TRUE(key.ok()) << key.error();
            EXPECT_EQ(hl::b64::encode(std::string_view(reinterpret_cast<const char*>(key->public_key.data()), 32)),
                      kPublicKey);
        } else {
            EXPECT_FALSE(key.ok()) << c.content;
            EXPECT_EQ(key.error(), c.outcome) << c.content;
            // The command reports the same error text, JSON-quoted.
            EXPECT_EQ(call("get_device_signer_info", "{}"), "err " + hl::json::quote(c.outcome));
        }
        EXPECT_EQ(read_file(key_file()), c.content) << "a key file is never repaired";
    }
}

// Each obstacle is removed before the next one is set up. A file where the security folder goes
// gives "File exists", a file where the data folder goes gives "Not a directory", and a folder at
// the key path gives "Is a directory".
TEST_F(DeviceKey, FolderAndFileFailures) {
    write_file(security(), "not a folder");
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"cannot create security dir: File exists\"");
    fs::remove(security());

    fs::remove_all(root / "data");
    write_file(root / "data", "x");
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":"p"}})"),
              "err \"cannot create security dir: Not a directory\"");
    fs::remove(root / "data");

    fs::create_directories(key_file());
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"cannot read signing key: Is a directory\"");
    fs::remove(key_file());

    // A dangling link is something there: it is neither followed nor replaced.
    fs::create_symlink(root / "elsewhere.key", key_file());
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"cannot read signing key: No such file or directory\"");
    // The missing target shows that no key was written through the link.
    EXPECT_FALSE(fs::exists(root / "elsewhere.key"));
}

// What stands at a path: each kind of thing a key file or secret could be.
enum class Thing { fifo, socket, folder, zero, null, huge, link_to_file };

// Puts `what` at `at`; `regular` is the file a link points to. Gives the
// listening socket's descriptor (or -1).
int put_thing(Thing what, const fs::path& at, const fs::path& regular) {
    // Parents are made first so the thing can be created right at the key or secret path.
    fs::create_directories(at.parent_path());
    switch (what) {
        case Thing::fifo:
            EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
            return -1;
        case Thing::socket: {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The path must fit in sun_path with room for its terminator. addr is zeroed and at
            // most size minus one bytes are copied, so the copy stays terminated.
            EXPECT_LT(at.string().size(), sizeof addr.sun_path) << at;
            at.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The socket is left bound and listening so the path is a live socket; the descriptor
            // is returned for the caller to close.
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << at;
            EXPECT_EQ(::listen(fd, 1), 0);
            return fd;
        }
        case Thing::folder: fs::create_directory(at); return -1;
        case Thing::zero: fs::create_symlink("/dev/zero", at); return -1;
        case Thing::null: fs::create_symlink("/dev/null", at); return -1;
        case Thing::huge: {
            // Sparse: a gigabyte that takes no room.
            int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            EXPECT_GE(fd, 0);
            // ftruncate to 1 << 30 bytes makes a one-gigabyte length without writing data. Such a
            // file must be refused as "File too large" rather than read.
            EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
            ::close(fd);
            return -1;
        }
        case Thing::link_to_file: fs::create_symlink(regular, at); return -1;
    }
    return -1;
}

struct Lane {
    test_support::PostedLoop loop;
    // The worker is built from loop.post(), so answers come back through loop, which
    // call_then_next pumps.
    hl::CommandWorker worker{loop.post()};

    // Runs `name` and then another command on the commands' lane; gives the
    // first answer, or "<stuck>" when the lane did not answer both.
    std::string call_then_next(const hl::AppHandle& app, const std::string& name, const std::string& payload) {
        std::vector<std::string> answered;
        // The second command's answer is not checked. It only shows the lane was free again after
        // the first command.
        const std::pair<std::string, std::string> calls[] = {{name, payload},
                                                             {"verify_integrity_payload", R"({"args":{}})"}};
        for (const auto& call : calls) {
            worker.submit(
                [&app, cmd = call.first, body = call.second](const std::atomic<bool>&) {
                    hl::Payload p = *hl::json::parse(body);
                    return *hl::dispatch_command(cmd, p, app);
                },
                [&answered](const hl::Answer& a) { answered.push_back((a.ok ? "ok " : "err ") + a.json); });
        }
        // A 30-second limit turns a read that blocks the lane into a reported "<stuck>" instead of
        // a hung test.
        if (!loop.pump_until([&] { return answered.size() == 2; }, std::chrono::seconds(30))) return "<stuck>";
        return answered[0];
    }
};

// What stands where a key file or secret should be, and the error it gives
// (empty: it is read).
struct NoFileCase {
    Thing what;
    std::string why;
};
const std::string kNotRegular = "Not a regular file";
// Each why is the text after "cannot read signing key: " or "cannot read user secret: ". The empty
// text marks the link to a regular file, which must be read normally.
const NoFileCase kNoFileCases[] = {
    {Thing::fifo, kNotRegular},   {Thing::socket, kNotRegular},
    {Thing::folder, "Is a directory"}, {Thing::zero, kNotRegular},
    {Thing::null, kNotRegular},   {Thing::huge, "File too large"},
    {Thing::link_to_file, ""},
};

// A key file or secret that is no small regular file fails at once with its
// text and the lane goes on; a link to a regular file is read. Nothing is
// repaired, rewritten or deleted. The pipe comes first: a read that waits
// fails the test there, before /dev/zero could fill the memory.
TEST_F(DeviceKey, KeyFilesThatAreNoFileFailWithoutHoldingTheLane) {
    const fs::path plain_key = root / "plain.key";
    // plain.key holds the seed's Base64, so the link case must load the known public key; the file
    // must be unchanged at the end.
    write_file(plain_key, hl::b64::encode(kSeed));
    Lane lane;
    for (const auto& c : kNoFileCases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        const int sock = put_thing(c.what, key_file(), plain_key);
        // The path's own type, without following links, is saved so the later check sees nothing
        // was put in its place.
        const fs::file_type was = fs::symlink_status(key_file()).type();
        for (const auto& [name, payload] : {std::pair{"get_device_signer_info", "{}"},
                                            std::pair{"sign_integrity_payload", R"({"args":{"payload":"x"}})"}}) {
            const std::string answer = lane.call_then_next(app, name, payload);
            ASSERT_NE(answer, "<stuck>") << name << ": the lane is stuck";
            if (c.why.empty())
                EXPECT_NE(answer.find(std::string("\"signerPublicKey\":\"") + kPublicKey), std::string::npos) << answer;
            else
                EXPECT_EQ(answer, "err " + hl::json::quote("cannot read signing key: " + c.why)) << name;
        }
        EXPECT_EQ(fs::symlink_status(key_file()).type(), was) << "nothing made in its place";
        if (sock >= 0) ::close(sock);
        // The socket is closed first; remove_all then clears a folder, pipe, socket, file or link
        // before the next case.
        fs::remove_all(key_file());
    }
    EXPECT_EQ(read_file(plain_key), hl::b64::encode(kSeed));
}

// The per-user secret the same way: with a protected key there, the key does
// not open; without one, no key is made.
TEST_F(DeviceKey, SecretsThatAreNoFileFailWithoutHoldingTheLane) {
    Lane lane;
    // The first call creates the key and secret normally. The secret is then moved to kept, which
    // serves as the link target and must still hold 32 bytes at the end.
    const std::string first = lane.call_then_next(app, "get_device_signer_info", "{}");
    ASSERT_EQ(first.rfind("ok ", 0), 0u) << first;
    const std::string stored = read_file(key_file());
    const fs::path secret = root / "config/co.hearthlog.app/user_protection.secret";
    const fs::path kept = root / "kept.secret";
    fs::rename(secret, kept);
    for (const auto& c : kNoFileCases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        const int sock = put_thing(c.what, secret, kept);
        std::string answer = lane.call_then_next(app, "get_device_signer_info", "{}");
        ASSERT_NE(answer, "<stuck>") << "the lane is stuck";
        // With a sealed key present, an unreadable secret leaves the key unopenable and gives the
        // length error, not the secret's own error. The link case opens the key and answers
        // exactly as before.
        EXPECT_EQ(answer, c.why.empty() ? first : "err \"stored signing key length is invalid\"");
        EXPECT_EQ(read_file(key_file()), stored);

        // With the key moved aside, signing must create a key, which needs the secret. The
        // secret's own error then shows, wrapped twice, and no key appears, not even as a link. In
        // the link case a key is made and removed before the stored key is put back.
        fs::rename(key_file(), root / "aside.key");
        answer = lane.call_then_next(app, "sign_integrity_payload", R"({"args":{"payload":"x"}})");
        ASSERT_NE(answer, "<stuck>") << "the lane is stuck";
        if (c.why.empty()) {
            EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
            fs::remove(key_file());
        } else {
            EXPECT_EQ(answer, "err " + hl::json::quote("cannot write signing key: cannot read user secret: " + c.why));
            EXPECT_FALSE(fs::exists(fs::symlink_status(key_file()))) << "no key is made";
        }
        fs::rename(root / "aside.key", key_file());
        if (sock >= 0) ::close(sock);
        fs::remove_all(secret);
    }
    EXPECT_EQ(read_file(kept).size(), 32u);
}

TEST_F(DeviceKey, DataFolderFallsBackToHome) {
    ::unsetenv("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME both fall back to home/.local/share. The key is then
    // created there, and no "relative" folder appears in the working folder.
    EXPECT_EQ(hl::devicekey::app_data_dir(app), (root / "home/.local/share/co.hearthlog.app").string());
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(hl::devicekey::app_data_dir(app), (root / "home/.local/share/co.hearthlog.app").string());
    ASSERT_EQ(call("get_device_signer_info", "{}").rfind("ok ", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(root / "home/.local/share/co.hearthlog.app/security/device_ed25519.key"));
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(DeviceKey, ProtectedKeyStaysWithItsUser) {
    const std::string first = call("get_device_signer_info", "{}");
    ASSERT_EQ(first.rfind("ok ", 0), 0u);
    const std::string stored = read_file(key_file());

    // Another account: its own secret in its own configuration folder.
    ::setenv("XDG_CONFIG_HOME", (root / "other-config").c_str(), 1);
    // Another configuration folder gives another secret, created here by one protect call. The
    // stored key does not open with it, yet the key file is left untouched.
    auto other = hl::protection::current_binding(app.identifier);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(hl::protection::protect(other.value(), "warm up the other secret").ok());
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"stored signing key length is invalid\"");
    EXPECT_EQ(read_file(key_file()), stored);

    // Back home it opens again; a changed byte does not.
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    EXPECT_EQ(call("get_device_signer_info", "{}"), first);
    std::string blob = hl::b64::decode(stored).value();
    // Flipping one bit in the middle of the sealed blob must make it fail to open.
    blob[blob.size() / 2] ^= 0x20;
    write_file(key_file(), hl::b64::encode(blob));
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"stored signing key length is invalid\"");

    // Without the secret nothing opens, and no new secret is made for reading.
    write_file(key_file(), stored);
    // With the secret gone, reading fails and no new secret is created just to read.
    fs::remove(root / "config/co.hearthlog.app/user_protection.secret");
    EXPECT_EQ(call("get_device_signer_info", "{}"), "err \"stored signing key length is invalid\"");
    EXPECT_FALSE(fs::exists(root / "config/co.hearthlog.app/user_protection.secret"));
}

TEST_F(DeviceKey, ProtectionIsBoundToSecretMachineAndUser) {
    auto binding = hl::protection::current_binding(app.identifier);
    ASSERT_TRUE(binding.ok());
    const hl::protection::Binding mine = binding.value();
    // Sealing gives something other than 32 bytes and a different blob each time, and opening
    // gives back the seed.
    auto sealed = hl::protection::protect(mine, kSeed);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    EXPECT_NE(sealed.value().size(), 32u);
    EXPECT_NE(hl::protection::protect(mine, kSeed).value(), sealed.value()) << "a fresh nonce every time";
    auto opened = hl::protection::unprotect(mine, sealed.value());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value(), kSeed);

    // Opening fails when anything is off: a user id one higher, an all-zero machine id, the blob
    // cut to 0 bytes, 5 bytes or one short, or one bit flipped at every ninth byte.
    auto other_uid = mine;
    other_uid.uid += 1;
    auto other_machine = mine;
    other_machine.machine_id = "00000000000000000000000000000000";
    for (const auto& b : {other_uid, other_machine}) EXPECT_FALSE(hl::protection::unprotect(b, sealed.value()).ok());
    for (size_t cut : {size_t(0), size_t(5), sealed.value().size() - 1})
        EXPECT_FALSE(hl::protection::unprotect(mine, sealed.value().substr(0, cut)).ok()) << cut;
    for (size_t i = 0; i < sealed.value().size(); i += 9) {
        std::string t = sealed.value();
        t[i] ^= 1;
        EXPECT_FALSE(hl::protection::unprotect(mine, t).ok()) << i;
    }
}

TEST_F(DeviceKey, OtherAccountsAreRefused) {
    // Without root, invoke would run as this same account, which owns the folders, so the refusal
    // could not be shown.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second account";
    // Run as an account that owns nothing here: the folders refuse it.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "data", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "config", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    auto run = invoke("get_device_signer_info", "{}", true);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "\"cannot create security dir: Permission denied\"");

    ASSERT_EQ(call("get_device_signer_info", "{}").rfind("ok ", 0), 0u);
    // Even with the app folder opened to others, the security folder stays owner-only. The other
    // account therefore cannot read the key, and the key file is unchanged.
    fs::permissions(root / "data/co.hearthlog.app", fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    // The owner-only folder keeps the key from the other account; nothing is made anew.
    const std::string stored = read_file(key_file());
    run = invoke("get_device_signer_info", "{}", true);
    EXPECT_EQ(run.out, "\"cannot read signing key: Permission denied\"");
    EXPECT_EQ(read_file(key_file()), stored);
}

}  // namespace
