/*
 * Resolves permission references into the capability of a window. build_manifests turns lists of
 * command names into allow and deny permissions with a default set per namespace, and
 * permission_manifests keeps the result. expand follows a reference through default sets down to
 * single permissions, and resolve_capability gathers those into allowed commands, denied commands
 * and scopes per plugin. main_capability runs the whole path for window "main". A reference that
 * names nothing throws std::invalid_argument instead of being skipped.
 */
#include "config/capability.hpp"

#include <stdexcept>

#include "config/app_context.hpp"

namespace tavrin::config {
namespace {

using Commands = std::vector<std::string>;

// Commands are spelled with underscores and permission identifiers with dashes: "get_by_id"
// becomes "get-by-id".
std::string dashed(std::string s) {
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

// A manifest with "allow-"/"deny-" for every command and the given default set.
PermissionManifest manifest(const Commands& commands, std::vector<std::string> defaults) {
  // The default set is stored unchecked. A name in it that has no permission shows up only when
  // expand reaches it and throws.
  PermissionManifest m;
  m.default_set = std::move(defaults);
  for (const auto& c : commands) {
    // Only the identifier is dashed; the list inside keeps the command's own spelling, since
    // resolve_capability builds its keys from it. "set_icon" gives "allow-set-icon" holding
    // {"set_icon"}.
    m.permissions["allow-" + dashed(c)] = Permission{{c}, {}, std::nullopt};
    m.permissions["deny-" + dashed(c)] = Permission{{}, {c}, std::nullopt};
  }
  return m;
}

// The identifiers must be formed just as manifest forms them, or expand would not find them.
std::vector<std::string> allow_all(const Commands& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back("allow-" + dashed(c));
  return out;
}

// Adding a command to one of these lists creates its two permissions. It is granted only if a
// default set or a reference names it, which happens by itself where the default set comes from
// allow_all. The lists are filled during static initialisation, so permission_manifests must not
// be called from another source file's static initialiser, where they may still be empty.
const Commands kApp = {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                       "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
                       "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "framework_version",
                       "version"};
const Commands kEvent = {"emit", "emit_to", "listen", "unlisten"};
const Commands kImage = {"from_bytes", "from_path", "new", "rgba", "size"};
const Commands kMenu = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                        "set_checked", "set_enabled", "set_icon", "set_text", "text"};
const Commands kPath = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                        "resolve_directory"};
const Commands kResources = {"close"};
const Commands kTray = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                        "set_title", "set_tooltip", "set_visible"};
const Commands kWebview = {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
                           "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
                           "set_webview_background_color", "set_webview_focus", "set_webview_position",
                           "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
                           "webview_position", "webview_show", "webview_size"};
const Commands kWindow = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize",
    "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
    "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
    "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
    "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events",
    "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
    "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
    "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
    "toggle_maximize", "unmaximize", "unminimize"};
// Names such as "register_listener" and "show" also occur in other namespaces; the plugin part of
// the final key keeps them apart.
const Commands kNotification = {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                                "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
                                "permission_state", "register_action_types", "register_listener", "remove_active",
                                "request_permission", "show"};
const Commands kOpener = {"open_path", "open_url", "reveal_item_in_dir"};
const Commands kProcess = {"exit", "restart"};
const Commands kUpdater = {"check", "download", "download_and_install", "install"};
// The desktop's speech recognition for the page (docs/bridge.md).
const Commands kSpeech = {"abort", "start", "stop"};

std::map<std::string, PermissionManifest> build_manifests() {
  std::map<std::string, PermissionManifest> m;
  // "core" has no permissions of its own. Its default set holds full references to other
  // namespaces, which expand follows one level further.
  m["core"].default_set = {"core:path:default", "core:event:default",     "core:window:default",
                           "core:webview:default", "core:app:default",   "core:image:default",
                           "core:resources:default", "core:menu:default", "core:tray:default"};
  m["core:app"] = manifest(kApp, {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
                                  "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                  "allow-supports-multiple-windows"});
  m["core:event"] = manifest(kEvent, {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"});
  m["core:image"] = manifest(kImage, {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"});
  // With allow_all, a command added to kMenu is granted to every window that holds "core:default",
  // with no further edit.
  m["core:menu"] = manifest(kMenu, allow_all(kMenu));
  m["core:path"] = manifest(kPath, {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
                                    "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"});
  m["core:resources"] = manifest(kResources, {"allow-close"});
  m["core:tray"] = manifest(kTray, allow_all(kTray));
  // Creating, moving or closing webviews is left out of the default, so "main" has to ask for
  // "allow-create-webview-window" by name.
  m["core:webview"] = manifest(kWebview, {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                          "allow-internal-toggle-devtools"});
  // Apart from the internal maximize toggle, the default covers commands that query the window or
  // the monitors. Commands that change a window, such as "close" or "set_size", need a reference
  // of their own.
  m["core:window"] = manifest(
      kWindow, {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
                "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
                "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
                "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible",
                "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor",
                "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme",
                "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
                "allow-internal-toggle-maximize"});
  m["notification"] = manifest(kNotification, allow_all(kNotification));
  // "allow-default-urls" belongs to no command, so manifest does not create it. It has to be added
  // below before anything expands "opener:default". "open_path" is not in the default.
  m["opener"] = manifest(kOpener, {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  fw::Scope urls;
  for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.allow.push_back(json::Value::object({{"url", u}}));
  // This permission allows and denies no command and carries only a scope, which
  // resolve_capability files under the whole "opener" plugin.
  m["opener"].permissions["allow-default-urls"] = Permission{{}, {}, urls};
  m["process"] = manifest(kProcess, {"allow-exit", "allow-restart"});
  m["updater"] = manifest(kUpdater, {"allow-check", "allow-download", "allow-install", "allow-download-and-install"});
  m["speech"] = manifest(kSpeech, allow_all(kSpeech));
  return m;
}

// "core:window:allow-close" -> namespace "core:window", identifier "allow-close".
std::pair<std::string, std::string> split_reference(const std::string& ref) {
  // The last colon is the separator because a namespace may contain one itself; "opener:default"
  // gives "opener" and "default".
  auto colon = ref.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("bad permission reference " + ref);
  return {ref.substr(0, colon), ref.substr(colon + 1)};
}

// Appends each permission that ref stands for, with its namespace, and keeps repeats. The pointers
// lead into manifests, so that map must outlive out and stay unchanged while out is in use.
void expand(const std::map<std::string, PermissionManifest>& manifests, const std::string& ref,
            std::vector<std::pair<std::string, const Permission*>>& out) {
  std::string ns, id;
  // This test has to come before the split: "core:window" would otherwise be read as permission
  // "window" of "core" and throw.
  if (manifests.count(ref)) {  // a bare namespace stands for its default set
    ns = ref;
    id = "default";
  } else {
    std::tie(ns, id) = split_reference(ref);
  }
  auto m = manifests.find(ns);
  if (m == manifests.end()) throw std::invalid_argument("unknown permission namespace " + ns);
  if (id == "default") {
    // A local "allow-close" in "core:resources" becomes "core:resources:allow-close", while
    // "core:path:default" is passed on as it is. Looking for a colon first keeps split_reference
    // from throwing on local identifiers. A default set that led back to itself would recurse
    // without end.
    for (const auto& d : m->second.default_set) {
      // Entries of "core"'s default set are references of their own; the rest are local identifiers.
      expand(manifests, d.find(':') != std::string::npos && manifests.count(split_reference(d).first) ? d : ns + ":" + d,
             out);
    }
    return;
  }
  auto p = m->second.permissions.find(id);
  if (p == m->second.permissions.end()) throw std::invalid_argument("unknown permission " + ref);
  out.emplace_back(ns, &p->second);
}

// "core:window" becomes "window", and "opener" stays as it is. Searching backwards from position 0
// can only match at the start, so this is a prefix test.
std::string plugin_name(const std::string& ns) { return ns.rfind("core:", 0) == 0 ? ns.substr(5) : ns; }

}  // namespace

// The manifests are built on the first call and then kept, so references and pointers into them
// stay valid for later callers.
const std::map<std::string, PermissionManifest>& permission_manifests() {
  static const auto m = build_manifests();
  return m;
}

// "core:default" brings in the default sets of nine namespaces, and the single window and webview
// entries add the commands those defaults leave out. Each entry must resolve, because one unknown
// name makes main_capability throw.
const std::vector<std::string>& main_capability_permissions() {
  static const std::vector<std::string> p = {
      "core:default",
      "core:window:allow-close",
      "core:window:allow-create",
      "core:window:allow-maximize",
      "core:window:allow-minimize",
      "core:window:allow-set-focus",
      "core:window:allow-set-size",
      "core:window:allow-set-title",
      "core:window:allow-start-dragging",
      "core:window:allow-start-resize-dragging",
      "core:window:allow-toggle-maximize",
      "core:window:allow-unmaximize",
      "core:webview:allow-create-webview-window",
      "notification:default",
      "opener:default",
      "process:default",
      "updater:default",
      "speech:default",
  };
  return p;
}

fw::Capability resolve_capability(const std::map<std::string, PermissionManifest>& manifests,
                                  const std::vector<std::string>& permissions, const std::string& window) {
  // The pointers held here refer to the caller's manifests. What goes into the capability is
  // copied, so the result does not depend on them.
  std::vector<std::pair<std::string, const Permission*>> expanded;
  for (const auto& ref : permissions) expand(manifests, ref, expanded);
  fw::Capability cap;
  // One record naming the window is shared by all commands; each list below gets its own copy.
  fw::ResolvedCommand rc{true, {window}, {}};
  for (const auto& [ns, perm] : expanded) {
    std::string plugin = plugin_name(ns);
    for (const auto& c : perm->allow) {
      // "core:window:allow-close" ends up under the key "plugin:window|close".
      auto& list = cap.allowed["plugin:" + plugin + "|" + c];
      // Two references may lead to the same command, and the check keeps its list at one record.
      if (list.empty()) list.push_back(rc);
    }
    // Denials are only recorded. A command may stand in both maps, and nothing here decides which
    // of them wins.
    for (const auto& c : perm->deny) {
      auto& list = cap.denied["plugin:" + plugin + "|" + c];
      if (list.empty()) list.push_back(rc);
    }
    // Scopes are joined per plugin, not per command, and are not compared, so a permission reached
    // twice adds its patterns twice. "opener:default" puts the four URL patterns under "opener".
    if (perm->scope) {
      auto& s = cap.global_scopes[plugin];
      s.allow.insert(s.allow.end(), perm->scope->allow.begin(), perm->scope->allow.end());
      s.deny.insert(s.deny.end(), perm->scope->deny.begin(), perm->scope->deny.end());
    }
  }
  return cap;
}

// Throws if a listed reference does not resolve, so a caller gets either the full capability or
// none.
fw::Capability main_capability() {
  return resolve_capability(permission_manifests(), main_capability_permissions(), "main");
}

}  // namespace tavrin::config
