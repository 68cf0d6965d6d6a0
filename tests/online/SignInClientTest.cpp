// The online client's sign-in rules over a scripted service, with a social
// SDK whose logins the test decides; and the pieces of the browser
// sign-in: the loopback redirect and the kept login.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/GameManager.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "online/LoopbackRedirect.h"
#include "online/OpenIdSignIn.h"
#include "online/SignInCredentials.h"
#include "online/SocialSdk.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/SkipOrFail.h"

namespace cragway::test {
namespace {

// Drives the online client through logins that a fake SDK grants, withholds or delays, against
// scripted service answers, and then checks the parts a browser sign-in is built from. The SDK
// factory is installed before a client exists, and the fixture keeps a raw pointer to the fake, so
// a test can flip its login or fire its stored callback between frames. A login in the SDK and an
// account listed by the service are separate states, and the client tests watch the gap between
// them. The later tests use a raw socket for the redirect and temporary directories for the kept
// login, with and without a private keyring.
class FakeSdk final : public ISocialSdk {
 public:
  void Init(std::function<void()> complete) override {
    initialized = true;
    // Completes inside the call, so a client that waits for the SDK's start goes on without a
    // frame passing.
    if (complete) complete();
  }
  bool IsInitialized() const override { return initialized; }
  bool IsLoggedIn() const override { return loggedIn; }
  std::string UserId() const override { return loggedIn ? user : ""; }
  std::string AccessToken() const override { return loggedIn ? token : ""; }
  void ActivateApp() override { ++activations; }
  void FetchDeferredAppLinkData(std::function<void(const std::string&)> answer) override { answer(deferred); }
  void LogInWithReadPermissions(const std::vector<std::string>& p, std::function<void()> answer) override {
    permissions = p;
    // Held instead of called: the login stays open until the test runs pending(), and loggedIn at
    // that moment decides whether it succeeded or was cancelled.
    pending = std::move(answer);
  }
  void LogOut() override { loggedIn = false; }

  bool initialized = false, loggedIn = false;
  std::string user = "subject-1", token = "header.payload.signature", deferred;
  int activations = 0;
  std::vector<std::string> permissions;
  std::function<void()> pending;
};

class SignInClient : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The client's side gets the ownership; sdk_ is a plain view of the object, null until the
    // factory has run. The lambda captures the fixture, so TearDown has to take it out again.
    ServerManager::UseSocialSdk([this](ServerManager&) {
      auto sdk = std::make_unique<FakeSdk>();
      sdk_ = sdk.get();
      return sdk;
    });
    // The answer names the same provider and id as FakeSdk's default user, which is what lets
    // IsLoggedIn() turn true after a request to /auth.
    service().Script("/auth", json{{"accounts", {{{"provider", "facebook"}, {"id", "subject-1"}}}}});
  }
  void TearDown() override {
    ServerManager::UseSocialSdk({});
    OnlineTest::TearDown();
  }
  // Game time passes in steps of 0.1 s.
  static void Seconds(double s) {
    // The 0.5 rounds to the nearest frame count, since the cast cuts off: 1.2 gives 12.5 and so 12
    // frames, 0.6 gives 6, even if the product falls slightly under the whole number.
    for (int i = 0; i < static_cast<int>(s * 10 + 0.5); ++i) engine::Runtime::Get().Frame(0.1);
  }
  static void Settle() {
    // Both counts must be zero: a request may have left the wire while its completion has not yet
    // been delivered to the game.
    Until([] { return engine::WebRequests::inFlight() == 0 && engine::WebRequests::pendingCompletions() == 0; });
  }
  FakeSdk* sdk_ = nullptr;
};

TEST_F(SignInClient, ALoginRestoredInTheFirstThreeSecondsIsSentWithoutTheUser) {
  engine::LogCapture log;
  ServerManager* s = MakeClient();
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  EXPECT_EQ(sdk_->activations, 1);
  // 12 frames before the SDK has a login and 6 after it make 1.8 s of game time here, inside the
  // three seconds in which the client looks for one by itself.
  Seconds(1.2);
  sdk_->loggedIn = true;  // the SDK restored it by itself
  EXPECT_FALSE(ServerManager::IsLoggedIn()) << "not before the service lists the account";
  Seconds(0.6);
  Settle();
  ASSERT_EQ(service().count("/auth"), 1u);
  EXPECT_EQ(service().lastBody("/auth"),
            json::parse(R"({"auth": {"provider": "facebook", "token": "header.payload.signature"}})"));
  EXPECT_TRUE(ServerManager::IsLoggedIn());
  EXPECT_TRUE(ServerManager::CheckAccount("facebook", "subject-1"));
  // Provider and identifier must both match the listed account: here the identifier differs, in
  // the next check the provider.
  EXPECT_FALSE(ServerManager::CheckAccount("facebook", "subject-2"));
  EXPECT_FALSE(ServerManager::CheckAccount("google", "subject-1"));
  bool named = false;
  for (const auto& e : log.entries()) {
    named = named || e.text == "Facebook ID: subject-1";
    // The last segment of the fake token is a word that occurs in no expected log text, so finding
    // it means that part of the token was written out.
    EXPECT_EQ(e.text.find("signature"), std::string::npos) << "a token in the log: " << e.text;
  }
  EXPECT_TRUE(named);
  (void)s;
}

TEST_F(SignInClient, ALoginRestoredLaterWaitsForFacebookLogIn) {
  MakeClient();
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  // 35 frames of 0.1 s take the client past its three-second window before the login appears; the
  // 2 s that follow must then send nothing.
  Seconds(3.5);
  sdk_->loggedIn = true;
  Seconds(2);
  Settle();
  EXPECT_EQ(service().count("/auth"), 0u);

  std::optional<bool> result;
  ServerManager::FacebookLogIn([&](bool ok) { result = ok; });
  EXPECT_EQ(sdk_->permissions, (std::vector<std::string>{"public_profile", "email", "user_friends"}));
  ASSERT_TRUE(sdk_->pending);
  EXPECT_FALSE(result) << "answered only when the SDK is done";
  sdk_->pending();
  // The callback reports the SDK's outcome alone. The request to /auth is still to be settled
  // here, and IsLoggedIn() is checked after that.
  EXPECT_EQ(result, true) << "without waiting for the service";
  Settle();
  EXPECT_EQ(service().count("/auth"), 1u);
  EXPECT_TRUE(ServerManager::IsLoggedIn());
}

TEST_F(SignInClient, ACancelledLogInAnswersFalseAndSendsNothing) {
  MakeClient();
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  std::optional<bool> result;
  ServerManager::FacebookLogIn([&](bool ok) { result = ok; });
  // The SDK finishes with loggedIn still false, which is how a cancelled login looks to the
  // client.
  sdk_->pending();
  EXPECT_EQ(result, false);
  Settle();
  EXPECT_EQ(service().count("/auth"), 0u);
  EXPECT_FALSE(ServerManager::IsLoggedIn());
}

TEST_F(SignInClient, ADeferredAppLinkGoesToTheService) {
  // Replaces the fixture's factory, because the link must be in place before the client asks for
  // it during its start. sdk_ stays null in this test.
  ServerManager::UseSocialSdk([](ServerManager&) {
    auto sdk = std::make_unique<FakeSdk>();
    sdk->deferred = "cragway://i/ABCD2345";
    return sdk;
  });
  MakeClient();
  Until([this] { return service().count("/deferred_app_link") == 1; });
  json body = service().lastBody("/deferred_app_link");
  EXPECT_EQ(body["appLink"], "cragway://i/ABCD2345");
  EXPECT_EQ(body["player"], GameManager::playerUuid().ToString());
  EXPECT_TRUE(body.contains("deviceModel"));
}

TEST_F(SignInClient, WithoutAClientNothingIsLoggedInAndTheLogInAnswersFalse) {
  EXPECT_FALSE(ServerManager::IsLoggedIn());
  EXPECT_FALSE(ServerManager::CheckAccount("facebook", "subject-1"));
  std::optional<bool> result;
  // No frame runs between this call and the check, so the callback has to be answered within the
  // call itself.
  ServerManager::FacebookLogIn([&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
}

// ---- the loopback redirect ----

std::string Fetch(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string out;
  // A refused connection leaves the result empty, which the redirect test reads as a closed port.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE
    // could end the whole test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    // Reads until recv returns 0 or an error, so the answer is complete once the server closes the
    // connection; no length header is looked at.
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

TEST(LoopbackRedirect, TakesOnlyItsPathWithItsStateOnce) {
  LoopbackRedirect r("/callback", "s3cret");
  ASSERT_TRUE(r.open());
  EXPECT_EQ(r.redirectUri(), "http://127.0.0.1:" + std::to_string(r.port()) + "/callback");
  struct Case {
    const char* request;
    const char* status;
  } refused[] = {
      {"GET /other?code=x&state=s3cret HTTP/1.1\r\n\r\n", "404"},
      {"GET /callback?code=x&state=guess HTTP/1.1\r\n\r\n", "400"},
      {"GET /callback?code=x HTTP/1.1\r\n\r\n", "400"},
      {"POST /callback?code=x&state=s3cret HTTP/1.1\r\n\r\n", "400"},
  };
  for (const auto& c : refused) {
    // "HTTP/1.1 " is 9 characters long, so the three from index 9 are the status code.
    EXPECT_EQ(Fetch(r.port(), c.request).substr(9, 3), c.status) << c.request;
    // A refused request must not use up the redirect: no result is set, and the next request still
    // finds the port open.
    EXPECT_FALSE(r.result()) << c.request;
  }
  std::string ok = Fetch(r.port(), "GET /callback?code=a%2Bb+c&state=s3cret HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(ok.substr(9, 3), "200");
  ASSERT_TRUE(r.result());
  // Query decoding has two steps that differ: %2B becomes a plus sign, a bare plus becomes a
  // space.
  EXPECT_EQ((*r.result())["code"], "a+b c");
  // Done: the port takes nothing more.
  for (int i = 0; i < 50 && !Fetch(r.port(), "GET /callback?code=y&state=s3cret HTTP/1.1\r\n\r\n").empty(); ++i)
    usleep(10000);
  // The loop above offers a second code with the right state until the port stops answering; the
  // first result must survive that.
  EXPECT_EQ((*r.result())["code"], "a+b c");
}

// ---- the kept login ----

TEST(CredentialStore, WithoutAKeyringTheLoginIsAFileOnlyThisUserReads) {
  // Without a bus address the store finds no keyring and falls back to the file.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string dir = server::test::MakeTempDir("credentials");
  SignInCredentials c{"http://127.0.0.1:1", "cragway", "subject-9", "Nick", "a.b.c", 4102444800};
  {
    CredentialStore store(dir);
    store.Save(c);
    // The checks below read the place and the file at once, so the save has to be finished first;
    // Flush is the wait for it.
    store.Flush();
    EXPECT_EQ(store.lastPlace(), "file");
    struct stat st{};
    ASSERT_EQ(stat(store.filePath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
  }
  // A second store, made after the first is gone, so the values can come only from the disk.
  CredentialStore again(dir);
  again.BeginLoad();
  again.Flush();
  ASSERT_TRUE(again.ready());
  ASSERT_TRUE(again.loaded());
  EXPECT_EQ(again.loaded()->userId, "subject-9");
  EXPECT_EQ(again.loaded()->idToken, "a.b.c");
  // The number is above 2147483647, so it also shows that the expiry survives beyond a signed
  // 32-bit range.
  EXPECT_EQ(again.loaded()->expiresAt, 4102444800);

  // A damaged file is no login; a log-out removes the file.
  std::ofstream(again.filePath()) << "{\"issuer\": 3";
  again.BeginLoad();
  again.Flush();
  // ready() says the load is over, loaded() whether it found a login; a damaged file gives the
  // first without the second.
  EXPECT_TRUE(again.ready());
  EXPECT_FALSE(again.loaded());
  again.Save(std::nullopt);
  again.Flush();
  EXPECT_NE(access(again.filePath().c_str(), F_OK), 0);
  std::filesystem::remove_all(dir);
}

TEST(OpenIdSignIn, PermissionsBecomeScopesAndTokensAreReadAsClaims) {
  // public_profile turns into profile, email stays, user_friends adds no scope, and openid is
  // there even for an empty list.
  EXPECT_EQ(OpenIdSignIn::ScopeFor({"public_profile", "email", "user_friends"}), "openid profile email");
  EXPECT_EQ(OpenIdSignIn::ScopeFor({}), "openid");
  auto claims = OpenIdSignIn::Claims("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhYmMiLCJleHAiOjV9.c2ln");
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "abc");
  EXPECT_FALSE(OpenIdSignIn::Claims("not a token"));
  // Has the three segments of a token, but '!' is outside the base64url alphabet, so the middle
  // one cannot be decoded.
  EXPECT_FALSE(OpenIdSignIn::Claims("a.!!!.c"));
}

}  // namespace
}  // namespace cragway::test

namespace cragway::test {
namespace {

// A private session bus with a Secret Service (gnome-keyring) on it, for
// as long as the test runs; skipped where neither is installed.
class PrivateKeyring {
 public:
  explicit PrivateKeyring(const std::string& dir) {
    // An early return leaves ready_ false, which the test turns into a skip or a failure.
    if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/gnome-keyring-daemon", X_OK) != 0) return;
    FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!p) return;
    char line[512];
    // The daemon prints the address first and the process id second, each on its own line, so the
    // two reads must keep this order.
    if (fgets(line, sizeof line, p)) address_ = line;
    if (fgets(line, sizeof line, p)) pid_ = atoi(line);
    pclose(p);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    if (address_.empty()) return;
    // HOME and XDG_DATA_HOME point into the test's directory, which keeps the keyring files away
    // from the user's own.
    const std::string command = "env DBUS_SESSION_BUS_ADDRESS='" + address_ + "' XDG_DATA_HOME='" + dir +
                                "' HOME='" + dir + "' gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
    FILE* k = popen(command.c_str(), "w");
    if (!k) return;
    // --unlock reads the password from standard input, and pclose then closes the pipe to mark its
    // end and waits for the exit status.
    fputs("test-password", k);
    ready_ = pclose(k) == 0;
  }
  ~PrivateKeyring() {
    if (pid_ > 0) kill(pid_, SIGTERM);  // the keyring daemon leaves with its bus
  }
  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  // Stays negative until a bus runs. The destructor's test for a positive value matters, as kill()
  // with 0 or -1 signals whole groups of processes.
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(CredentialStore, WithAKeyringTheLoginIsKeptThereAndNoFileStays) {
  const std::string dir = server::test::MakeTempDir("keyring");
  PrivateKeyring keyring(dir);
  if (!keyring.ready()) SKIP_OR_FAIL() << "no private session bus with gnome-keyring (apt-get install dbus gnome-keyring)";
  // Must come before the stores are made and used, as the variable is how they reach the private
  // bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1);
  SignInCredentials c{"http://127.0.0.1:1", "cragway", "subject-k", "", "k.e.y", 4102444800};
  CredentialStore store(dir);
  std::ofstream(store.filePath()) << c.ToText();  // an older copy from a run without a keyring
  store.Save(c);
  store.Flush();
  EXPECT_EQ(store.lastPlace(), "keyring");
  EXPECT_NE(access(store.filePath().c_str(), F_OK), 0) << "no copy stays in a file";
  CredentialStore again(dir);
  again.BeginLoad();
  again.Flush();
  ASSERT_TRUE(again.loaded());
  EXPECT_EQ(again.loaded()->userId, "subject-k");
  EXPECT_EQ(again.lastPlace(), "keyring");
  // Saving no login clears the keyring entry, so the reload below must come back empty.
  again.Save(std::nullopt);
  again.Flush();
  again.BeginLoad();
  again.Flush();
  EXPECT_FALSE(again.loaded());
  // The private bus ends with this test, and its address must not stay behind in the process for
  // later ones.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cragway::test
