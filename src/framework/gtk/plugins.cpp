// The framework plugins that act on the desktop: window, app, event (the backend's own) and opener,
// process, notification (registered by the program; the updater is portable, framework/updater).
// Calls reach them only after the
// capability allowed them; allowed commands this platform does not carry out answer kNotSupported.
#include <libnotify/notify.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/gtk/gtk_internal.hpp"

namespace tavrin::fw::gtk {
namespace {

// The text argument `key` of a call, if it has one.
std::optional<std::string> string_arg(const json::Value& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return std::nullopt;
}

std::string missing_arg(const PluginCall& call, const char* key, const char* what) {
  return std::string("invalid args `") + key + "` for command `" + call.command + "`: expected " + what;
}

// ---- window ----

const std::pair<const char*, GdkWindowEdge> kEdges[] = {
    {"East", GDK_WINDOW_EDGE_EAST},           {"North", GDK_WINDOW_EDGE_NORTH},
    {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
    {"South", GDK_WINDOW_EDGE_SOUTH},         {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
    {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}, {"West", GDK_WINDOW_EDGE_WEST},
};

class WindowPlugin : public Plugin {
 public:
  std::string name() const override { return "window"; }
  void invoke(AppHandle& app, PluginCall call, Responder r) override {
    const std::string& c = call.command;
    if (c != "is_maximized" && c != "minimize" && c != "toggle_maximize" && c != "internal_toggle_maximize" &&
        c != "close" && c != "set_title" && c != "start_dragging" && c != "start_resize_dragging") {
      r.reject(kNotSupported);
      return;
    }
    auto target = target_window(app, call);
    if (!target) {
      r.reject(target.error());
      return;
    }
    GtkAppWindow* w = *target;
    if (c == "is_maximized") {
      r.resolve(w->is_maximized());
    } else if (c == "minimize") {
      w->minimize();
      r.resolve(nullptr);
    } else if (c == "toggle_maximize" || c == "internal_toggle_maximize") {
      // The page reads the state right after; on X11 the change arrives later, so answer once it
      // has (or after the bound, when no window manager acts on it).
      w->toggle_maximize([r] { r.resolve(nullptr); });
    } else if (c == "close") {
      r.resolve(nullptr);
      w->close();
    } else if (c == "set_title") {
      auto title = string_arg(call.args, "value");
      if (!title) title = string_arg(call.args, "title");
      if (!title) {
        r.reject(missing_arg(call, "value", "a string"));
        return;
      }
      w->set_title(*title);
      r.resolve(nullptr);
    } else if (c == "start_dragging") {
      auto ok = w->start_dragging();
      ok ? r.resolve(nullptr) : r.reject(ok.error());
    } else if (c == "start_resize_dragging") {
      auto dir = string_arg(call.args, "value");
      if (!dir) {
        r.reject(missing_arg(call, "value", "a resize direction"));
        return;
      }
      for (const auto& [name, edge] : kEdges) {
        if (*dir == name) {
          auto ok = w->start_resize_dragging(edge);
          ok ? r.resolve(nullptr) : r.reject(ok.error());
          return;
        }
      }
      r.reject("unknown resize direction " + *dir);
    }
  }
};

// ---- app ----

class AppPlugin : public Plugin {
 public:
  std::string name() const override { return "app"; }
  void invoke(AppHandle& app, PluginCall call, Responder r) override {
    if (call.command == "version") {
      const SemVer& v = app.context().package.version;
      r.resolve(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch));
      return;
    }
    r.reject(kNotSupported);
  }
};

// ---- event ----

// The page's listeners live in the bridge shim (docs/bridge.md), so the framework's event commands
// have nothing to do here.
class EventPlugin : public Plugin {
 public:
  std::string name() const override { return "event"; }
  void invoke(AppHandle&, PluginCall, Responder r) override { r.reject(kNotSupported); }
};

// ---- opener ----

class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  void invoke(AppHandle&, PluginCall call, Responder r) override {
    if (call.command != "open_url") {
      r.reject(kNotSupported);
      return;
    }
    auto url = string_arg(call.args, "url");
    if (!url) {
      r.reject(missing_arg(call, "url", "a string"));
      return;
    }
    // A `with` argument (a program to open the URL with) is ignored: the system's handler opens it.
    auto ok = open_url_in_scope(call.scope, *url);
    ok ? r.resolve(nullptr) : r.reject(ok.error());
  }
};

// ---- process ----

std::vector<std::string> g_restart_argv;
std::string g_restart_exe;

void reexec_at_exit() {
  std::fflush(nullptr);
  std::vector<char*> argv;
  for (auto& a : g_restart_argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(g_restart_exe.c_str(), argv.data());
  std::perror("restart: exec");
}

class ProcessPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
  void invoke(AppHandle& app, PluginCall call, Responder r) override {
    if (call.command == "exit") {
      int code = 0;
      if (call.args.is_object() && call.args.contains("code") && call.args["code"].is_number_integer()) {
        code = call.args["code"].get<int>();
      }
      r.resolve(nullptr);
      app.exit(code);
      return;
    }
    if (call.command == "restart") {
      if (!restart_armed_) {
        // An AppImage runs from a mount that ends with the process, and an update replaces the
        // file APPIMAGE names: start that file again, not the mounted program.
        const char* appimage = std::getenv("APPIMAGE");
        if (appimage && *appimage) {
          g_restart_exe = appimage;
        } else {
          char exe[4096];
          ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
          if (n <= 0) {
            r.reject("restart: cannot find the program file");
            return;
          }
          g_restart_exe.assign(exe, static_cast<size_t>(n));
        }
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        g_restart_argv.clear();
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
          if (all[i] == '\0') {
            g_restart_argv.push_back(all.substr(start, i - start));
            start = i + 1;
          }
        }
        if (g_restart_argv.empty()) g_restart_argv.push_back(g_restart_exe);
        if (appimage && *appimage) g_restart_argv[0] = g_restart_exe;
        // Runs after the loop ended and the application (tasks, state, windows) was torn down.
        std::atexit(reexec_at_exit);
        restart_armed_ = true;
      }
      r.resolve(nullptr);
      app.exit(0);
      return;
    }
    r.reject(kNotSupported);
  }

 private:
  bool restart_armed_ = false;
};

// ---- notification ----

std::mutex g_notify_mutex;
bool g_notify_ready = false;

Status show_notification(const std::string& app_name, const std::string& title, const std::string& body) {
  std::lock_guard lk(g_notify_mutex);
  if (!g_notify_ready) {
    if (!notify_init(app_name.c_str())) return err("notification: libnotify could not be initialised");
    g_notify_ready = true;
  }
  // Notification servers read the body as markup: chat text must arrive as text.
  char* escaped = g_markup_escape_text(body.c_str(), -1);
  NotifyNotification* n = notify_notification_new(title.c_str(), escaped, nullptr);
  g_free(escaped);
  GError* error = nullptr;
  gboolean shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown) {
    std::string cause = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return err("notification: " + cause);
  }
  return {};
}

std::string valid_utf8(const std::string& s) {
  char* v = g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size()));
  std::string out = v;
  g_free(v);
  return out;
}

class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  void invoke(AppHandle& app, PluginCall call, Responder r) override {
    if (call.command == "is_permission_granted") {
      r.resolve(true);  // Linux has no notification permission
    } else if (call.command == "request_permission") {
      r.resolve("granted");
    } else if (call.command == "notify") {
      const json::Value& o = call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()
                                 ? call.args["options"]
                                 : call.args;
      auto title = string_arg(o, "title");
      if (!title) {
        r.reject(missing_arg(call, "options", "an object with a string `title`"));
        return;
      }
      std::string body = string_arg(o, "body").value_or("");
      std::string app_name = app.context().config.product_name.empty() ? "Tavrin" : app.context().config.product_name;
      // The D-Bus call may take its time (or fail after a time-out): never on the main thread.
      boost::asio::post(app.cpu_executor(), [r, app_name, t = valid_utf8(*title), b = valid_utf8(body)] {
        auto ok = show_notification(app_name, t, b);
        ok ? r.resolve(nullptr) : r.reject(ok.error());
      });
    } else {
      r.reject(kNotSupported);
    }
  }
};

}  // namespace

// ---- opener helpers ----

Result<std::string> check_open_scope(const Scope* scope, const std::string& url) {
  auto refused = [&] { return err("Not allowed to open url " + url); };
  // The scope's "*" matches any run of characters: a control character or white space could
  // carry a second URL, or split the one the system handler is given.
  if (text::has_control_or_white_space(url)) return refused();
  auto parsed = url::parse(url);
  if (!parsed) return refused();
  std::string href = parsed->href();
  auto matches = [&](const std::vector<json::Value>& list) {
    for (const auto& entry : list) {
      if (entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
          glob_match(entry["url"].get<std::string>(), href)) {
        return true;
      }
    }
    return false;
  };
  if (!scope || matches(scope->deny) || !matches(scope->allow)) return refused();
  return href;
}

Status launch_default_for_uri(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string cause = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return err("Failed to open url " + url + ": " + cause);
  }
  return {};
}

Status open_url_in_scope(const Scope* scope, const std::string& url) {
  auto href = check_open_scope(scope, url);
  if (!href) return std::move(href).take_error();
  return launch_default_for_uri(*href);
}

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> p;
  p.push_back(std::make_unique<WindowPlugin>());
  p.push_back(std::make_unique<AppPlugin>());
  p.push_back(std::make_unique<EventPlugin>());
  return p;
}

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace tavrin::fw::gtk
