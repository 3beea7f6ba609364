/*
 * Decides whether a downloaded release asset is a tar, a zip or a bare file, and takes one named
 * entry out of a zip. extract_from_zip first runs every entry name through entry_escapes, so a
 * single escaping name rejects the whole archive, even when it is not the entry asked for. It then
 * checks the chosen entry with check_regular_entry and reads it in chunks against the byte limit.
 */
#include "main/update/archive.hpp"

#include "main/update/failure.hpp"
#include "main/update/names.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace hl::update {

namespace {

// True for a name that could land outside the folder it is unpacked into: empty, rooted with
// either slash, a drive letter such as `C:x`, or any `..` part once backslashes count as slashes.
// So `a\..\b` becomes `a/../b` and escapes, while `a/b..c` does not.
bool entry_escapes(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true;
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    for (auto part : split(n, '/'))
        if (part == "..") return true;
    return false;
}

std::string zip_text(zip_error_t* err) { return zip_error_strerror(err); }

// A ZipError unless the entry's attributes say it is a regular file: a
// symbolic link's bytes are the text of its target, never a program.
Result<void> check_regular_entry(zip_t* za, zip_uint64_t index, const std::string& entry_name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return fail(kZipError, zip_text(zip_get_error(za)));
    const char* kind = nullptr;
    if (opsys == ZIP_OPSYS_UNIX) {
        // The Unix mode's file type, in the high half.
        switch ((attributes >> 16) & 0170000) {
        case 0:  // none recorded
        // No recorded type, or a plain file, passes. A link stored with mode 0120777 shifts and
        // masks to 0120000 and is refused. Entries from systems other than Unix or DOS get no type
        // check.
        case 0100000: break;
        case 0120000: kind = "a symbolic link"; break;
        case 0040000: kind = "a folder"; break;
        case 0010000: kind = "a pipe"; break;
        case 0140000: kind = "a socket"; break;
        case 0020000:
        case 0060000: kind = "a device"; break;
        default: kind = "of an unknown kind"; break;
        }
    }
    constexpr zip_uint32_t kDosDirectory = 0x10;
    if (opsys == ZIP_OPSYS_DOS && (attributes & kDosDirectory)) kind = "a folder";
    if (kind) return fail(kZipError, "entry `" + entry_name + "` is not a regular file but " + kind);
    return {};
}

}  // namespace

namespace fs = std::filesystem;

// Name endings are tried before contents, and tar before zip, so `x.zip` whose bytes carry the tar
// marker is still a tar. A name without a known ending falls back to the bytes, and input shorter
// than four bytes matches neither zip signature.
ArchiveKind archive_kind(const std::string& name, std::string_view bytes) {
    std::string lower = ascii_lower(name);
    for (std::string_view s : {".tar", ".tar.gz", ".tgz", ".tar.xz", ".txz", ".tar.bz2", ".tbz", ".tbz2", ".tar.zst"})
        if (ends_with(lower, s)) return ArchiveKind::tar;
    if (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar") return ArchiveKind::tar;
    if (ends_with(lower, ".zip")) return ArchiveKind::zip;
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4))
        return ArchiveKind::zip;
    return ArchiveKind::bare;
}

Result<std::string> extract_from_zip(const fs::path& archive, const std::string& entry_name, std::size_t limit) {
    int code = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(archive.string().c_str(), ZIP_RDONLY, &code),
                                                      &zip_discard);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        std::string text = zip_text(&err);
        zip_error_fini(&err);
        return fail(kZipError, text);
    }
    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    zip_int64_t found = -1;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!n) return fail(kZipError, zip_text(zip_get_error(za.get())));
        if (entry_escapes(n)) return fail(kZipError, "entry escapes the archive's folder: `" + std::string(n) + "`");
        // With duplicate names the first one wins, but the loop goes on so that every name is
        // checked for escaping.
        if (found < 0 && entry_name == n) found = i;
    }
    if (found < 0) return fail(kZipError, "no entry named `" + entry_name + "` in the archive");
    TRY(check_regular_entry(za.get(), static_cast<zip_uint64_t>(found), entry_name));
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zf(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(found), 0),
                                                          &zip_fclose);
    if (!zf) return fail(kZipError, zip_text(zip_get_error(za.get())));
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
        if (n < 0) return fail(kZipError, zip_text(zip_file_get_error(zf.get())));
        if (n == 0) break;
        // The sum is checked before appending, so an entry of exactly `limit` bytes is accepted
        // and one byte more fails; an empty entry yields an empty string.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return fail(kZipError, "entry `" + entry_name + "` larger than " + std::to_string(limit) + " bytes");
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace hl::update
