// Files dropped on the window from outside the program, handed to the page.
// WebKitGTK gives the page's drop an empty file list; the shell keeps the
// files of the last drag from outside and the page's start-up script asks for
// them ("drop|files"). Each file is opened on a worker thread, so that a slow
// disk never holds up the window; the answer names each item with its size
// and, for a regular file of at most kMaxDroppedBytes, an address of the
// application's origin that serves its bytes once, read by the web engine as
// it fetches them (a file is never held whole in the shell, nor sent inside
// the answer). An item that is no regular file is never opened: it is named
// with size 0 and an "inode/" type that says what it is (inode/fifo,
// inode/directory, inode/symlink for a link that leads nowhere, ...).
#pragma once

#include "config/limits.hpp"
#include "main/call.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hl::shell {

// The largest dropped file that is handed over, the page's restore limit: the
// program's own backup of 20,000 records is about 74 MB.
inline constexpr gint64 kMaxDroppedBytes = config::kMaxRestoreFileBytes;

// The path under which the opened files are served.
inline constexpr std::string_view kDroppedPath = "/__dropped/";

class DroppedFiles {
public:
    DroppedFiles();

    // The files named by a drop from outside (text/uri-list); files of an
    // earlier drop not taken yet are forgotten.
    void remember(const char* const* uris);
    void forget();

    // Opens the remembered files on a worker thread and answers, on this
    // thread's loop, [{name, type, size, url?}] (url only for a regular file
    // within the limit). The files are then no longer remembered.
    void take(std::function<void(const Answer&)> answer);

    // Answers a request for `path` (under kDroppedPath) with the opened
    // file's bytes, once; false when the path names no file handed over.
    bool serve(WebKitURISchemeRequest* request, std::string_view path);

    struct Opened;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace hl::shell
