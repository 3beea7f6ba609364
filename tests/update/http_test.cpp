#include "update_fixture.hpp"
#include "../support/posted_loop.hpp"

namespace {

using namespace update_test;

using Loop = test_support::PostedLoop;

TEST_F(Update, ListingStatusOutsideSuccess) {
    for (int status : {404, 500, 301}) {
        reset();
        host_.set(kListingPath, {status, "{}"});
        EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: NetworkError: api request failed with status: " +
                                     std::to_string(status) + " - for: " + host_.base() + kListingPath);
        expect_untouched("status");
    }
    reset();
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    host_.set("/assets/1", {403, "no"});
    EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: NetworkError: Download request failed with status: 403");
    expect_untouched("download status");
}

TEST_F(Update, NetworkFailuresAreHttpClientErrors) {
    // Connection refused: a port that was just free.
    const unsigned port = free_loopback_port();
    ASSERT_NE(port, 0u);
    auto c = config();
    c.api_base = "http://127.0.0.1:" + std::to_string(port);
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: ", 0), 0u) << got;
    expect_untouched("refused");

    // A host that accepts and never answers: the time-out ends the wait.
    reset();
    host_.set(kListingPath, {200, "", true});
    c = config();
    c.request_timeout_s = 1;
    got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: Timeout", 0), 0u) << got;
    expect_untouched("stalled listing");

    // A download that stalls.
    reset();
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    host_.set("/assets/1", {200, "", true});
    c = config();
    c.stall_timeout_s = 1;
    got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: download stalled: less than 1024 bytes/s for 1 s", 0), 0u)
        << got;
    expect_untouched("stalled download");
}

// A download that trickles (10 bytes a second) holds only the update check's
// own thread: a verify call made while it runs is answered first, and the
// download is then given up as a stall.
TEST_F(Update, ATricklingDownloadHoldsNoOtherCommandAndStalls) {
    const std::string body(4096, 'x');
    publish("v1.0.44", {{asset_name(), body}});
    host_.set("/assets/1", {200, body, false, false, 100});
    auto c = config();
    c.stall_timeout_s = 2;

    Loop loop;
    hl::CommandWorker worker(loop.post());
    std::vector<std::string> answered;
    auto submit = [&](const std::string& name, hl::CommandWorker::Job job) {
        worker.submit(
            std::move(job), [&answered, name](const hl::Answer& a) { answered.push_back(name + " " + a.json); },
            hl::lane_of(hl::find_command(name)));
    };
    submit("check_and_update", [c](const std::atomic<bool>&) { return hl::answer_of(hl::update::check_and_update(c)); });
    while (host_.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::string payload = "sealed record";
    const std::string args = "{\"args\":{\"payload\":" + hl::json::quote(payload) + ",\"signature\":" +
                             hl::json::quote(sign_raw(payload, sk_)) + ",\"signerPublicKey\":" +
                             hl::json::quote(b64(pk_, sizeof pk_)) + "}}";
    submit("verify_integrity_payload", [args](const std::atomic<bool>&) {
        hl::Payload p = *hl::json::parse(args);
        return *hl::dispatch_command("verify_integrity_payload", p, hl::default_app_handle());
    });
    ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(answered[0].rfind("verify_integrity_payload {\"valid\":true", 0), 0u) << answered[0];
    EXPECT_EQ(answered[1].rfind("check_and_update \"업데이트 실행 오류: HttpError: download stalled: less than 1024 "
                                "bytes/s for 2 s",
                                0),
              0u)
        << answered[1];
    expect_untouched("stalled download");
}

// A download that is slow but no stall still ends within the whole check's bound.
TEST_F(Update, TheWholeCheckIsBounded) {
    const std::string body(8192, 'x');
    publish("v1.0.44", {{asset_name(), body}});
    host_.set("/assets/1", {200, body, false, false, 20});
    auto c = config();
    c.stall_bytes_per_s = 1;
    c.stall_timeout_s = 1;
    c.total_timeout_s = 2;
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: HttpError: the update check took longer than 2 s", 0), 0u) << got;
    expect_untouched("slow download");
}

// The window closing ends a request that waits: the stalled listing and the
// stalled download both give up long before their time-outs.
TEST_F(Update, ClosingFlagEndsAWaitingRequest) {
    for (bool download : {false, true}) {
        reset();
        if (download) {
            publish("v1.0.44", {{asset_name(), kNewBuild}});
            host_.set("/assets/1", {200, "", true});
        } else {
            host_.set(kListingPath, {200, "", true});
        }
        std::atomic<bool> closing{false};
        auto c = config();
        c.request_timeout_s = 120;
        c.stall_timeout_s = 120;
        c.cancel = &closing;
        std::thread closer([&] {
            // Once the host has seen the request that stalls.
            while (host_.requests().size() < (download ? 2u : 1u)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            closing = true;
        });
        std::string got = run(c);
        closer.join();
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: UpdateError: Update aborted: the program is closing") << download;
        expect_untouched(download ? "closed during the download" : "closed during the listing");
    }
}

}  // namespace
