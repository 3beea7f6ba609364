// hearthlog-invoke NAME [PAYLOAD | - | --bytes FILE]
// Runs one command through the bridge and prints its answer as one JSON text.
// Exit 0 when resolved, 1 when rejected, 2 for usage errors.
#include "main/app.hpp"
#include "main/bridge.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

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
        std::ifstream in(argv[3], std::ios::binary);
        if (!in) return usage("cannot read " + std::string(argv[3]));
        call.payload = hl::RawBytes{std::string(std::istreambuf_iterator<char>(in), {})};
    } else if (argc == 3) {
        std::string text = argv[2];
        if (text == "-") {
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            text = ss.str();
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
