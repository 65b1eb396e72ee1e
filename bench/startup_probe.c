// Start-up probe, loaded with LD_PRELOAD into a WebKitGTK program by bench/startup.py. It reports,
// in the same way for any program, when the main view's page has finished loading, when the page's
// shell has mounted (its boot phase "react" on the document element, seen by a user script of the
// probe's own that posts to a message handler of its own) and when the first reply to a script
// message goes back to the page (the first native round trip). Each report is one line
// "<milestone> <CLOCK_MONOTONIC milliseconds>" appended to $TAVRIN_STARTUP_PROBE.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static char probe_path[4096];

__attribute__((constructor)) static void probe_init(void) {
  const char* p = getenv("TAVRIN_STARTUP_PROBE");
  if (p) snprintf(probe_path, sizeof probe_path, "%s", p);
  // WebKit's helper processes need no probe.
  unsetenv("LD_PRELOAD");
}

static void report(const char* milestone) {
  if (!probe_path[0]) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[128];
  int n = snprintf(line, sizeof line, "%s %.3f\n", milestone, t.tv_sec * 1e3 + t.tv_nsec / 1e6);
  int fd = open(probe_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) != n) { /* nothing to do */ }
  close(fd);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  static int reported = 0;
  if (event == WEBKIT_LOAD_FINISHED && !reported) {
    reported = 1;
    report("load-finished");
  }
}

// From the document's start: every value data-boot-phase takes (a mutation record's old value is
// the value before it; several may come in one callback), and the first "react" is posted.
static const char kShellMountedScript[] =
    "(function () {"
    "  var root = document.documentElement, posted = false;"
    "  var post = function () { if (!posted) { posted = true; window.webkit.messageHandlers.tavrinStartupProbe.postMessage('react'); } };"
    "  new MutationObserver(function (records) {"
    "    for (var i = 0; i < records.length; i++) if (records[i].oldValue === 'react') post();"
    "    if (root.getAttribute('data-boot-phase') === 'react') post();"
    "  }).observe(root, { attributes: true, attributeFilter: ['data-boot-phase'], attributeOldValue: true });"
    "})();";

static void on_shell_mounted(WebKitUserContentManager* manager, gpointer value, gpointer data) {
  static int reported = 0;
  if (!reported) {
    reported = 1;
    report("shell-mounted");
  }
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*) = NULL;
  static int watching = 0;
  if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (manager && !watching) {
    watching = 1;
    g_signal_connect(manager, "script-message-received::tavrinStartupProbe", G_CALLBACK(on_shell_mounted), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "tavrinStartupProbe");
    WebKitUserScript* script = webkit_user_script_new(kShellMountedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  real(view, uri);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static void (*real)(WebKitScriptMessageReply*, JSCValue*) = NULL;
  static int reported = 0;
  if (!real) {
    real = (void (*)(WebKitScriptMessageReply*, JSCValue*))dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
  }
  real(reply, value);
  if (!reported) {
    reported = 1;
    report("first-round-trip");
  }
}
