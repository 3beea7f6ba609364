// How a step of the update fails: an error text that starts with the
// failure's kind, as the page shows it.
#pragma once

#include "model/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace hl::update {

constexpr std::string_view kUpdateError = "UpdateError: ";
constexpr std::string_view kNetworkError = "NetworkError: ";
constexpr std::string_view kReleaseError = "ReleaseError: ";
constexpr std::string_view kIoError = "IoError: ";
constexpr std::string_view kZipError = "ZipError: ";
constexpr std::string_view kJsonError = "JsonError: ";
constexpr std::string_view kHttpError = "HttpError: ";
constexpr std::string_view kSemVerError = "SemVerError: ";
constexpr std::string_view kArchiveError = "ArchiveError: ";
constexpr std::string_view kSignatureError = "SignatureError: ";

// A failure of the facility: the kind's prefix and the message.
inline Err<std::string> fail(std::string_view kind, const std::string& message) {
    return Err{std::string(kind) + message};
}

// "cannot read /path: reason"
inline std::string io_text(const std::string& what, const std::filesystem::path& path, const std::error_code& ec) {
    return what + " " + path.string() + ": " + ec.message();
}

}  // namespace hl::update
