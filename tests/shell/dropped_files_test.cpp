// Files dropped on the window: only regular files are opened and handed over.
// Anything else (a pipe, a socket, a folder, a device, a link that leads
// nowhere) is named with its kind and never opened, since opening a pipe
// waits for a writer and would hold the drop's answer for ever.
#include "main/shell/dropped_files.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(DroppedFiles, EveryItemIsNamedAndOnlyRegularFilesAreHandedOver) {
    const fs::path dir = fs::temp_directory_path() / ("hl_dropped_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "backup.json") << "{}";
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.json");
    fs::create_symlink("/dev/zero", dir / "zero.json");
    fs::create_symlink(dir / "loop.json", dir / "loop.json");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (dir / "sock.json").string();
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    sock.copy(addr.sun_path, sock.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        const char* name;
        std::string expected;  // the item's part of the answer, up to its address
    } cases[] = {
        {"pipe.json", R"({"name":"pipe.json","type":"inode/fifo","size":0})"},
        {"sock.json", R"({"name":"sock.json","type":"inode/socket","size":0})"},
        {"folder.json", R"({"name":"folder.json","type":"inode/directory","size":0})"},
        {"zero.json", R"({"name":"zero.json","type":"inode/chardevice","size":0})"},
        {"loop.json", R"({"name":"loop.json","type":"inode/symlink","size":0})"},
        {"backup.json", R"({"name":"backup.json","type":"application/json","size":2,"url":")"},
    };
    std::vector<gchar*> uris;
    for (const auto& c : cases) uris.push_back(g_filename_to_uri((dir / c.name).c_str(), nullptr, nullptr));
    uris.push_back(nullptr);
    hl::shell::DroppedFiles dropped;
    dropped.remember(uris.data());
    for (gchar* u : uris) g_free(u);

    std::optional<hl::Answer> answer;
    dropped.take([&](const hl::Answer& a) { answer = a; });
    const gint64 until = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < until) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    ASSERT_TRUE(answer.has_value()) << "the drop was never answered";
    EXPECT_TRUE(answer->ok);
    size_t at = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(answer->json.find(c.expected), at) << c.name << ": " << answer->json;
        at = answer->json.find("},", at);
        at = at == std::string::npos ? 0 : at + 2;
    }
    EXPECT_EQ(answer->json.rfind("\"}]"), answer->json.size() - 3) << answer->json;
    ::close(listener);
    fs::remove_all(dir);
}

}  // namespace
