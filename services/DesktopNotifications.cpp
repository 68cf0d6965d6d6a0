#include "services/DesktopNotifications.h"

#include <gio/gio.h>

#include "engine/core/Log.h"

namespace cragway {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;
}  // namespace

DesktopNotifications::DesktopNotifications() : context_(g_main_context_new()), cancel_(g_cancellable_new()) {}

DesktopNotifications::~DesktopNotifications() {
  // Calls still waiting for their answer are cancelled; their callbacks,
  // which point at this object, run on our context before it goes.
  g_cancellable_cancel(cancel_);
  const gint64 until = g_get_monotonic_time() + 500 * 1000;
  while (pending_ > 0 && g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(context_, FALSE)) g_usleep(1000);
  }
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_object_unref(cancel_);
  g_main_context_unref(context_);
}

void DesktopNotifications::Unavailable(const std::string& why) {
  if (logged_) return;
  logged_ = true;
  engine::Log::Info("Desktop notifications are not available: " + why);
}

bool DesktopNotifications::Notify(const std::string& summary, const std::string& body) {
  if (!connectTried_) {
    connectTried_ = true;
    GError* error = nullptr;
    // A private connection: it never touches a bus connection of any other
    // part of the process.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address) {
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    if (!bus_) {
      Unavailable(error ? error->message : "no session bus");
      if (error) g_error_free(error);
      return false;
    }
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
  }
  if (!bus_) return false;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("cragway"));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
  GVariant* args = g_variant_new("(susssasa{sv}i)", "Cragway", lastId_, "cragway", summary.c_str(), body.c_str(),
                                 &actions, &hints, -1);
  // The answer arrives on our own context, taken in Poll.
  g_main_context_push_thread_default(context_);
  g_dbus_connection_call(bus_, kName, kPath, kName, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_,
                         &DesktopNotifications::OnReply, this);
  g_main_context_pop_thread_default(context_);
  ++pending_;
  closeOnAnswer_ = false;
  return true;
}

void DesktopNotifications::OnReply(GObject* source, GAsyncResult* result, void* self) {
  auto* me = static_cast<DesktopNotifications*>(self);
  --me->pending_;
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // Most often no notification server runs on this desktop.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) me->Unavailable(error ? error->message : "no answer");
    if (error) g_error_free(error);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  me->lastId_ = id;
  ++me->delivered_;
  if (me->closeOnAnswer_ && me->pending_ == 0) {
    me->closeOnAnswer_ = false;
    me->CloseLast();
  }
}

void DesktopNotifications::CloseLast() {
  if (!bus_) return;
  if (pending_ > 0) closeOnAnswer_ = true;  // its id is still on the way
  if (lastId_ == 0) return;
  // Fire and forget: a server that already closed it answers with an error
  // nobody needs.
  g_dbus_connection_call(bus_, kName, kPath, kName, "CloseNotification", g_variant_new("(u)", lastId_), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr, nullptr);
  lastId_ = 0;
}

void DesktopNotifications::Poll() {
  if (pending_ == 0) return;
  while (g_main_context_iteration(context_, FALSE)) {
  }
}

}  // namespace cragway
