// The browser sign-in end to end: the game (in-process) against the
// reference service on loopback, and Debian's headless Chromium driven
// through chromedriver opening the sign-in address the game produced and
// signing in on the service's own pages. Without a browser the tests skip
// (fail under CI=true).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebRequest.h"
#include "online/OpenIdSignIn.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "online/SignInCredentials.h"
#include "online/SignInSettings.h"
#include "server/Database.h"
#include "server/Jwt.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInTestSupport.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

// Runs the complete browser sign-in: the game's frames are stepped in the test process, the
// service listens on loopback, and a real Chromium is steered over the WebDriver protocol. The
// game hands its sign-in address to a hook that records it; the browser helper then visits that
// address and is sent back to the game's loopback port with a code. No frames run while the
// browser is driven, so a test can age, spend or swap the code before the game trades it. Each
// test begins with an empty directory, and a device is a subdirectory of it, which lets later runs
// and a second device be played in one process.
extern char** environ;

namespace cragway::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// chromedriver on a free loopback port with one headless Chromium session.
class WebDriver {
 public:
  // Returns null with the reason in *why when a step fails. The object exists before the process
  // is spawned, so leaving early runs the destructor, which stops a chromedriver that was already
  // started.
  static std::unique_ptr<WebDriver> Start(const std::string& dir, std::string* why) {
    for (const char* exe : {"/usr/bin/chromedriver", "/usr/bin/chromium"}) {
      if (access(exe, X_OK) != 0) {
        *why = std::string(exe) + " is not installed (apt-get install chromium chromium-driver)";
        return nullptr;
      }
    }
    auto d = std::unique_ptr<WebDriver>(new WebDriver());
    d->port_ = FreePort();
    std::string portArg = "--port=" + std::to_string(d->port_);
    std::string log = "--log-path=" + dir + "/chromedriver.log";
    // posix_spawn wants writable, null-terminated arrays; the pointers lead into portArg and log,
    // which therefore have to live until the call.
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/chromedriver"), portArg.data(), log.data(), nullptr};
    // Headless needs no display; without one Chromium starts no session bus
    // of its own (D-Bus autolaunch), which would outlive the test.
    std::vector<std::string> env;
    // The compared lengths, 8 and 25, include the '=', so the match is on the whole variable name
    // and not on a longer one that begins alike.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) env.push_back(*e);
    std::vector<char*> envp;
    // Pointers are taken after env is complete, because a growing vector would move its strings
    // and leave earlier pointers dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&d->pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
      *why = "chromedriver did not start";
      return nullptr;
    }
    d->client_ = std::make_unique<httplib::Client>("127.0.0.1", d->port_);
    // A session start or a page load is answered when it is done, so a read may rightly take long,
    // while connecting to loopback may not.
    d->client_->set_read_timeout(60, 0);
    d->client_->set_connection_timeout(5, 0);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
      // With WNOHANG this returns the process id only if chromedriver has already exited. It is
      // then reaped, and -1 keeps the destructor from signalling a number that the system may have
      // given to another process.
      if (waitpid(d->pid_, nullptr, WNOHANG) == d->pid_) {
        d->pid_ = -1;
        break;
      }
      auto r = d->client_->Get("/status");
      up = r && r->status == 200;
      // 200 tries with 50 ms between them allow about 10 s for the start, plus the time of the
      // requests themselves.
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!up) {
      *why = "chromedriver did not answer";
      return nullptr;
    }
    // The profile directory lies inside the test's own, so cookies and sign-ins do not carry over
    // between tests and disappear with the directory.
    json caps{{"capabilities",
               {{"alwaysMatch",
                 {{"browserName", "chrome"},
                  {"goog:chromeOptions",
                   {{"binary", "/usr/bin/chromium"},
                    {"args", {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                              "--no-first-run", "--window-size=800,600", "--user-data-dir=" + dir + "/chromium"}}}}}}}}};
    json answer = d->Call("POST", "/session", caps);
    if (!answer["value"].is_object() || !answer["value"]["sessionId"].is_string()) {
      *why = "Chromium did not start: " + answer.dump();
      return nullptr;
    }
    // The path prefix of the commands that follow. It is set last, so a failed start leaves it
    // empty and the destructor sends no DELETE.
    d->session_ = "/session/" + answer["value"]["sessionId"].get<std::string>();
    return d;
  }
  ~WebDriver() {
    // Ending the session closes Chromium and needs a running chromedriver, so it comes before the
    // signal; waitpid then reaps the process.
    if (!session_.empty()) Call("DELETE", session_, json());
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Go(const std::string& url) { return !Failed(Call("POST", session_ + "/url", json{{"url", url}})); }
  std::string Url() { return Value(Call("GET", session_ + "/url", json())); }
  std::string Source() { return Value(Call("GET", session_ + "/source", json())); }
  // A selector without a match is an error answer in WebDriver, which Element() turns into an
  // empty id.
  bool Has(const std::string& css) { return !Element(css).empty(); }
  bool Type(const std::string& css, const std::string& text) {
    std::string e = Element(css);
    return !e.empty() && !Failed(Call("POST", session_ + "/element/" + e + "/value", json{{"text", text}}));
  }
  bool Click(const std::string& css) {
    std::string e = Element(css);
    // The protocol wants a JSON object as the body of a POST even without parameters; a default
    // json() would be sent as "null".
    return !e.empty() && !Failed(Call("POST", session_ + "/element/" + e + "/click", json::object()));
  }
  // The page as a PNG file.
  bool Screenshot(const std::string& path) {
    // Screenshots arrive in standard base64, while the decoder at hand reads the URL alphabet. A
    // failed call gives an empty string, which the length check below rejects.
    auto bytes = server::FromBase64Url(ToUrlAlphabet(Value(Call("GET", session_ + "/screenshot", json()))));
    if (!bytes || bytes->size() < 8) return false;
    std::ofstream(path, std::ios::binary) << *bytes;
    // The file is written first and then judged by the eight signature bytes that open a PNG.
    return bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
  }

 private:
  WebDriver() = default;
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address asks the system for a free port, and getsockname reads which
    // one it gave. The socket is closed so that chromedriver can bind the number; a failure
    // returns 0.
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(fd);
    return port;
  }
  static std::string ToUrlAlphabet(std::string s) {
    std::string out;
    // Swaps the two characters that differ and drops padding and line breaks: "ab+/cQ==" becomes
    // "ab-_cQ".
    for (char c : s) {
      if (c == '+') out.push_back('-');
      else if (c == '/') out.push_back('_');
      else if (c != '=' && c != '\n') out.push_back(c);
    }
    return out;
  }
  json Call(const std::string& method, const std::string& path, const json& body) {
    httplib::Result r = method == "GET"      ? client_->Get(path)
                        : method == "DELETE" ? client_->Delete(path)
                                             : client_->Post(path, body.dump(), "application/json");
    // Has the shape of a WebDriver error, so Failed() treats a lost connection like a refused
    // command.
    if (!r) return json{{"value", {{"error", "no answer"}}}};
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object and
    // so counts as failed.
    return json::parse(r->body, nullptr, false);
  }
  static bool Failed(const json& j) { return !j.is_object() || (j["value"].is_object() && j["value"].contains("error")); }
  // Errors carry an object under "value", so they come out as an empty string here, just like a
  // missing text.
  static std::string Value(const json& j) {
    return j.is_object() && j["value"].is_string() ? j["value"].get<std::string>() : std::string();
  }
  std::string Element(const std::string& css) {
    json r = Call("POST", session_ + "/element", json{{"using", "css selector"}, {"value", css}});
    if (Failed(r) || !r["value"].is_object()) return {};
    // The answer holds the element's id under a key fixed by the protocol; taking the first string
    // value avoids spelling out that key.
    for (auto& [k, v] : r["value"].items())
      if (v.is_string()) return v.get<std::string>();
    return {};
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
};

class SignInE2E : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // No keyring in the test machine's environment: the 0600 file serves.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    dir_ = server::test::MakeTempDir("signin-e2e");
    // Remembered before UseDevice() changes the path, so that TearDown can put it back.
    previousData_ = engine::Application::persistentDataPath();
    UseDevice("A");
    std::string why;
    // Started before the service, so a machine without a browser skips early. TearDown still runs
    // after a skip and must cope with the members that were not set.
    driver_ = WebDriver::Start(dir_, &why);
    if (!driver_) SKIP_OR_FAIL() << why;
    service_ = std::make_unique<server::test::RunningService>("", true, 32, [this](server::ServiceOptions& o) {
      o.signIn.keyFile = dir_ + "/signin-key.pem";
      // A second registered client, so that the failure test can obtain codes and tokens which are
      // genuine but meant for another application.
      o.signIn.clients.push_back({"other-app", "Other", {"http://127.0.0.1/callback"}});
      // The service's clock is real time plus offset_, so a test can let a code expire by adding
      // seconds instead of waiting.
      o.signIn.clock = [this] { return static_cast<int64_t>(std::time(nullptr)) + offset_.load(); };
    });
    origin_ = "http://127.0.0.1:" + std::to_string(service_->port());
    // The game learns the address here, which is possible only once the service has its port.
    ServiceSettings::Use(ServiceSettings::Address(origin_ + "/api/simple"));
    SignInSettings s;
    s.waitSeconds = 60;
    SignInSettings::Use(s);
    // Stands in for opening a browser: the address is kept for Browse(), and true tells the game
    // that the opening worked.
    SignInSettings::SetBrowserOpener([this](const std::string& url) {
      opened_ = url;
      return true;
    });
  }
  void TearDown() override {
    // The game goes first, while the opener, the settings and the service it may be using are
    // still there.
    engine::Runtime::Reset();
    SignInSettings::SetBrowserOpener({});
    SignInSettings::UseStored();
    ServiceSettings::Use(ServiceSettings::Offline());
    driver_.reset();
    service_.reset();
    // The path and the preferences are switched back before the directory is deleted, so nothing
    // still points into it.
    engine::Application::setPersistentDataPath(previousData_);
    engine::PlayerPrefs::Reload();
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, so a leftover file cannot
    // break the teardown.
    fs::remove_all(dir_, ec);
    WorldTest::TearDown();
  }

  // A device of its own: its data directory (profile, settings, kept sign-in).
  void UseDevice(const std::string& name) {
    // Drops the running game before the path changes, so the old device's objects do not go on
    // with the new device's data.
    engine::Runtime::Reset();
    engine::Application::setPersistentDataPath(dir_ + "/device-" + name);
    engine::PlayerPrefs::Reload();
    engine::Runtime::Reset();
  }

  static bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
      // A frame runs before the first check, so a condition that needs one is never tested too
      // early. Each frame is 1/60 s of game time but may take little more than 2 ms, so game time
      // can run up to about eight times faster than the limit, which counts real seconds.
      engine::Runtime::Get().Frame(1.0 / 60.0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static void Settle() {
    RunUntil([] { return engine::WebRequests::inFlight() == 0 && engine::WebRequests::pendingCompletions() == 0; }, 10);
  }

  ServerManager* Started() {
    ServerManager* s = engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    GameManager::ready();
    engine::Runtime::Get().Frame(1.0 / 60.0);
    // The start is sent after the manager exists and one frame has passed; the wait below then
    // covers the service's answer.
    ServerManager::SendStart();
    EXPECT_TRUE(RunUntil([] { return ServerManager::Initialized(); })) << "the start never finished";
    Settle();
    return s;
  }

  // Starts FacebookLogIn and waits until the game opened the browser.
  std::optional<bool>* BeginLogIn() {
    // Leftovers of an earlier attempt must go first: the wait below ends on a non-empty address
    // and Finish() on a present result, so old values would end both at once.
    opened_.clear();
    result_.reset();
    ServerManager::FacebookLogIn([this](bool ok) { result_ = ok; });
    EXPECT_TRUE(RunUntil([this] { return !opened_.empty(); })) << "the game never opened the browser";
    return &result_;
  }
  // The browser on the game's address: signs in (or creates the account)
  // and makes the consent decision when it gets that far.
  void Browse(const std::string& nickname, const std::string& password, const char* action, const char* decision,
              const std::string& screenshot = "") {
    // A failed ASSERT leaves only this function, and the caller goes on. No frames run in here, so
    // a code that reaches the loopback port stays untraded until Finish() steps the game again.
    ASSERT_TRUE(driver_->Go(opened_));
    ASSERT_TRUE(driver_->Has("#nickname")) << driver_->Source();
    if (!screenshot.empty()) {
      EXPECT_TRUE(driver_->Screenshot(screenshot));
    }
    ASSERT_TRUE(driver_->Type("#nickname", nickname));
    ASSERT_TRUE(driver_->Type("#password", password));
    ASSERT_TRUE(driver_->Click(std::string("#") + action));
    // A click may return before its page has come: wait for the next one.
    ASSERT_TRUE(Eventually([&] { return driver_->Has("#allow") || driver_->Has("#error"); })) << driver_->Source();
    // After a wrong password the page shows #error and no #allow, so there is no decision to make
    // and the browser stays on the service's page.
    if (decision && driver_->Has("#allow")) {
      ASSERT_TRUE(driver_->Click(std::string("#") + decision));
      const std::string back = Param(opened_, "redirect_uri");
      // The port is the game's choice, so the page is recognised by the redirect address taken
      // from the request: the browser's URL must begin with it, followed by the query.
      ASSERT_TRUE(Eventually([&] { return driver_->Url().rfind(back, 0) == 0 && driver_->Has("#result"); }))
          << driver_->Url();
    }
  }
  // Polls `done` (no frames) for up to 20 s.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool Finish() {
    // A log-in without an answer fails here, so the false returned below cannot pass for a proper
    // refusal in tests that expect one.
    EXPECT_TRUE(RunUntil([this] { return result_.has_value(); }, 60)) << "the log-in never answered";
    Settle();
    return result_.value_or(false);
  }
  bool SignIn(const std::string& nickname, const std::string& password, const char* action = "signin") {
    BeginLogIn();
    Browse(nickname, password, action, "allow");
    return Finish();
  }
  // What the service links to this game's profile.
  json StoredAccounts() {
    // A profile the service does not know gives an empty array, the same as one without linked
    // accounts.
    auto e = service_->service().ExportPlayer(GameManager::playerUuid().ToString());
    return e ? json::parse((*e)["accounts"].dump()) : json::array();
  }
  static std::string Param(const std::string& url, const std::string& key) {
    return server::test::SignInBrowser::Param(url, key).value_or("");
  }

  std::string dir_, previousData_, origin_, opened_;
  std::optional<bool> result_;
  // Atomic because the service reads it through its clock while the test changes it.
  std::atomic<int64_t> offset_{0};
  std::unique_ptr<WebDriver> driver_;
  std::unique_ptr<server::test::RunningService> service_;
};

TEST_F(SignInE2E, TheBrowserSignInEndsWithTheAccountListedAndIsKeptForTheNextRun) {
  engine::LogCapture log(true);
  ServerManager* s = Started();
  EXPECT_FALSE(s->loggedIn());
  EXPECT_FALSE(ServerManager::IsLoggedIn());

  BeginLogIn();
  // The address the game produced: the service's page, code flow with PKCE,
  // back to a loopback port of the game.
  EXPECT_EQ(opened_.rfind(origin_ + "/oidc/authorize?", 0), 0u) << opened_;
  EXPECT_EQ(Param(opened_, "response_type"), "code");
  EXPECT_EQ(Param(opened_, "client_id"), "cragway");
  EXPECT_EQ(Param(opened_, "scope"), "openid profile email");
  EXPECT_EQ(Param(opened_, "code_challenge_method"), "S256");
  EXPECT_EQ(Param(opened_, "redirect_uri").rfind("http://127.0.0.1:", 0), 0u);
  // The S256 challenge is a SHA-256 hash, 32 bytes or 256 bits; at 6 bits per base64url character
  // without padding that makes 43.
  EXPECT_EQ(Param(opened_, "code_challenge").size(), 43u);
  const std::string shot = dir_ + "/signin-page.png";
  Browse("Rider_E2E", "correct horse", "create", "allow", shot);
  // The browser is already done here while the game is not: it still has to trade the code, which
  // happens in the frames of Finish().
  EXPECT_NE(driver_->Source().find("Cragway finishes signing you in"), std::string::npos) << driver_->Source();
  ASSERT_TRUE(Finish());
  std::printf("sign-in page screenshot: %s (%lld bytes)\n", shot.c_str(),
              static_cast<long long>(fs::file_size(shot)));

  const std::string user = s->socialSdk()->UserId();
  ASSERT_FALSE(user.empty());
  EXPECT_TRUE(ServerManager::IsLoggedIn());
  EXPECT_TRUE(ServerManager::CheckAccount("facebook", user));
  EXPECT_EQ(StoredAccounts(), json::array({{{"provider", "facebook"}, {"id", user}}}));
  // Logged: the user's identifier, never a token.
  const std::string token = s->socialSdk()->AccessToken();
  bool namedUser = false;
  for (const auto& e : log.entries()) {
    // Looks for the signature, the part after the last dot, and on the next line for header and
    // payload, the part before the second dot. For "h.p.s" the two texts are "s" and "h.p", so a
    // token logged in part is found too.
    EXPECT_EQ(e.text.find(token.substr(token.rfind('.') + 1)), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find(token.substr(0, token.find('.', token.find('.') + 1))), std::string::npos) << e.text;
    namedUser = namedUser || e.text == "Facebook ID: " + user;
  }
  EXPECT_TRUE(namedUser);

  // Kept in a file only this user may read (no keyring here).
  auto* sdk = static_cast<OpenIdSignIn*>(s->socialSdk());
  sdk->store().Flush();
  EXPECT_EQ(sdk->store().lastPlace(), "file");
  struct stat st{};
  ASSERT_EQ(stat(sdk->store().filePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // The next run picks the login up by itself within its first seconds and
  // sends it with the start.
  engine::Runtime::Reset();
  ServerManager* next = engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
  GameManager::ready();
  engine::Runtime::Get().Frame(1.0 / 60.0);
  // loggedIn() is true before SendStart, so it speaks for the SDK's login alone; IsLoggedIn()
  // below also needs the service to list the account.
  ASSERT_TRUE(RunUntil([next] { return next->loggedIn(); }, 5));
  ServerManager::SendStart();
  EXPECT_TRUE(RunUntil([] { return ServerManager::IsLoggedIn(); }, 10));

  // Once the kept token has expired, the next run renews it with the kept
  // refresh token, without the browser.
  auto* kept = static_cast<OpenIdSignIn*>(next->socialSdk());
  // The store may still be writing, so the file is read only after the flush.
  kept->store().Flush();
  std::ifstream in(kept->store().filePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto stored = SignInCredentials::FromText(text);
  ASSERT_TRUE(stored);
  ASSERT_FALSE(stored->refreshToken.empty());
  // One second after the epoch is past for any real clock, so the kept token counts as expired
  // while the refresh token stays as it was.
  stored->expiresAt = 1;
  std::ofstream(kept->store().filePath(), std::ios::trunc) << stored->ToText();
  engine::Runtime::Reset();
  // Emptied so that the check below proves that this run opened no browser.
  opened_.clear();
  ServerManager* renewed = engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
  GameManager::ready();
  engine::Runtime::Get().Frame(1.0 / 60.0);
  ASSERT_TRUE(RunUntil([renewed] { return renewed->loggedIn(); }, 5));
  // AccessToken() hands out the ID token, so a value different from the stored one shows that a
  // new token was fetched.
  EXPECT_NE(renewed->socialSdk()->AccessToken(), stored->idToken);
  EXPECT_TRUE(opened_.empty()) << "no browser";
  ServerManager::SendStart();
  EXPECT_TRUE(RunUntil([] { return ServerManager::IsLoggedIn(); }, 10));
}

TEST_F(SignInE2E, FailedSignInsEndFalseWithNothingLinked) {
  Started();
  // The account exists, made outside the game.
  server::test::SignInBrowser direct(service_->port());
  ASSERT_TRUE(direct.IdToken("Rider_Fail", "correct horse", "create"));
  // A code for another application, delivered to the game's loopback port.
  server::test::AuthorizeParams other;
  // The code belongs to the other client and to a PKCE challenge of its own, so the game can match
  // neither when it tries to trade it.
  other.clientId = "other-app";
  other.challenge = server::test::Pkce::Make("o").challenge;
  const std::string foreignCode = Param(direct.Authorize(other, "Rider_Fail", "correct horse").location, "code");
  ASSERT_FALSE(foreignCode.empty());

  struct Case {
    const char* what;
    std::function<void()> browse;  // after the game opened the browser
  } cases[] = {
      {"wrong password",
       [&] {
         Browse("Rider_Fail", "not the password", "signin", "allow");
         EXPECT_NE(driver_->Source().find("Wrong nickname or password."), std::string::npos);
       }},
      {"cancelled consent", [&] { Browse("Rider_Fail", "correct horse", "signin", "deny"); }},
      {"expired code",
       [&] {
         Browse("Rider_Fail", "correct horse", "signin", "allow");
         // Set after the browser has delivered the code and before frames run again, so the code
         // is good when issued and expired when traded.
         offset_ = 120;  // the game trades the code only after it ran out
       }},
      {"replayed code",
       [&] {
         Browse("Rider_Fail", "correct horse", "signin", "allow");
         // Someone traded the code first.
         auto db = server::Database::Open(service_->database(), 1);
         // Marks the stored codes as used, which leaves the game with a code that looks right but
         // can no longer be traded.
         db->Acquire()->Execute("UPDATE signin_grants SET used = 1 WHERE kind = 'code'");
       }},
      {"code of another application",
       [&] {
         const std::string redirect = Param(opened_, "redirect_uri");
         // Carries the state of the game's own request, so the loopback port accepts the redirect
         // and the refusal has to come from the trade of the code.
         ASSERT_TRUE(driver_->Go(redirect + "?code=" + foreignCode + "&state=" + Param(opened_, "state")));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expired case leaves the service's clock 120 s ahead, which would spoil the cases after
    // it.
    offset_ = 0;
    SignInSettings s = SignInSettings::Current();
    // A wrong password sends nothing back to the game, so that case ends by running out of time; 3
    // s keeps it short. The others get an answer and keep the full minute.
    s.waitSeconds = std::string(c.what) == "wrong password" ? 3 : 60;
    SignInSettings::Use(s);
    BeginLogIn();
    c.browse();
    EXPECT_FALSE(Finish());
    EXPECT_FALSE(ServerManager::instance()->loggedIn());
    EXPECT_FALSE(ServerManager::IsLoggedIn());
    EXPECT_EQ(StoredAccounts(), json::array());
  }
  offset_ = 0;

  // A token for another application, handed to the service: refused, nothing linked.
  auto foreignToken = direct.IdToken("Rider_Fail", "correct horse", "signin", "other-app");
  ASSERT_TRUE(foreignToken);
  // Goes past the SDK and its checks, so this tests the service's own refusal of a token made for
  // another client.
  ServerManager::Auth(ServerManager::Map{{"provider", "facebook"}, {"token", *foreignToken}});
  Settle();
  EXPECT_TRUE(ServerManager::instance()->_accounts.empty());
  EXPECT_EQ(StoredAccounts(), json::array());
}

TEST_F(SignInE2E, ProgressFollowsTheAccountToASecondDevice) {
  // Device A: progress, then the sign-in.
  GameManager::setCoins(4321);
  GameManager::setJams(33);
  TextMap<PlayerData::Score> scores;
  scores.insert_or_assign("forest01", PlayerData::Score(1.0f, true, 412, 38.5f));
  GameManager::setBestScores(scores);
  // Saved before the client starts, so the progress is in the profile that the sign-in later links
  // to the account.
  GameManager::Save();
  Started();
  const Guid profileA = GameManager::playerUuid();
  ASSERT_TRUE(SignIn("Rider_Both", "correct horse", "create"));
  ASSERT_TRUE(ServerManager::IsLoggedIn());

  // Device B: a profile of its own with little progress.
  UseDevice("B");
  GameManager::setCoins(10);
  GameManager::Save();
  Started();
  const Guid deviceB = GameManager::deviceUuid();
  // The two devices must begin with different profiles, or the equality after the sign-in would
  // prove nothing.
  ASSERT_NE(GameManager::playerUuid(), profileA);
  ASSERT_TRUE(SignIn("Rider_Both", "correct horse"));
  // A's state replaced B's, and B is A's profile now.
  EXPECT_EQ(GameManager::playerUuid(), profileA);
  // The sign-in swaps the player's identity but not the device's: B keeps its own id while it
  // plays A's profile.
  EXPECT_EQ(GameManager::deviceUuid(), deviceB);
  EXPECT_EQ(GameManager::coins(), 4321);
  EXPECT_EQ(GameManager::jams(), 33);
  ASSERT_TRUE(GameManager::GetBestScore("forest01"));
  EXPECT_EQ(GameManager::GetBestScore("forest01")->Distance, 412);
  EXPECT_TRUE(ServerManager::IsLoggedIn());

  // B's requests are accepted from now on.
  const int64_t events = service_->storage().CountEvents();
  ServerManager::LogEvent("opened", 1);
  ServerManager::Refresh();
  Settle();
  EXPECT_EQ(service_->storage().CountEvents(), events + 1);
  auto exported = service_->service().ExportPlayer(profileA.ToString());
  ASSERT_TRUE(exported);
  // A's profile lists one linked device after B joined it, so the link is stored on the service
  // and not just in the game.
  EXPECT_EQ((*exported)["linkedDevices"].size(), 1u);
}

}  // namespace
}  // namespace cragway::test
