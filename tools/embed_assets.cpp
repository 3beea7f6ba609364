// Build tool: writes a C++ source holding every file of a folder as bytes.
// usage: embed_assets DIST_DIR OUT_CPP
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets DIST_DIR OUT_CPP\n";
        return 2;
    }
    fs::path dist = argv[1];
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cerr << "embed_assets: no files in " << dist << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated from the built page; do not edit.\n#include \"main/assets.hpp\"\n\nnamespace hl {\nnamespace {\n";
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        out << "const unsigned char k" << i << "[] = {";
        for (size_t j = 0; j < bytes.size(); ++j) {
            if (j % 24 == 0) out << "\n";
            out << static_cast<int>(bytes[j]) << ",";
        }
        out << "0};\n";
        out << "constexpr size_t kLen" << i << " = " << bytes.size() << ";\n";
    }
    out << "}  // namespace\n\nconst std::vector<EmbeddedAsset>& embedded_assets() {\n"
           "    static const std::vector<EmbeddedAsset> table{\n";
    for (size_t i = 0; i < files.size(); ++i) {
        std::string rel = "/" + fs::relative(files[i], dist).generic_string();
        out << "        {\"" << rel << "\", std::string_view(reinterpret_cast<const char*>(k" << i << "), kLen" << i
            << ")},\n";
    }
    out << "    };\n    return table;\n}\n\n}  // namespace hl\n";
    return out ? 0 : 1;
}
