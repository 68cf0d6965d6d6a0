// Load on the reference service: 64 clients on loopback, each with one
// kept-alive connection, sending requests back to back for a bounded time
// (CRAGWAY_BENCH_SECONDS, default 10). Reports requests per second and the
// 50th/99th percentile latency, plain HTTP as the embedded service runs.
// SQLite always; PostgreSQL when CRAGWAY_BENCH_POSTGRES holds the address of
// an empty database.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts a Service in this process and loads it over HTTP from client threads that share one end
// time. Each client sends its next request only after the previous answer, so rate and latency
// depend on each other: 64 clients at a mean of 8 ms reach at most 8,000 requests a second. The
// benchmarks differ in the database and in kind, which selects both the request body and the
// endpoint path. RunLoad joins the clients before it merges their latencies and stops the service.
constexpr int kClients = 64;

double Seconds() {
  // Text that is no number reads as 0 and gives 10 s, as does a missing value. Above 60 the result
  // is also 10, not 60.
  const char* s = std::getenv("CRAGWAY_BENCH_SECONDS");
  double v = s ? std::atof(s) : 10.0;
  return v > 0 && v <= 60 ? v : 10.0;
}

std::string Guid(uint64_t a, uint64_t b) {
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-8%03llx-%012llx",
                static_cast<unsigned long long>(a & 0xffffffff), static_cast<unsigned long long>((a >> 32) & 0xffff),
                static_cast<unsigned long long>((a >> 48) & 0xfff), static_cast<unsigned long long>(b & 0xfff),
                static_cast<unsigned long long>((b >> 12) & 0xffffffffffffULL));
  return text;
}

std::string Body(const std::string& kind, int client, uint64_t n, const std::string& profile) {
  nlohmann::json device{{"player", profile}, {"playerUuid", profile}, {"version", "0.1.0"},
                        {"platform", "Linux"}, {"deviceModel", "bench"}, {"osVersion", "Linux"}};
  if (kind == "event") {
    // The second argument alone keeps event ids distinct within a run: the client number sits
    // above bit 40 and the request number n below it, so client 2 never repeats an id of client 1.
    nlohmann::json e{{"uuid", Guid(n * 131 + client + 1, (static_cast<uint64_t>(client) << 40) | n)},
                     {"event", "ad.show"}, {"value", 0}, {"placement", "freeGift"}};
    e.update(device);
    return e.dump();
  }
  nlohmann::json scores = nlohmann::json::object();
  for (int i = 1; i <= 8; ++i) {
    char level[16];
    std::snprintf(level, sizeof level, "forest%02d", i);
    scores[level] = {{"progress", 1.0}, {"completed", true}, {"distance", 300 + i}, {"time", 40.5}};
  }
  // Any kind other than "event" ends up here. n is not used, so a client sends the same start
  // body, with the same eight scores, in each request.
  nlohmann::json s{{"tzOffset", 3600}, {"language", "en"}, {"preferredLanguage", "en-GB"}, {"device", "bench"},
                   {"state",
                    {{"jams", 70}, {"coins", 2500},
                     {"vehicles", {{"rover", {1, 2, 3, 4}}, {"sprinter", {2, 2, 2, 2}}}},
                     {"scores", scores}}}};
  s.update(device);
  return s.dump();
}

void RunLoad(benchmark::State& state, const std::string& database, const std::string& kind) {
  cragway::server::ServiceOptions o;
  o.database = database;
  o.operatorConfig = std::string(CRAGWAY_SERVICE_OPERATOR_FILE);
  o.log = [](const std::string&) {};
  cragway::server::Service service(o);
  std::string error;
  if (!service.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double seconds = Seconds();
  for (auto _ : state) {
    std::vector<std::vector<float>> latencies(kClients);
    std::atomic<uint64_t> failures{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", service.Port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(10, 0);
        const std::string profile = Guid(0x1000 + c, 0x2000 + c), device = Guid(0x3000 + c, 0x4000 + c);
        httplib::Headers headers{{"CW-Profile-UUID", profile}, {"CW-Device-UUID", device},
                                 {"CW-Version", "0.1.0"}, {"CW-Platform", "Linux"}};
        // Room is set aside up front so that growing the vector does not copy samples in the
        // middle of the load; beyond 100,000 it still grows.
        latencies[c].reserve(100000);
        for (uint64_t n = 0; Clock::now() < end; ++n) {
          // Building the body stays outside the latency but still takes client time, so it lowers
          // requests_per_s a little.
          std::string body = Body(kind, c, n, profile);
          auto t0 = Clock::now();
          auto r = client.Post(("/api/simple/" + kind).c_str(), headers, body, "application/json");
          auto t1 = Clock::now();
          // r is empty when no answer came at all, so it is tested before its status. A failed
          // request is only counted: it enters neither the percentiles nor requests_per_s, and the
          // client goes straight on to the next.
          if (!r || r->status != 200) {
            if (std::getenv("CRAGWAY_BENCH_VERBOSE"))
              std::fprintf(stderr, "failed: request %llu: %s\n", static_cast<unsigned long long>(n),
                           r ? (std::to_string(r->status) + " " + r->body).c_str()
                             : httplib::to_string(r.error()).c_str());
            ++failures;
            continue;
          }
          latencies[c].push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
        }
      });
    }
    for (auto& t : clients) t.join();
    std::vector<float> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // The index is rounded down: with 1,000 samples p99 takes index 989. No samples give 0 and
    // avoid the wrap-around of size() - 1.
    auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<size_t>(p * (all.size() - 1))]; };
    state.SetIterationTime(seconds);
    state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["failures"] = static_cast<double>(failures.load());
  }
  service.Stop();
  // substr(7) cuts off "sqlite:", and then the whole directory holding the file is deleted, along
  // with anything else in it. A SQLite address passed to RunLoad therefore needs a directory of
  // its own, as TempSqlite provides.
  if (database.rfind("sqlite:", 0) == 0) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(database.substr(7)).parent_path(), ec);
  }
}

std::string TempSqlite(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("cragway-bench-" + std::to_string(::getpid()));
  // Needed on each call, since RunLoad removes the directory after a SQLite run; an existing one
  // is no error.
  std::filesystem::create_directories(dir);
  return "sqlite:" + (dir / name).string();
}

void BM_ServiceEventSqlite(benchmark::State& s) { RunLoad(s, TempSqlite("event.sqlite"), "event"); }
void BM_ServiceStartSqlite(benchmark::State& s) { RunLoad(s, TempSqlite("start.sqlite"), "start"); }
void BM_ServiceEventPostgres(benchmark::State& s) {
  const char* url = std::getenv("CRAGWAY_BENCH_POSTGRES");
  if (!url) return s.SkipWithError("set CRAGWAY_BENCH_POSTGRES to a database address");
  RunLoad(s, url, "event");
}
void BM_ServiceStartPostgres(benchmark::State& s) {
  const char* url = std::getenv("CRAGWAY_BENCH_POSTGRES");
  if (!url) return s.SkipWithError("set CRAGWAY_BENCH_POSTGRES to a database address");
  RunLoad(s, url, "start");
}

}  // namespace

// A single iteration already fills the whole set time, so the count is fixed at one and the time
// reported is the one RunLoad sets.
BENCHMARK(BM_ServiceEventSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ServiceStartSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ServiceEventPostgres)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ServiceStartPostgres)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
