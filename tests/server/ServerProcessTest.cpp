// The cragway-server executable: command line, TLS, reload on SIGHUP, one
// log line per request without identifiers, clean stop on SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "tests/server/ServerTestSupport.h"

// Runs the server executable as a child process and judges it from outside: by exit status, by the
// text it writes to its log, and by its HTTP answers. A spawn sends both output streams to one log
// file, and the tests poll that file to learn the chosen port and to see that a signal has been
// handled. Signals are asynchronous, so a test waits for the matching log line before it checks
// the new behaviour.
extern char** environ;

namespace cragway::server::test {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Process {
  pid_t pid = -1;
  std::string log;

  Process(const std::vector<std::string>& args, const std::string& logPath) : log(logPath) {
    // posix_spawn wants mutable, null-terminated arguments. The pointers refer into exe and copy,
    // so both strings must outlive the spawn call.
    std::vector<char*> argv;
    std::string exe = CRAGWAY_SERVER_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // This open creates and empties the log. It has to come first, because the one for stdout
    // passes no O_CREAT and would fail on a missing file.
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_APPEND, 0600);
    // A failed spawn leaves pid at -1, which tells the destructor that there is nothing to kill.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends a child that is still running when a failed ASSERT leaves the test early, then reaps it.
  // The check on pid matters because kill with -1 would signal every process the user may signal.
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Exit status, or -1 when it did not end within `seconds`.
  int Wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // WNOHANG returns 0 while the child runs, so the loop polls every 20 ms. Once reaped, the id
      // is forgotten, since the system may give it to another process.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Death by signal is reported the way a shell does it: SIGKILL (9) gives 137, which cannot
        // pass for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // Waits for a line of the log matching `pattern`; gives its first group.
  std::string WaitFor(const std::string& pattern, double seconds) {
    std::regex re(pattern);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::smatch m;
      // The whole log is read again on each pass, so a line written before the call matches too.
      // Use a pattern that earlier steps cannot have produced.
      std::string text = ReadFile(log);
      // Without a group the whole match is returned, so a non-empty result means the line was
      // found; a timeout gives an empty string.
      if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
};

TEST(ServerProcessTest, HelpAndRefusedPlainHttpOnAPublicAddress) {
  std::string dir = MakeTempDir("process");
  Process help({"--help"}, dir + "/help.log");
  EXPECT_EQ(help.Wait(10), 0);
  EXPECT_NE(ReadFile(dir + "/help.log").find("--operator-config"), std::string::npos);
  // Plain HTTP on an address other than loopback must end the process with 1, while the unusable
  // port 99999 (the highest is 65535) below must give 2.
  Process plain({"--listen", "0.0.0.0", "--port", "0", "--database", "sqlite:" + dir + "/db.sqlite"},
                dir + "/plain.log");
  EXPECT_EQ(plain.Wait(10), 1);
  EXPECT_NE(ReadFile(dir + "/plain.log").find("loopback"), std::string::npos);
  Process bad({"--port", "99999"}, dir + "/bad.log");
  EXPECT_EQ(bad.Wait(10), 2);
  std::filesystem::remove_all(dir);
}

TEST(ServerProcessTest, ServesTlsReloadsOnHangupAndStopsOnTerm) {
  std::string dir = MakeTempDir("process");
  TestCa ca = TestCa::Create(dir);
  const std::string operatorFile = dir + "/operator.json";
  // The test overwrites this file later, so it works on a copy and leaves the shared fixture
  // alone.
  std::filesystem::copy_file(Fixture("operator.json"), operatorFile);
  // Port 0 lets the system pick a free port; the number is then read from the log line.
  Process server({"--port", "0", "--tls-cert", ca.serverCert, "--tls-key", ca.serverKey, "--database",
                  "sqlite:" + dir + "/service.sqlite", "--operator-config", operatorFile},
                 dir + "/server.log");
  std::string port = server.WaitFor(R"(listening on https://127\.0\.0\.1:(\d+))", 20);
  ASSERT_FALSE(port.empty()) << ReadFile(dir + "/server.log");

  httplib::SSLClient client("127.0.0.1", std::stoi(port));
  client.set_ca_cert_path(ca.caCert.c_str());
  // With verification on, a request succeeds only if the server presents a certificate that chains
  // to the test CA and names 127.0.0.1.
  client.enable_server_certificate_verification(true);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  Identity who = NewIdentity();
  httplib::Headers headers{{"CW-Profile-UUID", who.profile}, {"CW-Device-UUID", who.device},
                           {"CW-Version", "0.1.0"}, {"CW-Platform", "Linux"}};
  // Gives -1 when the request fails, so a broken connection shows up as a wrong value and not as a
  // crash in the parser.
  auto freeGift = [&] {
    auto r = client.Post("/api/simple/refresh", headers, "{}", "application/json");
    if (!r || r->status != 200) return -1;
    return json::parse(r->body)["configuration"]["freeGift"].get<int>();
  };
  EXPECT_EQ(freeGift(), 5);

  // The temporary stream closes at the end of the statement, so the full text is on disk before
  // SIGHUP is sent.
  std::ofstream(operatorFile) << R"({"configuration": {"freeGift": 9}})";
  kill(server.pid, SIGHUP);
  EXPECT_FALSE(server.WaitFor("operator file reloaded", 10).empty());
  EXPECT_EQ(freeGift(), 9);

  std::ofstream(operatorFile) << R"({"configuration": {"noSuchKey": 1}})";
  kill(server.pid, SIGHUP);
  EXPECT_FALSE(server.WaitFor("operator file kept as it was", 10).empty());
  EXPECT_EQ(freeGift(), 9) << "a faulty file leaves the previous one in force";

  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.Wait(15), 0);
  // Read after the process has ended, when no more lines can be added.
  const std::string log = ReadFile(dir + "/server.log");
  EXPECT_NE(log.find("POST /api/simple/refresh 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("GET /health 200 "), std::string::npos) << log;
  EXPECT_EQ(log.find(who.profile), std::string::npos) << "no identifiers in the log";
  EXPECT_EQ(log.find(who.device), std::string::npos) << "no identifiers in the log";
  EXPECT_NE(log.find("stopped"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Operator commands run as separate processes on the database of a live service. The service is
// then told by SIGUSR1 to rebuild its ranks, and the remaining player must move from rank 2 to
// rank 1.
TEST(ServerProcessTest, OperatorExportsAndDeletesAPlayerAndTheServiceReloadsItsRanks) {
  std::string dir = MakeTempDir("process");
  const std::string database = "sqlite:" + dir + "/service.sqlite";
  Process server({"--port", "0", "--database", database}, dir + "/server.log");
  std::string port = server.WaitFor(R"(listening on http://127\.0\.0\.1:(\d+))", 20);
  ASSERT_FALSE(port.empty()) << ReadFile(dir + "/server.log");
  httplib::Client client("127.0.0.1", std::stoi(port));

  Identity leaver = NewIdentity(), stayer = NewIdentity();
  // Takes body by value, as it adds the player field. No answer gives status 0, and a body that is
  // not JSON gives a discarded value instead of an exception.
  auto post = [&](const Identity& who, const std::string& path, json body) {
    httplib::Headers headers{{"CW-Profile-UUID", who.profile}, {"CW-Device-UUID", who.device},
                             {"CW-Version", "0.1.0"}, {"CW-Platform", "Linux"}};
    body["player"] = who.profile;
    auto r = client.Post(("/api/simple/" + path).c_str(), headers, body.dump(), "application/json");
    return r ? std::make_pair(r->status, json::parse(r->body, nullptr, false)) : std::make_pair(0, json());
  };
  auto ride = [&](const Identity& who, int distance) {
    return post(who, "ride",
                json{{"uuid", NewGuidText()}, {"world", "forest"}, {"level", "forest01"}, {"vehicle", "rover"},
                     {"upgrades", {0, 0, 0, 0}}, {"reason", "crash"}, {"progress", 0.5}, {"completed", false},
                     {"distance", distance}, {"time", 10.0}, {"coins", 0}, {"timestamp", 1766700000},
                     {"leaderboardScope", "global"}});
  };
  ASSERT_EQ(ride(leaver, 200).first, 200);
  // 100 ranks behind the 200 ridden just before, hence 2.
  ASSERT_EQ(ride(stayer, 100).second["leaderboard"]["rank"]["rank"], 2);

  Process exporter({"--database", database, "--export-player", leaver.profile}, dir + "/export.log");
  ASSERT_EQ(exporter.Wait(20), 0) << ReadFile(dir + "/export.log");
  // Both output streams land in this file, so the parse also proves that the export prints nothing
  // besides the JSON object.
  json exported = json::parse(ReadFile(dir + "/export.log"), nullptr, false);
  ASSERT_TRUE(exported.is_object()) << ReadFile(dir + "/export.log");
  EXPECT_EQ(exported["profile"]["uuid"], leaver.profile);
  ASSERT_EQ(exported["rides"].size(), 1u);
  EXPECT_EQ(exported["rides"][0]["distance"], 200);

  Process deleter({"--database", database, "--delete-player", leaver.profile}, dir + "/delete.log");
  ASSERT_EQ(deleter.Wait(20), 0) << ReadFile(dir + "/delete.log");
  Process again({"--database", database, "--delete-player", leaver.profile}, dir + "/again.log");
  // The player is already gone, so a second delete gives 1; an id that is not a GUID gives 2
  // below.
  EXPECT_EQ(again.Wait(20), 1);
  Process malformed({"--database", database, "--export-player", "not-a-guid"}, dir + "/malformed.log");
  EXPECT_EQ(malformed.Wait(20), 2);

  // The running service drops the player from its ranks once told.
  kill(server.pid, SIGUSR1);
  EXPECT_FALSE(server.WaitFor("ranks reloaded", 10).empty()) << ReadFile(dir + "/server.log");
  auto board = post(stayer, "leaderboards/forest01/global", json::object());
  ASSERT_EQ(board.first, 200);
  EXPECT_EQ(board.second["rank"]["rank"], 1);
  EXPECT_EQ(board.second["rows"].size(), 1u);

  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.Wait(20), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cragway::server::test
