#pragma once

// Local notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Sending never waits:
// the call goes out and its answer is taken in Poll. Without a session bus
// or a notification server nothing is shown, and that is logged once.

#include <cstdint>
#include <string>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GObject GObject;

namespace cragway {

class DesktopNotifications {
 public:
  DesktopNotifications();
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Sends one notification; a later one replaces it on the screen. False
  // when there is no session bus (logged once).
  bool Notify(const std::string& summary, const std::string& body);
  // Takes the last notification off the screen (the player is back); does
  // nothing when none is showing.
  void CloseLast();
  // Takes the answers that have arrived; called once per frame.
  void Poll();

  // Notifications the server accepted (answered with an id).
  int delivered() const { return delivered_; }
  // Whether the server was found missing and that was logged.
  bool unavailable() const { return logged_; }

 private:
  void Unavailable(const std::string& why);
  static void OnReply(GObject* source, GAsyncResult* result, void* self);

  GDBusConnection* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GCancellable* cancel_ = nullptr;
  bool connectTried_ = false;
  bool logged_ = false;
  uint32_t lastId_ = 0;
  int delivered_ = 0;
  int pending_ = 0;
  bool closeOnAnswer_ = false;  // closed before its id came back
};

}  // namespace cragway
