// hearthlog-invoke NAME [PAYLOAD | - | --bytes FILE]
// Runs one command by its name, as the window runs it (answer_command), and
// prints its answer as one JSON text.
// Exit 0 when resolved, 1 when rejected, 2 for usage errors.
#include "main/app.hpp"
#include "main/dispatch.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything `fd` gives until its end, read in large blocks; nothing on a read error.
std::optional<std::string> read_to_end(int fd) {
    std::string out;
    struct stat st {};
    constexpr size_t kBlock = 1 << 20;
    // A file's size is known: one byte more, so that its end is seen without growing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
        if (out.capacity() == out.size()) out.reserve(std::max(out.capacity() * 2, out.size() + kBlock));
        const size_t at = out.size();
        out.resize(out.capacity());
        const ssize_t r = ::read(fd, out.data() + at, out.size() - at);
        const int err = errno;
        out.resize(at + (r > 0 ? static_cast<size_t>(r) : 0));
        if (r == 0) return out;
        if (r < 0 && err != EINTR) return std::nullopt;
    }
}

int usage(const std::string& why) {
    std::cerr << "hearthlog-invoke: " << why << "\n"
              << "usage: hearthlog-invoke NAME [PAYLOAD | - | --bytes FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) return usage("wrong number of arguments");
    hl::Envelope call{argv[1], hl::json::Value(hl::json::Object{})};
    if (argc == 4) {
        if (std::string(argv[2]) != "--bytes") return usage("unexpected argument " + std::string(argv[2]));
        const int fd = ::open(argv[3], O_RDONLY | O_CLOEXEC);
        std::optional<std::string> bytes = fd >= 0 ? read_to_end(fd) : std::nullopt;
        if (fd >= 0) ::close(fd);
        if (!bytes) return usage("cannot read " + std::string(argv[3]));
        call.payload = hl::RawBytes{std::move(*bytes)};
    } else if (argc == 3) {
        std::string text = argv[2];
        if (text == "-") {
            std::optional<std::string> in = read_to_end(STDIN_FILENO);
            if (!in) return usage("cannot read the standard input");
            text = std::move(*in);
        }
        hl::json::ParseError err;
        auto v = hl::json::parse(text, &err);
        if (!v) return usage("payload is not JSON: " + err.message + " at offset " + std::to_string(err.offset));
        call.payload = std::move(*v);
    }
    hl::AppHandle app = hl::default_app_handle();
    hl::Answer answer = hl::answer_command(call, app);
    std::cout << answer.json << "\n";
    return answer.ok ? 0 : 1;
}
