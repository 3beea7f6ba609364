/*
 * Parses the latest-release listing as JSON and keeps only the tag and each asset's name and url.
 * Any of these ends the parse with an error: a missing or non-string tag_name or created_at, a
 * missing assets array, or an asset lacking either text member. So one bad asset rejects the whole
 * release.
 */
#include "main/update/release.hpp"

#include "main/update/failure.hpp"
#include "model/json.hpp"

#include <algorithm>

namespace hl::update {

Result<Release> parse_release(const std::string& text) {
    json::ParseError err;
    auto doc = json::parse(text, &err);
    if (!doc) return fail(kJsonError, err.message + " at offset " + std::to_string(err.offset));
    auto text_member = [](const json::Value& v, std::string_view key) -> const std::string* {
        const json::Value* m = v.find(key);
        return m && m->is_string() ? &m->as_string() : nullptr;
    };
    Release r;
    const std::string* tag = text_member(*doc, "tag_name");
    if (!tag) return fail(kReleaseError, "Release missing `tag_name`");
    if (!text_member(*doc, "created_at")) return fail(kReleaseError, "Release missing `created_at`");
    const json::Value* assets = doc->find("assets");
    if (!assets || !assets->is_array()) return fail(kReleaseError, "Release missing `assets`");
    for (const json::Value& a : assets->as_array()) {
        const std::string* name = text_member(a, "name");
        if (!name) return fail(kReleaseError, "Asset missing `name`");
        const std::string* url = text_member(a, "url");
        if (!url) return fail(kReleaseError, "Asset missing `url`");
        r.assets.push_back({*name, *url});
    }
    r.tag = *tag;
    // Strips every leading v: "v1.2.3" gives "1.2.3", and a tag made only of v's gives an empty
    // version.
    r.version = tag->substr(std::min(tag->find_first_not_of('v'), tag->size()));
    return r;
}

}  // namespace hl::update
