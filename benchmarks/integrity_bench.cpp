// Cost of one verify_integrity_payload call (Base64 decoding, digest,
// fingerprint, the key's parse and the Ed25519 check) on a revision payload
// of the size the page sends, beside one bare Ed25519 verification, and one
// whole bridge call (argument decoding and answer included).
#include "export/base64.hpp"
#include "export/integrity.hpp"
#include "main/app.hpp"
#include "main/bridge.hpp"
#include "model/json.hpp"

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <string>

namespace {

struct Signed {
    std::string payload, signature, public_key;
};

const Signed& fixture() {
    static const Signed s = [] {
        if (sodium_init() < 0) std::abort();
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        std::string payload =
            R"({"action":"create","actorSnapshot":{"name":"학부모 김모","type":"학부모"},"eventAt":"2024-03-01T10:00:00.000Z",)"
            R"("legacyImported":false,"lvSnapshot":"LV3","placeOtherSnapshot":"","placeSnapshot":"교실","prevHash":"",)"
            R"("reason":"초기 기록 봉인","recordId":"REC_1718000000000_abcdef","relatedSnapshot":[],"rev":1,)"
            R"("revisionId":"REV_1718000000000_abcdef","schema":"hearthlog-record-revision/v10","sealedAt":"2024-03-01T10:05:00.000Z",)"
            R"("signerLabel":"기기 봉인서명","storeOtherSnapshot":"","storeTypeSnapshot":"녹취",)"
            R"("summarySnapshot":"수업 중 학부모가 전화로 폭언을 반복했고 녹취 파일을 보관함. 담임과 교감이 면담을 진행했다."})";
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
        return Signed{payload, hl::b64::encode(std::string(reinterpret_cast<char*>(sig), sizeof sig)),
                      hl::b64::encode(std::string(reinterpret_cast<char*>(pk), sizeof pk))};
    }();
    return s;
}

void BM_BareEd25519Verify(benchmark::State& state) {
    const Signed& s = fixture();
    const std::string sig = hl::b64::decode(s.signature).release_value();
    const std::string pk = hl::b64::decode(s.public_key).release_value();
    for (auto _ : state) {
        int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                             reinterpret_cast<const unsigned char*>(s.payload.data()),
                                             s.payload.size(), reinterpret_cast<const unsigned char*>(pk.data()));
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_BareEd25519Verify);

void BM_VerifyIntegrityPayload(benchmark::State& state) {
    const Signed& s = fixture();
    hl::VerifyIntegrityPayloadArgs args{s.payload, s.signature, s.public_key, std::nullopt};
    for (auto _ : state) {
        auto r = hl::integrity::verify_integrity_payload(args);
        if (!r.ok() || !r.value().valid) state.SkipWithError("did not verify");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_VerifyIntegrityPayload);

void BM_VerifyThroughTheBridge(benchmark::State& state) {
    const Signed& s = fixture();
    const std::string text = R"({"args":{"payload":)" + hl::json::quote(s.payload) + R"(,"signature":)" +
                             hl::json::quote(s.signature) + R"(,"signerPublicKey":)" + hl::json::quote(s.public_key) +
                             R"(,"signerFingerprint":""}})";
    hl::AppHandle app = hl::default_app_handle();
    for (auto _ : state) {
        auto payload = hl::json::parse(text);
        auto answer = hl::dispatch_command("verify_integrity_payload", *payload, app);
        if (!answer || !answer->ok) state.SkipWithError("did not verify");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_VerifyThroughTheBridge);

}  // namespace

BENCHMARK_MAIN();
