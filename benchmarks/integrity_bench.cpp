// Cost of one verify_integrity_payload call (Base64 decoding, digest,
// fingerprint, the key's parse and the Ed25519 check) on a revision payload
// of the size the page sends, beside one bare Ed25519 verification, and one
// whole bridge call (argument decoding and answer included).
//
// With HEARTHLOG_VERIFY_PAYLOADS=FILE (lines {payload, signature,
// signerPublicKey}, as benchmarks/startup/verify_payloads.mjs writes them
// from a seeded state), the same payloads the window re-verifies are timed
// per record: libsodium's bare verify, the command on one thread, and whole
// calls through the command threads' verification lane (parse, decode,
// verify, the answer handed back in order).
#include "export/base64.hpp"
#include "export/integrity.hpp"
#include "main/app.hpp"
#include "main/dispatch.hpp"
#include "model/json.hpp"

#include <benchmark/benchmark.h>

#include "main/command_worker.hpp"

#include <sodium.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A payload text with its Ed25519 signature and public key, both Base64-encoded, as the command's
// arguments expect them.
struct Signed {
    std::string payload, signature, public_key;
};

const Signed& fixture() {
    // Made once, on first use, with a key pair generated fresh in each process, so the signature
    // differs between runs while the payload text stays fixed; libsodium must initialise first,
    // and a failure aborts.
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
        // The detached signature covers the payload's exact bytes, so any change to the text, even
        // to key order or spacing, makes every verification below fail.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
        return Signed{payload, hl::b64::encode(std::string(reinterpret_cast<char*>(sig), sizeof sig)),
                      hl::b64::encode(std::string(reinterpret_cast<char*>(pk), sizeof pk))};
    }();
    return s;
}

void BM_BareEd25519Verify(benchmark::State& state) {
    const Signed& s = fixture();
    // Decoded once before the loop so that only the libsodium call is timed.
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
        // A failed or invalid result marks the run as errored, so the cost of a rejection is never
        // reported as the cost of a verify.
        if (!r.ok() || !r.value().valid) state.SkipWithError("did not verify");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_VerifyIntegrityPayload);

void BM_VerifyThroughTheBridge(benchmark::State& state) {
    const Signed& s = fixture();
    // The request text is built once, but each iteration parses it again, so the time covers JSON
    // parsing, dispatch, argument decoding, the verify and the answer; the fingerprint is sent as
    // an empty string, where the direct call passes none.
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

// Defines main for this file; the payload-file benchmarks below are registered at run time by the
// initializer of `registered`, not by BENCHMARK macros.
BENCHMARK_MAIN();

namespace {

// One line of the payload file, with the Base64 decoding and the invoke message prepared in
// advance so none of that work falls inside a timed loop.
struct Payload {
    std::string payload, signature, public_key;  // the Base64 texts, as the page sends them
    std::string sig_bytes, key_bytes;             // decoded, for libsodium's own verify
    std::string call;                             // the whole invoke message
};

const std::vector<Payload>& payloads() {
    // Read once, on first call; with the variable unset the list is empty, and lines that do not
    // parse as JSON are skipped.
    static const std::vector<Payload> list = [] {
        std::vector<Payload> out;
        const char* file = std::getenv("HEARTHLOG_VERIFY_PAYLOADS");
        if (!file) return out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            auto v = hl::json::parse(line);
            if (!v) continue;
            Payload p{v->find("payload")->as_string(), v->find("signature")->as_string(),
                      v->find("signerPublicKey")->as_string(), {}, {}, {}};
            p.sig_bytes = hl::b64::decode(p.signature).release_value();
            p.key_bytes = hl::b64::decode(p.public_key).release_value();
            p.call = R"({"cmd":"verify_integrity_payload","payload":{"args":{"payload":)" + hl::json::quote(p.payload) +
                     R"(,"signature":)" + hl::json::quote(p.signature) + R"(,"signerPublicKey":)" +
                     hl::json::quote(p.public_key) + R"(,"signerFingerprint":""}}})";
            out.push_back(std::move(p));
        }
        return out;
    }();
    return list;
}

// Per record: state.iterations() passes over every payload.
void BM_PayloadsSodiumVerify(benchmark::State& state) {
    // Initialised here too because fixture, which otherwise does it, may never run when the
    // benchmarks are filtered.
    if (sodium_init() < 0) std::abort();
    for (auto _ : state) {
        for (const Payload& p : payloads()) {
            int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(p.sig_bytes.data()),
                                                 reinterpret_cast<const unsigned char*>(p.payload.data()),
                                                 p.payload.size(),
                                                 reinterpret_cast<const unsigned char*>(p.key_bytes.data()));
            if (rc != 0) state.SkipWithError("did not verify");
        }
    }
    // One item per payload per iteration, so the reported rate is a per-record figure.
    state.SetItemsProcessed(state.iterations() * payloads().size());
}

void BM_PayloadsVerifyCommand(benchmark::State& state) {
    for (auto _ : state) {
        for (const Payload& p : payloads()) {
            // The command runs on this thread alone, from ready arguments, with no JSON parsing or
            // dispatch.
            hl::VerifyIntegrityPayloadArgs args{p.payload, p.signature, p.public_key, std::nullopt};
            auto r = hl::integrity::verify_integrity_payload(args);
            if (!r.ok() || !r.value().valid) state.SkipWithError("did not verify");
        }
    }
    state.SetItemsProcessed(state.iterations() * payloads().size());
}

// The window's way: each message parsed and submitted on one thread (the
// loop), verified on the lane's threads, its answer handed back to the loop
// in order.
void BM_PayloadsThroughTheVerifyLane(benchmark::State& state) {
    // These three form the loop's queue: the post function given to the worker may be called from
    // the lane's threads, so each push is made under the lock and wakes the waiting loop.
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> posted;
    hl::CommandWorker worker([&](std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mu);
        posted.push_back(std::move(fn));
        cv.notify_one();
    });
    const hl::AppHandle app = hl::default_app_handle();
    for (auto _ : state) {
        size_t answered = 0;
        for (const Payload& p : payloads()) {
            // Parsing happens here, on the loop's thread and inside the timed region, before the
            // work is handed to the lane.
            auto envelope = hl::read_invoke_message(p.call).release_value();
            worker.submit(
                [envelope = std::move(envelope), &app](const std::atomic<bool>&) {
                    return hl::answer_command(envelope, app);
                },
                [&](const hl::Answer& a) {
                    // The loop below counts answers only by running posted functions, so it can
                    // finish only if each completion reaches this callback through the post
                    // function.
                    ++answered;
                    benchmark::DoNotOptimize(a.json.size());
                },
                hl::Lane::verify);
        }
        while (answered < payloads().size()) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mu);
                // The predicate covers notifications sent before the wait began, and spurious
                // wakeups.
                cv.wait(lock, [&] { return !posted.empty(); });
                fn = std::move(posted.front());
                posted.pop_front();
            }
            // Run outside the lock so the lane threads can keep posting while a completion is
            // handled.
            fn();
        }
    }
    state.SetItemsProcessed(state.iterations() * payloads().size());
}

// The file benchmarks exist only when the file yields at least one payload; the lane one uses wall
// time because its work runs on other threads, whose CPU time the main thread's clock would miss.
[[maybe_unused]] const bool registered = [] {
    if (payloads().empty()) return false;
    benchmark::RegisterBenchmark("BM_PayloadsSodiumVerify", BM_PayloadsSodiumVerify)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PayloadsVerifyCommand", BM_PayloadsVerifyCommand)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PayloadsThroughTheVerifyLane", BM_PayloadsThroughTheVerifyLane)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
