// Files dropped on the window: only regular files are opened and handed over.
// A pipe is passed over unopened, since opening one waits for a writer and
// would hold the drop's answer for ever.
#include "main/shell/dropped_files.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(DroppedFiles, APipeIsPassedOverAndTheRegularFileHandedOver) {
    const fs::path dir = fs::temp_directory_path() / ("hl_dropped_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "backup.json";
    std::ofstream(file) << "{}";
    const fs::path pipe = dir / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    gchar* pipe_uri = g_filename_to_uri(pipe.c_str(), nullptr, nullptr);
    gchar* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const char* uris[] = {pipe_uri, file_uri, nullptr};
    hl::shell::DroppedFiles dropped;
    dropped.remember(uris);
    g_free(pipe_uri);
    g_free(file_uri);

    std::optional<hl::Answer> answer;
    dropped.take([&](const hl::Answer& a) { answer = a; });
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < until) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    ASSERT_TRUE(answer.has_value()) << "the drop was never answered";
    EXPECT_TRUE(answer->ok);
    EXPECT_NE(answer->json.find("\"backup.json\""), std::string::npos) << answer->json;
    EXPECT_EQ(answer->json.find("pipe.json"), std::string::npos) << answer->json;
    fs::remove_all(dir);
}

}  // namespace
