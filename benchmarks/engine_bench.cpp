// Ranking cost against the cost of merely parsing the same request.
//
// Each request holds N records with Korean summaries of about 200 characters,
// an actor and related persons drawn from a pool of names, a case with three
// parties, a five-word query and a period, as the page sends it.
#include "engine/rank.hpp"
#include "main/app.hpp"
#include "main/dispatch.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {
    "학생이",   "수업",     "중에",   "교사에게", "욕설을",   "했다",     "학부모가", "전화로",   "폭언을",
    "반복적으로", "민원을",   "제기했다", "녹취",     "파일을",   "보관함",   "교실에서", "복도에서", "상담",
    "위협적인", "말투로",   "사과를",   "요구했다", "담임",     "교감",     "면담",     "기록",     "문자",
    "메시지",   "오후",     "방과",     "후",       "다시",     "연락이",   "왔다",     "동료",     "교사가",
    "목격했다", "CCTV",     "확인",     "요청",     "SNS에",    "게시물을", "올렸다",   "허위",     "사실",
};
const char* const kNames[] = {
    "김철수", "이영희", "박민수", "최지우", "정하늘", "강서연", "조민준", "윤서아", "장도윤", "임하은",
    "한지호", "오수빈", "서예준", "신지아", "권시우", "황유나", "안건우", "송채원", "류현우", "전소율",
};

std::string make_summary(std::mt19937& rng) {
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::string s;
    size_t chars = 0;
    while (chars < 200) {
        if (!s.empty()) {
            s += ' ';
            ++chars;
        }
        std::string w = kWords[pick(rng)];
        s += w;
        for (unsigned char c : w) chars += (c & 0xC0) != 0x80;  // count code points
        if (pick(rng) % 7 == 0) {
            s += '.';
            ++chars;
        }
    }
    return s;
}

std::string make_request(size_t n) {
    std::mt19937 rng(20240301u + static_cast<unsigned>(n));
    std::uniform_int_distribution<size_t> name(0, std::size(kNames) - 1);
    std::uniform_int_distribution<int> related_count(0, 2), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59);
    hl::json::Writer w;
    w.begin_object();
    w.key("records").begin_array();
    for (size_t i = 0; i < n; ++i) {
        char ts[32];
        std::snprintf(ts, sizeof ts, "%d-%02d-%02dT%02d:%02d:00.000Z", 2023 + static_cast<int>(i % 2), month(rng),
                      day(rng), hour(rng), minute(rng));
        char id[40];
        std::snprintf(id, sizeof id, "REC_%08zx_%llx", i * 2654435761u % 0xFFFFFFFFu, 0x18c0000000ull + i);
        w.begin_object();
        w.key("id").string(id);
        w.key("ts").string(ts);
        w.key("storeType").string("녹취");
        w.key("storeOther").string("");
        w.key("lv").string("중");
        w.key("actor").begin_object().key("type").string("학부모").key("name").string(kNames[name(rng)]).end_object();
        w.key("related").begin_array();
        for (int r = related_count(rng); r > 0; --r)
            w.begin_object().key("type").string("학생").key("name").string(kNames[name(rng)]).end_object();
        w.end_array();
        w.key("place").string("교실");
        w.key("placeOther").string("");
        w.key("summary").string(make_summary(rng));
        w.end_object();
    }
    w.end_array();
    w.key("caseItem").begin_object();
    w.key("id").string("CASE_1f3a_18c0000000");
    w.key("title").string("학부모 반복 민원");
    w.key("query").string("욕설 폭언 위협 녹취 민원");
    w.key("timeFrom").string("2023-03-01T00:00:00.000Z");
    w.key("timeTo").string("2024-12-31T23:59:59.000Z");
    w.key("actors").begin_array();
    for (const char* p : {"김철수", "이영희", "박민수"})
        w.begin_object().key("type").string("학부모").key("name").string(p).end_object();
    w.end_array();
    w.end_object();
    w.key("opts").begin_object().key("maxResults").unsigned_integer(80).end_object();
    w.end_object();
    return w.str();
}

const std::string& request(size_t n) {
    static std::map<size_t, std::string> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, make_request(n)).first;
    return it->second;
}

// A request of at least `mib` MiB: as many records as it takes.
const std::string& request_of_mib(size_t mib) {
    static std::map<size_t, std::string> cache;
    auto it = cache.find(mib);
    if (it == cache.end()) {
        const size_t per_record = request(1000).size() / 1000;
        size_t n = (mib << 20) / per_record + 1;
        std::string text = make_request(n);
        while (text.size() < (mib << 20)) text = make_request(n += n / 100 + 1);
        it = cache.emplace(mib, std::move(text)).first;
    }
    return it->second;
}

const hl::Payload& parsed(size_t n) {
    static std::map<size_t, hl::Payload> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, hl::Payload(*hl::json::parse(request(n)))).first;
    return it->second;
}

// Times our reader over `text`; with `count_free` false the tree's
// destruction is left out of the time: what building the tree costs apart
// from freeing it.
void time_parse(benchmark::State& state, const std::string& text, bool count_free) {
    for (auto _ : state) {
        auto v = hl::json::parse(text);
        benchmark::DoNotOptimize(v);
        if (!count_free) {
            state.PauseTiming();
            v.reset();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Parse(benchmark::State& state) {
    time_parse(state, request(static_cast<size_t>(state.range(0))), true);
    state.SetComplexityN(state.range(0));
}

// The same parse with the tree's destruction left out of the time.
void BM_ParseWithoutFree(benchmark::State& state) {
    time_parse(state, request(static_cast<size_t>(state.range(0))), false);
}

// simdjson's own on-demand reader over the same text, visiting every value
// once (keys and strings unescaped, numbers read): the rate BM_Parse is set
// beside. The text is padded and the parser made once, outside the loop.
size_t walk(simdjson::ondemand::value v) {
    using simdjson::ondemand::json_type;
    size_t n = 0;
    switch (v.type().value()) {
        case json_type::object:
            for (auto field : v.get_object()) {
                n += field.unescaped_key().value().size();
                n += walk(field.value());
            }
            return n;
        case json_type::array:
            for (auto e : v.get_array()) n += walk(e.value());
            return n;
        case json_type::string: return v.get_string().value().size();
        case json_type::number: return static_cast<size_t>(v.get_number().value().as_double() != 0);
        case json_type::boolean: return v.get_bool().value();
        case json_type::null: return v.is_null().value();
    }
    return n;
}

// One key of the payload, decoded as the command decodes it.
template <class T>
T arg(const hl::Payload& payload, std::string_view key) {
    return hl::decode::decode_value<T>(*std::get<hl::json::Value>(payload).find(key)).release_value();
}

template <class T>
std::optional<T> optional_arg(const hl::Payload& payload, std::string_view key) {
    const hl::json::Value* v = std::get<hl::json::Value>(payload).find(key);
    if (!v || v->is_null()) return std::nullopt;
    return hl::decode::decode_value<T>(*v).release_value();
}

// simdjson's walk over `text`. The parser's buffers are made, and touched once
// by an untimed walk, before the loop: only the reading is timed.
void time_simdjson_walk(benchmark::State& state, const std::string& text) {
    simdjson::padded_string padded(text);
    simdjson::ondemand::parser parser;
    if (parser.allocate(padded.size()) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not allocate its buffers");
        return;
    }
    {
        auto doc = parser.iterate(padded);
        benchmark::DoNotOptimize(walk(doc.get_value().value()));
    }
    for (auto _ : state) {
        auto doc = parser.iterate(padded);
        size_t n = walk(doc.get_value().value());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SimdjsonWalk(benchmark::State& state) {
    time_simdjson_walk(state, request(static_cast<size_t>(state.range(0))));
    state.SetComplexityN(state.range(0));
}

// The reader and simdjson's walk over texts of 1, 32 and 50 MiB, the sizes the
// page's largest calls reach; each parse and walk is timed whole.
void BM_ParseMiB(benchmark::State& state) {
    const std::string& text = request_of_mib(static_cast<size_t>(state.range(0)));
    time_parse(state, text, true);
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

// The same with the tree's destruction left out of the time.
void BM_ParseWithoutFreeMiB(benchmark::State& state) {
    time_parse(state, request_of_mib(static_cast<size_t>(state.range(0))), false);
}

void BM_SimdjsonWalkMiB(benchmark::State& state) {
    const std::string& text = request_of_mib(static_cast<size_t>(state.range(0)));
    time_simdjson_walk(state, text);
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_DecodeAndRank(benchmark::State& state) {
    const hl::Payload& payload = parsed(static_cast<size_t>(state.range(0)));
    size_t out = 0;
    for (auto _ : state) {
        auto records = arg<std::vector<hl::RecordItem>>(payload, "records");
        auto case_item = arg<hl::CaseItem>(payload, "caseItem");
        auto opts = optional_arg<hl::RankOpts>(payload, "opts");
        auto results = hl::rank_records(records, case_item, opts);
        out = results.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = static_cast<double>(out);
    state.SetComplexityN(state.range(0));
}

void BM_DecodeOnly(benchmark::State& state) {
    const hl::Payload& payload = parsed(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto records = arg<std::vector<hl::RecordItem>>(payload, "records");
        benchmark::DoNotOptimize(records);
    }
    state.SetComplexityN(state.range(0));
}

void BM_RankOnly(benchmark::State& state) {
    const hl::Payload& payload = parsed(static_cast<size_t>(state.range(0)));
    auto records = arg<std::vector<hl::RecordItem>>(payload, "records");
    auto case_item = arg<hl::CaseItem>(payload, "caseItem");
    auto opts = optional_arg<hl::RankOpts>(payload, "opts");
    for (auto _ : state) {
        auto results = hl::rank_records(records, case_item, opts);
        benchmark::DoNotOptimize(results);
    }
    state.SetComplexityN(state.range(0));
}

// The whole command as the window runs it once the text is parsed: decode, rank, write the answer.
void BM_Command(benchmark::State& state) {
    const hl::Payload& payload = parsed(static_cast<size_t>(state.range(0)));
    const hl::AppHandle app = hl::default_app_handle();
    for (auto _ : state) {
        auto answer = hl::dispatch_command("engine_rank", payload, app);
        benchmark::DoNotOptimize(answer);
    }
    state.SetComplexityN(state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_Parse)->Apply(sizes);
BENCHMARK(BM_SimdjsonWalk)->Apply(sizes);
BENCHMARK(BM_ParseMiB)->Arg(1)->Arg(32)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithoutFreeMiB)->Arg(1)->Arg(32)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonWalkMiB)->Arg(1)->Arg(32)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWithoutFree)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndRank)->Apply(sizes);
BENCHMARK(BM_DecodeOnly)->Apply(sizes);
BENCHMARK(BM_RankOnly)->Apply(sizes);
BENCHMARK(BM_Command)->Apply(sizes);

}  // namespace

// Five repetitions of each benchmark, run in random interleaved order and
// reported as their median (with mean and spread), so that a change in the
// machine's load falls on the parse and the walk alike. Flags given on the
// command line come after these and win.
int main(int argc, char** argv) {
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, interleave, aggregates};
    args.insert(args.end(), argv + 1, argv + argc);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
