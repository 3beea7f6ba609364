// How a step of the update fails: an exception whose text starts with the
// failure's kind, as the page shows it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace hl::update {

// A failure of the facility; what() is the kind's prefix and the message.
struct Failure : std::runtime_error {
    Failure(std::string_view kind, const std::string& message) : std::runtime_error(std::string(kind) + message) {}
};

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

// "cannot read /path: reason"
inline std::string io_text(const std::string& what, const std::filesystem::path& path, const std::error_code& ec) {
    return what + " " + path.string() + ": " + ec.message();
}

}  // namespace hl::update
