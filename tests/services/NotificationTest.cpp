// Desktop notifications against a private session bus started by the test
// (its own dbus-daemon, with no service activation): no bus at all, a bus
// without a notification server, and a notification server of the test's
// own that records what it is sent. Also the free-gift notification of the
// notification service and its stored prompt flag.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/DesktopNotifications.h"
#include "services/NotificationManager.h"
#include "tests/support/SkipOrFail.h"
#include "tests/support/TestEnvironment.h"

namespace cragway {
namespace {

namespace fs = std::filesystem;

// A dbus-daemon of the test's own, stopped at the end.
class PrivateBus {
 public:
  // Returns false with the reason in why if the bus cannot be started. The destructor clears up
  // after a partial start too, since it looks at what was actually created.
  bool Start(std::string& why) {
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "cragway-bus-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    // The socket is created inside the private directory, and the open policy lets the test's
    // server claim its bus name. The stream is a temporary, so the file is complete and closed
    // before the fork below.
    std::ofstream(dir_ + "/bus.conf") << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig><type>session</type><listen>unix:dir="
                                      << dir_
                                      << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                         "<allow own=\"*\"/></policy></busconfig>\n";
    int out[2];
    if (pipe(out) != 0) return why = "pipe failed", false;
    pid_ = fork();
    // In the child the pipe takes the place of standard output, where --print-address=1 makes the
    // daemon write its address. The two original descriptors are closed because the duplicate is
    // enough.
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string config = "--config-file=" + dir_ + "/bus.conf";
      execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--print-address=1",
             static_cast<char*>(nullptr));
      // Reached only if execlp fails. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end. Otherwise the read below would not see the end of the
    // pipe when the child exits without printing, and the test would hang.
    close(out[1]);
    std::string line;
    // Reading blocks until the daemon has printed its address line, so no delay has to be guessed.
    // One byte at a time is enough for a single short line.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // The pipe closed before anything was written, as happens when the program is not installed.
    if (line.empty()) return why = "dbus-daemon did not start (is the dbus-daemon package installed?)", false;
    address_ = line;
    return true;
  }
  ~PrivateBus() {
    // pid_ is -1 before the fork and after a failed one, and kill with -1 would signal every
    // process the user may signal. Hence the test for a positive id.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting collects the child's exit status, and it lets the daemon finish before its
      // directory is removed.
      waitpid(pid_, nullptr, 0);
    }
    // The overload with an error code does not throw on a file system error, which matters inside
    // a destructor.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string dir_, address_;
};

// Serves org.freedesktop.Notifications on the bus from a thread of its own.
class FakeNotificationServer {
 public:
  struct Received {
    std::string app, summary, body;
    uint32_t replaces = 0;
  };

  // The connection is set up on the calling thread and the loop then runs on thread_. When the
  // constructor returns, ok() already tells whether connecting and requesting the name went
  // through.
  explicit FakeNotificationServer(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered. Pushing context_ here sends them to the loop on thread_, so the server can
    // answer while the test's thread is busy or asleep.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // A connection made from an address does not become a bus client by itself. The message bus
    // flag makes it greet the bus and receive a unique name, without which it could not own a
    // name.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_) {
      // GDBus checks incoming arguments against this description before it runs Call, so the types
      // here must agree with the format strings used there.
      static const char* xml =
          "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
          "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
          "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
          "</method><method name='CloseNotification'><arg type='u' direction='in'/></method>"
          "</interface></node>";
      node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::Call, nullptr, nullptr, {}};
      // The instance is passed as user data, which is how the static Call finds its way back to
      // it.
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node_->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      // The name is requested after the object is registered, so a client that finds the name also
      // finds an object that answers.
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, &error);
      if (owned) g_variant_unref(owned);
      ok_ = owned != nullptr;
    }
    if (error) g_error_free(error);
    // The context is released here because the new thread makes it its own default and runs it.
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~FakeNotificationServer() {
    // The loop is stopped and the thread joined before anything is released, so Call cannot run on
    // a closed connection or a freed member. bus_ and node_ are null if the connection failed.
    g_main_loop_quit(loop_);
    thread_.join();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (node_) g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool ok() const { return ok_; }
  // Returns a copy made under the lock, so the test can look through it while the server's thread
  // goes on adding entries.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<uint32_t> closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<FakeNotificationServer*>(self);
    if (std::string(method) == "CloseNotification") {
      guint32 id = 0;
      // The id is noted before the reply is sent, so a caller that has its reply can rely on the
      // entry being there.
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(me->mutex_);
        me->closed_.push_back(id);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    // The & strings point into parameters without being copied and last only as long as it does;
    // storing them in Received makes the copies. The null pointers skip the action list and the
    // hints.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr,
                  &timeout);
    uint32_t id;
    {
      std::lock_guard lock(me->mutex_);
      me->received_.push_back({app, summary, body, replaces});
      // The size is taken after the entry was added, so the first notification gets 40 + 1 = 41
      // and the second 42. Such ids cannot be mistaken for a count or for the 0 of a notification
      // that replaces nothing.
      id = static_cast<uint32_t>(40 + me->received_.size());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread thread_;
  // Guards received_ and closed_, which Call fills on thread_ and the test reads on its own
  // thread.
  std::mutex mutex_;
  std::vector<Received> received_;
  std::vector<uint32_t> closed_;
  bool ok_ = false;
};

// Sets the session bus address for one test.
class SessionAddress {
 public:
  explicit SessionAddress(const std::string& address) {
    // The old address is copied before setenv, which may invalidate the pointer from getenv. An
    // empty optional means it was not set.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionAddress() {
    if (old_) setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> old_;
};

// Polls until the condition holds or five seconds have passed. Replies take effect through Poll,
// so sleeping alone would not be enough. One more Poll and a fresh look at the condition at the
// end let an answer that came with the deadline still count.
template <class Pred>
bool WaitFor(DesktopNotifications& n, Pred done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until) {
    n.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  n.Poll();
  return done();
}

size_t UnavailableLines(const engine::LogCapture& log) {
  size_t n = 0;
  // Each matching line adds one. The tests need the number and not just the presence, because the
  // message may appear only once.
  for (const auto& e : log.entries()) n += e.text.find("Desktop notifications are not available") != std::string::npos;
  return n;
}

TEST(DesktopNotificationsTest, WithoutASessionBusNothingIsShownAndThatIsLoggedOnce) {
  SessionAddress none("unix:path=/nonexistent/cragway-test-bus");
  engine::LogCapture log;
  DesktopNotifications n;
  // There is no socket at this path, so the connection fails and both calls return false at once.
  EXPECT_FALSE(n.Notify("Your free gift is ready", "Come back"));
  EXPECT_FALSE(n.Notify("Your free gift is ready", "Come back"));
  n.Poll();
  EXPECT_EQ(UnavailableLines(log), 1u);
  EXPECT_TRUE(n.unavailable());
}

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!bus.Start(why)) SKIP_OR_FAIL() << why;
    // Set only once the bus runs, so the notifications created in the test body connect to it and
    // not to the desktop's own bus.
    address = std::make_unique<SessionAddress>(bus.address());
  }
  PrivateBus bus;
  // Declared after bus and therefore destroyed first: the old address is back before the daemon
  // stops.
  std::unique_ptr<SessionAddress> address;
};

TEST_F(BusTest, ABusWithoutANotificationServerIsLoggedOnce) {
  engine::LogCapture log;
  DesktopNotifications n;
  // With a bus present, true only means that the call was sent. That nobody serves the name is
  // learned later, from the reply taken in by Poll.
  EXPECT_TRUE(n.Notify("one", "first"));
  EXPECT_TRUE(WaitFor(n, [&] { return n.unavailable(); }));
  EXPECT_TRUE(n.Notify("two", "second"));
  // Gives the second call's failure time to arrive, so that a repeated log line would be there to
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  n.Poll();
  EXPECT_EQ(UnavailableLines(log), 1u);
  EXPECT_EQ(n.delivered(), 0);
}

TEST_F(BusTest, TheServerReceivesTheTextsAndEachNotificationReplacesTheLast) {
  FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.ok());
  engine::LogCapture log;
  DesktopNotifications n;
  ASSERT_TRUE(n.Notify("Your free gift is ready", "Come back to Cragway and collect it."));
  // The second notification can name the first as replaced only once its id has come back, so the
  // test waits for that delivery.
  ASSERT_TRUE(WaitFor(n, [&] { return n.delivered() == 1; }));
  ASSERT_TRUE(n.Notify("Again", "later"));
  ASSERT_TRUE(WaitFor(n, [&] { return n.delivered() == 2; }));
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].app, "Cragway");
  EXPECT_EQ(got[0].summary, "Your free gift is ready");
  EXPECT_EQ(got[0].body, "Come back to Cragway and collect it.");
  EXPECT_EQ(got[0].replaces, 0u);
  EXPECT_EQ(got[1].replaces, 41u);  // the id the server gave the first
  EXPECT_EQ(UnavailableLines(log), 0u);
}

TEST_F(BusTest, ANotificationClosedBeforeItsIdCameBackIsClosedWhenItComes) {
  FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.ok());
  DesktopNotifications n;
  ASSERT_TRUE(n.Notify("Your free gift is ready", "Come back"));
  // No Poll has run since Notify, so the id is not known yet and the wish to close has to be
  // remembered until it arrives.
  n.CloseLast();  // the player came back at once
  ASSERT_TRUE(WaitFor(n, [&] { return n.delivered() == 1; }));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Only the server's thread has to act now, so the loop sleeps without polling.
  while (server.closed().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.closed(), std::vector<uint32_t>{41});
  n.CloseLast();  // nothing showing: nothing sent
  // Waits long enough for a wrongly sent second close to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server.closed().size(), 1u);
}

// The free gift's wait follows the configuration's interval.
class Interval final : public IRemoteConfigurationSource {
 public:
  // The value is read at each call, so a test can change seconds in the middle of a run and the
  // game sees it at its next look.
  RemoteConfiguration remoteConfiguration() const override {
    RemoteConfiguration c;
    c.freeGiftInterval = seconds;
    return c;
  }
  // 14400 seconds are four hours, far more than the few seconds of frames a test runs. The gift
  // stays unready until a test sets the interval to 0.
  int32_t seconds = 14400;
};

class FreeGiftNotificationTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::string why;
    if (!bus.Start(why)) SKIP_OR_FAIL() << why;
    address = std::make_unique<SessionAddress>(bus.address());
    interval = std::make_shared<Interval>();
    // Set before the gift is taken, so the wait follows this interval from the start.
    GameServices::SetRemoteConfiguration(interval);
    GameManager::ConsumeFreeGift(0);  // a gift was just taken: the next one waits
  }
  void TearDown() override {
    // The test leaves the game unfocused for part of its run. The focus is put back here so that
    // an early failure does not pass that state on to the next test.
    engine::Application::NotifyFocus(true);
    WorldTest::TearDown();
  }
  PrivateBus bus;
  std::unique_ptr<SessionAddress> address;
  std::shared_ptr<Interval> interval;
};

TEST_F(FreeGiftNotificationTest, TellsAnUnfocusedPlayerOnceWhenTheGiftBecomesReady) {
  FakeNotificationServer server(bus.address());
  ASSERT_TRUE(server.ok());
  NotificationManager::Prompt();
  Frames(90);  // more than a second: the first look
  // Ready while the game has the focus: the menu shows it, no notification.
  interval->seconds = 0;
  Frames(90);
  interval->seconds = 14400;
  // Taking the gift again under the long interval makes it unready, so that its next change to
  // ready happens while the player is away.
  GameManager::ConsumeFreeGift(0);
  Frames(90);
  // Ready while the player is elsewhere: one notification, not one a second.
  engine::Application::NotifyFocus(false);
  // The service first sees the gift as not ready without the focus. The change of the interval
  // after this is then a real step from waiting to ready.
  Frames(90);
  interval->seconds = 0;
  // Frames run faster than the bus answers here: wait for the answer in
  // real time, running frames meanwhile.
  DesktopNotifications& sent = NotificationManager::Instance().notifications();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sent.delivered() == 0 && std::chrono::steady_clock::now() < until) {
    Frames(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // 200 frames cover several of the once-a-second looks, so a notification repeated at each look
  // would raise the count above one.
  Frames(200);
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].summary, "Your free gift is ready");
  EXPECT_EQ(got[0].body, "Come back to Cragway and collect it.");
  // Back in the game: the notification is taken off the screen.
  EXPECT_TRUE(server.closed().empty());
  engine::Application::NotifyFocus(true);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server.closed().empty() && std::chrono::steady_clock::now() < until) {
    Frames(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // 41 is the id the server gave to its first notification, so it is the gift's message that was
  // closed.
  EXPECT_EQ(server.closed(), std::vector<uint32_t>{41});
}

TEST(NotificationManagerTest, NeverSubscribedAndThePromptIsRemembered) {
  engine::Runtime::Reset();
  // Another test in the same process may have prompted already, and the flag outlives the reset of
  // the world.
  engine::PlayerPrefs::DeleteKey(NotificationManager::HasPromptedKey);
  EXPECT_FALSE(NotificationManager::HasPrompted());
  NotificationManager::Prompt();
  EXPECT_TRUE(NotificationManager::HasPrompted());
  EXPECT_EQ(NotificationManager::IDs(), std::nullopt);
  // Remembered in the stored settings, across a restart.
  engine::PlayerPrefs::Reload();
  engine::Runtime::Reset();
  EXPECT_TRUE(NotificationManager::HasPrompted());
  // The reset has dropped the service, so the flag can only have come from the store, where it is
  // kept as the number 1.
  EXPECT_EQ(engine::PlayerPrefs::GetInt(NotificationManager::HasPromptedKey), 1);
}

}  // namespace
}  // namespace cragway
