// Rides and leaderboards in the reference service.
//
// In the service (no network): the leaderboard answer with 1,000,000 stored
// best rides over 24 levels (filled once into a SQLite file, loaded into the
// rank index at start), a ride insert with its rank update, and the check of
// a 30,000-sample ghost.
//
// The load run: 200 simulated players on loopback for CRAGWAY_LOAD_SECONDS
// (default 60), each riding about every 3.2 s (uploading the ghost when asked)
// and loading two leaderboards per ride; SQLite always, PostgreSQL when
// CRAGWAY_BENCH_POSTGRES names an empty database.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

#include <httplib.h>

#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"
#include "server/Api.h"
#include "server/Database.h"
#include "server/Identity.h"
#include "server/RideCheck.h"
#include "server/Service.h"

namespace {

using namespace cragway;
using namespace cragway::server;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Times the ride code at two depths. The in-process benchmarks call an Api, or CheckGhost alone,
// straight from one thread; the load run starts a Service and reaches it over HTTP with one thread
// per simulated player. MillionRides fills the database that the leaderboard and insert benchmarks
// share, so rides inserted by one remain for the next. Profile and Device tie filling and calls
// together: a request for player n carries the ids stored for row n.
constexpr int64_t kPlayers = 41667;  // x 24 levels: 1,000,008 best rides

// Packs a and b into the text form of a version 4 UUID, with the version digit 4 and the variant
// digit 8 fixed. The top four bits of each argument are dropped. Guid(0x5000001, 0x6001) gives
// 05000001-0000-4000-8001-000000000006: the low 12 bits of b land in the fourth group, the rest in
// the last.
std::string Guid(uint64_t a, uint64_t b) {
  char text[40];
  std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-8%03llx-%012llx",
                static_cast<unsigned long long>(a & 0xffffffff), static_cast<unsigned long long>((a >> 32) & 0xffff),
                static_cast<unsigned long long>((a >> 48) & 0xfff), static_cast<unsigned long long>(b & 0xfff),
                static_cast<unsigned long long>((b >> 12) & 0xffffffffffffULL));
  return text;
}

// The bases keep the ids apart: n up to kPlayers adds at most 0xa2c3, so no profile reaches the
// device range at 0x7000000.
std::string Profile(int64_t n) { return Guid(0x5000000 + n, 0x6000 + n); }
std::string Device(int64_t n) { return Guid(0x7000000 + n, 0x8000 + n); }

json DeviceKeys(const std::string& profile) {
  return json{{"player", profile}, {"playerUuid", profile}, {"version", "0.1.0"}, {"platform", "Linux"},
              {"deviceModel", "bench"}, {"osVersion", "Linux"}};
}

// A track from the game's recorder: 10 u/s from the start for `seconds`.
std::vector<uint8_t> Track(double seconds, double speed = 10) {
  // Positions are in hundredths of a unit, one per 0.02 s, each worked out from the step number so
  // that rounding errors don't add up. Track(6) makes 300 steps and ends at x = 60, passed as
  // 6000.
  GhostFile file;
  file.Vehicle = "rover";
  GhostTrackRecorder recorder;
  auto at = [](double x) { return GhostPosition{static_cast<int64_t>(x * 100), 84, 0}; };
  recorder.Begin(file, at(0));
  int64_t frame = 0;
  const int steps = static_cast<int>(seconds / 0.02);
  for (int i = 1; i <= steps; ++i) recorder.Step(file, ++frame, at(speed * 0.02 * i));
  return file.bytes();
}

// One SQLite file with a million best rides, made once per run.
const std::string& MillionRides() {
  // The static initialiser fills the file on the first call only; later calls return the same
  // address. The process id keeps parallel runs apart.
  static const std::string url = [] {
    auto dir = std::filesystem::temp_directory_path() / ("cragway-ridebench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string u = "sqlite:" + (dir / "rides.sqlite").string();
    OpenStorage(u, 1);  // migrates
    auto db = Database::Open(u, 1);
    auto c = db->Acquire();
    Catalog catalog = Catalog::Load(CRAGWAY_SOURCE_ASSETS_DIR);
    std::mt19937_64 rng(24);
    // One transaction holds about two million inserts. Outside one, SQLite would commit each
    // statement by itself, which makes the filling many times slower.
    Transaction t(*c);
    int64_t ride = 0;
    for (int64_t p = 1; p <= kPlayers; ++p) {
      // The row stores a hash of the device id, while InProcess::Call sends the plain id from the
      // same Device(p). Countries rotate with p % 3, so DE, FR and JP get 13,889 players each.
      c->Execute("INSERT INTO profiles (id, uuid, device_hash, invite, nick, country, created_at, seen_at) "
                 "VALUES ($1, $2, $3, $4, $5, $6, 0, 0)",
                 {p, Profile(p), DeviceHash(Device(p)), "I" + std::to_string(p), "driver " + std::to_string(p),
                  std::string(p % 3 == 0 ? "DE" : p % 3 == 1 ? "FR" : "JP")});
      for (const auto& level : catalog.levels) {
        ++ride;
        const int64_t distance = static_cast<int64_t>(rng() % 240);
        const double time = static_cast<double>(rng() % 6000) / 100.0;
        c->Execute("INSERT INTO rides (id, uuid, profile_id, world, level, vehicle, upgrades, reason, progress, "
                   "completed, distance, time, coins, reported_at, created_at) VALUES ($1, $2, $3, 'forest', $4, "
                   "'rover', '0,0,0,0', 'crash', 0.5, 0, $5, $6, 0, 0, 0)",
                   {ride, Guid(0x9000000 + ride, ride), p, level, distance, time});
        c->Execute("INSERT INTO best_rides (profile_id, level, ride_id) VALUES ($1, $2, $3)", {p, level, ride});
      }
    }
    t.Commit();
    return u;
  }();
  return url;
}

// The order of the members matters: api is built from *storage, and members are destroyed in
// reverse order of declaration, so storage has to stay above api to outlive it.
struct InProcess {
  std::unique_ptr<Storage> storage;
  Catalog catalog;
  std::unique_ptr<Api> api;
  double loadSeconds = 0;
  explicit InProcess(const std::string& url) {
    storage = OpenStorage(url, 4);
    catalog = Catalog::Load(CRAGWAY_SOURCE_ASSETS_DIR);
    auto config = std::make_shared<const OperatorConfig>();
    RideOptions o;
    o.limits = RateLimits{{0, 0}, {0, 0}, {0, 0}, {0, 0}};  // measured without limits
    // Only the Api's construction is timed, with storage and catalog already open. The clock
    // handed to it stands still at 1766700000, the timestamp the insert benchmark sends, so
    // results do not depend on the day of the run.
    auto t0 = Clock::now();
    api = std::make_unique<Api>(
        *storage, catalog, [config] { return config; }, [] { return int64_t{1766700000}; },
        [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); }, o);
    loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    api->SetPublicUrl("https://service.invalid");
  }
  // Fills the ApiRequest directly, without a socket. The body is serialised here, so that cost is
  // part of each time measured around Call.
  ApiReply Call(const std::string& endpoint, int64_t player, const json& body, std::vector<std::string> args = {}) {
    ApiRequest r;
    r.endpoint = endpoint;
    r.args = std::move(args);
    r.headers = {Profile(player), Device(player), std::string("0.1.0"), std::string("Linux")};
    r.body = body.dump();
    r.address = "127.0.0.1";
    return api->Handle(r);
  }
};

// Sorts the caller's samples in place and picks by index, rounded down. For 20,000 samples p99
// takes index 19,799. No samples give 0; without that check size() - 1 would wrap around.
void Percentiles(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[static_cast<size_t>(p * (ms.size() - 1))]; };
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p99_ms"] = pct(0.99);
}

void BM_LeaderboardAnswer1MRides(benchmark::State& state) {
  InProcess s(MillionRides());
  state.counters["index_load_s"] = s.loadSeconds;
  state.counters["ranked_rides"] = static_cast<double>(s.api->ranks().Size());
  std::mt19937_64 rng(7);
  const std::vector<std::string> scopes = {"global", "country", "friends"};
  std::vector<double> ms;
  for (auto _ : state) {
    const int64_t player = static_cast<int64_t>(rng() % kPlayers) + 1;
    const std::string& level = s.catalog.levels[rng() % s.catalog.levels.size()];
    auto t0 = Clock::now();
    ApiReply r = s.Call("leaderboards", player, DeviceKeys(Profile(player)), {level, scopes[rng() % 3]});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (r.status != 200) state.SkipWithError(r.body.dump().c_str());
    benchmark::DoNotOptimize(r);
  }
  Percentiles(state, ms);
}

void BM_RideInsertWithRankUpdate(benchmark::State& state) {
  InProcess s(MillionRides());
  std::mt19937_64 rng(8);
  std::vector<double> ms;
  uint64_t n = 0;
  for (auto _ : state) {
    const int64_t player = static_cast<int64_t>(rng() % kPlayers) + 1;
    const std::string level = "forest0" + std::to_string(1 + rng() % 8);
    json body{{"uuid", Guid(0xA000000 + n, ++n)}, {"world", "forest"}, {"level", level}, {"vehicle", "rover"},
              {"upgrades", {0, 0, 0, 0}}, {"reason", "crash"}, {"progress", 0.5}, {"completed", false},
              {"distance", static_cast<int64_t>(rng() % 240)}, {"time", 30.5}, {"coins", 10},
              {"timestamp", 1766700000}, {"leaderboardScope", "global"}};
    body.update(DeviceKeys(Profile(player)));
    auto t0 = Clock::now();
    ApiReply r = s.Call("ride", player, body);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (r.status != 200) state.SkipWithError(r.body.dump().c_str());
  }
  Percentiles(state, ms);
}

void BM_GhostCheck30000Samples(benchmark::State& state) {
  // A full recording: 30,000 samples of 4 steps and 0.01 units each (a
  // 300-unit track on a level long enough for it).
  GhostFile file;
  file.Vehicle = "rover";
  file.OriginY = 84;
  for (int i = 0; i < 30000; ++i) file.Add(4, 1, 0, 0);
  const std::vector<uint8_t> ghost = file.bytes();
  state.counters["samples"] = static_cast<double>((ghost.size() - 22) / 4);
  // Ghost, ride and level have to agree, or CheckGhost returns a verdict and the benchmark is
  // skipped. 30,000 samples of 4 steps at 0.02 s last 2,400 s and cover 300 units; the reported
  // 450 is 1.5 per unit, the ratio the load run also uses (15 of distance for 10 units each
  // second).
  const LevelGeometry level{0, 0.84, 400, 600, 1500};
  const ReportedRide ride{450, 30000 * 4 * 0.02, false};
  for (auto _ : state) {
    auto verdict = CheckGhost(ghost, ride, level);
    if (verdict) state.SkipWithError(verdict->c_str());
    benchmark::DoNotOptimize(verdict);
  }
}

// ---- the load run ----

double LoadSeconds() {
  // atof gives 0 for text that is no number, so it falls back to 60 like a missing value. Anything
  // above 600 also becomes 60, not 600.
  const char* s = std::getenv("CRAGWAY_LOAD_SECONDS");
  double v = s ? std::atof(s) : 60.0;
  return v > 0 && v <= 600 ? v : 60.0;
}

void RunRideLoad(benchmark::State& state, const std::string& database) {
  ServiceOptions o;
  o.database = database;
  o.log = [](const std::string& line) {
    if (line.rfind("request failed", 0) == 0) std::fprintf(stderr, "%s\n", line.c_str());
  };
  // Every simulated player comes from 127.0.0.1: the per-address limits are
  // lifted, the per-profile ones stay as shipped.
  o.rides.limits.ridePerAddress = {0, 0};
  o.rides.limits.boardPerAddress = {0, 0};
  Service service(o);
  std::string error;
  if (!service.Start(&error)) return state.SkipWithError(error.c_str());
  constexpr int kSimulated = 200;
  const double seconds = LoadSeconds();
  // Tracks that agree with rides of 6 to 15 s at 10 u/s.
  std::vector<std::vector<uint8_t>> tracks;
  for (int t = 6; t <= 15; ++t) tracks.push_back(Track(t));
  for (auto _ : state) {
    // Each player thread writes only to its own inner vector and the outer ones keep their size,
    // so no lock is needed. They are read after the joins; the shared totals are atomic.
    std::vector<std::vector<double>> rideMs(kSimulated), boardMs(kSimulated);
    std::atomic<uint64_t> errors{0}, uploads{0};
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> players;
    for (int p = 0; p < kSimulated; ++p) {
      players.emplace_back([&, p] {
        std::mt19937_64 rng(p);
        httplib::Client client("127.0.0.1", service.Port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(10, 0);
        const std::string profile = Guid(0xB00000 + p, p), device = Guid(0xC00000 + p, p);
        httplib::Headers headers{{"CW-Profile-UUID", profile}, {"CW-Device-UUID", device},
                                 {"CW-Version", "0.1.0"}, {"CW-Platform", "Linux"}};
        // The latency is stored before the status is looked at, so failed requests and timeouts
        // count in the percentiles too. A failure returns a null json and unreadable text a
        // discarded one, without throwing; neither is an object, so the caller's is_object test
        // covers both.
        auto post = [&](const std::string& path, const std::string& body, const char* type, std::vector<double>* ms) {
          auto t0 = Clock::now();
          auto r = client.Post(path.c_str(), headers, body, type);
          if (ms) ms->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (!r || r->status != 200) {
            if (std::getenv("CRAGWAY_BENCH_VERBOSE"))
              std::fprintf(stderr, "%s: %s\n", path.c_str(),
                           r ? (std::to_string(r->status) + " " + r->body).c_str() : httplib::to_string(r.error()).c_str());
            ++errors;
            return json();
          }
          return json::parse(r->body, nullptr, false);
        };
        json start{{"language", "en"}};
        start.update(DeviceKeys(profile));
        post("/api/simple/start", start.dump(), "application/json", nullptr);
        // Players start spread over the first pacing interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 3200));
        for (uint64_t n = 0; Clock::now() < end; ++n) {
          // Pacing counts from the start of a round, so time spent waiting for answers shortens
          // the pause. 200 players at one ride per 3.2 s make at most about 62 rides and 125
          // leaderboard loads a second.
          const auto next = Clock::now() + std::chrono::milliseconds(3200);
          const size_t t = rng() % tracks.size();
          // t picks track and reported time together: t = 0 is the 6 s track, t = 9 the 15 s one.
          // Inside the loop this int hides the outer seconds, the length of the run.
          const int seconds = 6 + static_cast<int>(t);
          const std::string level = "forest0" + std::to_string(1 + rng() % 8);
          // p stays below 200 and fits the low 8 bits, with the round n above it, so no two rides
          // of a run share an id: player 3 in round 2 gets b = 0x203.
          const std::string ride = Guid(0xD00000 + p, (n << 8) | static_cast<uint64_t>(p));
          json body{{"uuid", ride}, {"world", "forest"}, {"level", level}, {"vehicle", "rover"},
                    {"upgrades", {1, 1, 1, 1}}, {"reason", "crash"}, {"progress", seconds * 15 / 240.0},
                    {"completed", false}, {"distance", seconds * 15}, {"time", static_cast<double>(seconds)},
                    {"coins", 20}, {"timestamp", 1766700000}, {"leaderboardScope", "global"}};
          body.update(DeviceKeys(profile));
          json answer = post("/api/simple/ride", body.dump(), "application/json", &rideMs[p]);
          if (answer.is_object() && answer.value("upload", false)) {
            const auto& g = tracks[t];
            post("/api/simple/ride/" + ride + "/ghost", std::string(g.begin(), g.end()), "application/binary",
                 nullptr);
            ++uploads;
          }
          for (const char* scope : {"country", "friends"})
            post("/api/simple/leaderboards/" + level + "/" + scope, DeviceKeys(profile).dump(), "application/json",
                 &boardMs[p]);
          // Stopping the sleep at end spares a last full interval of waiting. A round begun before
          // end is still finished.
          std::this_thread::sleep_until(std::min(next, end));
        }
      });
    }
    for (auto& t : players) t.join();
    std::vector<double> rides, boards;
    for (auto& v : rideMs) rides.insert(rides.end(), v.begin(), v.end());
    for (auto& v : boardMs) boards.insert(boards.end(), v.begin(), v.end());
    state.SetIterationTime(seconds);
    state.counters["rides_per_s"] = static_cast<double>(rides.size()) / seconds;
    state.counters["ghost_uploads"] = static_cast<double>(uploads.load());
    std::sort(rides.begin(), rides.end());
    state.counters["ride_p99_ms"] = rides.empty() ? 0 : rides[static_cast<size_t>(0.99 * (rides.size() - 1))];
    Percentiles(state, boards);  // leaderboard loads
    state.counters["leaderboards"] = static_cast<double>(boards.size());
    state.counters["errors"] = static_cast<double>(errors.load());
  }
  service.Stop();
}

void BM_RideLoad200PlayersSqlite(benchmark::State& s) {
  auto dir = std::filesystem::temp_directory_path() / ("cragway-rideload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RunRideLoad(s, "sqlite:" + (dir / "load.sqlite").string());
  // The service is gone once RunRideLoad has returned, so its files can go too. With ec a failed
  // removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
void BM_RideLoad200PlayersPostgres(benchmark::State& s) {
  const char* url = std::getenv("CRAGWAY_BENCH_POSTGRES");
  if (!url) return s.SkipWithError("set CRAGWAY_BENCH_POSTGRES to a database address");
  RunRideLoad(s, url);
}

}  // namespace

// Without a fixed count the library calls the function again with growing counts until the time is
// long enough, and each call would load the million-ride index anew.
BENCHMARK(BM_LeaderboardAnswer1MRides)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RideInsertWithRankUpdate)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GhostCheck30000Samples)->Unit(benchmark::kMicrosecond);
// One iteration already lasts the whole load time, so it must not be repeated; with manual time
// the library reports the value set in the loop.
BENCHMARK(BM_RideLoad200PlayersSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RideLoad200PlayersPostgres)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
