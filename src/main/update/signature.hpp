// The asset's signature: fetched beside it in the release and checked against the publisher key.
#pragma once

#include "main/update/http.hpp"
#include "main/update/release.hpp"

#include <string_view>

namespace hl::update {

// An error (a SignatureError, or the request's) unless the release holds
// `<asset>.sig`, a Base64 Ed25519 signature of signed_release_text over the
// asset's bytes.
Result<void> verify_signature(const Facility& f, Clock::time_point deadline, const Release& release, const Asset& asset,
                              std::string_view bytes);

}  // namespace hl::update
