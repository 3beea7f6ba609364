#include "main/shell/dropped_files.hpp"

#include "main/asset_lookup.hpp"
#include "model/json.hpp"
#include "main/shell/shell.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <utility>

namespace hl::shell {

struct DroppedFiles::Opened {
    std::string name;  // the file's name as the user sees it
    std::string type;
    gint64 size = -1;
    GInputStream* stream = nullptr;  // only for a file within the limit
};

struct DroppedFiles::State {
    std::vector<std::string> paths;                 // remembered, not taken yet
    std::map<std::string, DroppedFiles::Opened> served;  // token -> opened file
    void clear_served() {
        for (auto& [token, file] : served)
            if (file.stream) g_object_unref(file.stream);
        served.clear();
    }
    ~State() { clear_served(); }
};

namespace {

// The type a dropped item that is no regular file is handed over with, as the
// shared MIME database names such things; empty for a regular file or
// something that cannot be looked at.
std::string_view not_a_file_type(const std::string& path) {
    GStatBuf st;
    if (g_stat(path.c_str(), &st) != 0) {
        // A link that leads nowhere (a loop, a missing target).
        if (g_lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "inode/symlink";
        return {};
    }
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "inode/directory";
    if (S_ISFIFO(st.st_mode)) return "inode/fifo";
    if (S_ISSOCK(st.st_mode)) return "inode/socket";
    if (S_ISCHR(st.st_mode)) return "inode/chardevice";
    if (S_ISBLK(st.st_mode)) return "inode/blockdevice";
    return "inode/x-unknown";
}

// Runs on the worker thread: only the files' own paths are read here. Every
// item dropped is named in the answer; one that is no regular file, or that
// cannot be opened, gets no address.
void open_files(GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto& paths = *static_cast<std::vector<std::string>*>(data);
    auto* opened = new std::vector<DroppedFiles::Opened>;
    for (const auto& path : paths) {
        DroppedFiles::Opened& entry = opened->emplace_back();
        gchar* base = g_path_get_basename(path.c_str());
        gchar* name = g_filename_display_name(base);
        entry.name = name;
        g_free(name);
        g_free(base);
        // A pipe or device is never opened: its open could wait for ever.
        if (std::string_view other = not_a_file_type(path); !other.empty()) {
            entry.type = other;
            entry.size = 0;
            continue;
        }
        std::string_view type = content_type_for(entry.name);
        entry.type = type == "application/octet-stream" ? "" : std::string(type);
        GFile* file = g_file_new_for_path(path.c_str());
        GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
        g_object_unref(file);
        if (!stream) {
            entry.size = 0;  // gone or unreadable: a stand-in whose reading fails
            continue;
        }
        GFileInfo* info = g_file_input_stream_query_info(
            stream, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE, nullptr, nullptr);
        bool regular = info && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
        gint64 size = info ? g_file_info_get_size(info) : -1;
        if (info) g_object_unref(info);
        if (!regular) {
            // Changed since the look above.
            g_object_unref(stream);
            entry.type = "inode/x-unknown";
            entry.size = 0;
            continue;
        }
        entry.size = size;
        if (size <= kMaxDroppedBytes)
            entry.stream = G_INPUT_STREAM(stream);
        else
            g_object_unref(stream);
    }
    g_task_return_pointer(task, opened, [](gpointer p) {
        auto* files = static_cast<std::vector<DroppedFiles::Opened>*>(p);
        for (auto& f : *files)
            if (f.stream) g_object_unref(f.stream);
        delete files;
    });
}

struct Taking {
    std::shared_ptr<void> state;  // DroppedFiles::State, kept alive
    std::function<void(const Answer&)> answer;
};

}  // namespace

DroppedFiles::DroppedFiles() : state_(std::make_shared<State>()) {}

void DroppedFiles::remember(const char* const* uris) {
    state_->paths.clear();
    state_->clear_served();
    for (const char* const* u = uris; u && *u; ++u) {
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path) state_->paths.emplace_back(path);
        g_free(path);
    }
}

void DroppedFiles::forget() {
    state_->paths.clear();
}

void DroppedFiles::take(std::function<void(const Answer&)> answer) {
    auto* paths = new std::vector<std::string>(std::move(state_->paths));
    state_->paths.clear();
    state_->clear_served();
    auto* taking = new Taking{state_, std::move(answer)};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Taking> taking(static_cast<Taking*>(data));
            auto& state = *static_cast<State*>(taking->state.get());
            std::unique_ptr<std::vector<Opened>> files(
                static_cast<std::vector<Opened>*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            if (!files) files = std::make_unique<std::vector<Opened>>();
            std::string out = "[";
            for (auto& f : *files) {
                if (out.size() > 1) out += ",";
                out += "{\"name\":" + json::quote(f.name) + ",\"type\":" + json::quote(f.type) +
                       ",\"size\":" + std::to_string(f.size);
                if (f.stream) {
                    gchar* token = g_uuid_string_random();
                    std::string key = token;
                    g_free(token);
                    out += ",\"url\":" + json::quote(app_url(std::string(kDroppedPath) + key));
                    state.served.emplace(key, std::move(f));
                    f.stream = nullptr;
                }
                out += "}";
            }
            taking->answer(Answer::resolve(out + "]"));
        },
        taking);
    g_task_set_task_data(task, paths, [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
    g_task_run_in_thread(task, open_files);
    g_object_unref(task);
}

bool DroppedFiles::serve(WebKitURISchemeRequest* request, std::string_view path) {
    if (path.substr(0, kDroppedPath.size()) != kDroppedPath) return false;
    auto found = state_->served.find(std::string(path.substr(kDroppedPath.size())));
    if (found == state_->served.end()) return false;
    Opened file = std::move(found->second);
    state_->served.erase(found);
    // The engine reads the stream asynchronously, off this loop.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(file.stream, file.size);
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
    soup_message_headers_append(headers, "Content-Length", std::to_string(file.size).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(file.stream);
    return true;
}

}  // namespace hl::shell
