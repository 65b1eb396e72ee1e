// Start-up probe, loaded with LD_PRELOAD into a WebKitGTK program by bench/startup.py. It reports,
// in the same way for any program, when it asks the main view to load its page (the end of its own
// set-up), when the main view's page has finished loading, when the page's
// shell has mounted (its boot phase "react" on the document element), when the community's seeded
// messages are in the document (the last one's text, kLastSeededMessage, is; both seen by a user
// script of the probe's own that posts to a message handler of its own) and when the first reply
// to a script message goes back to the page (the first native round trip). It also writes a line
// "request:<uri>" for every request of the app: scheme, to show a resource fetched more than once. Each report is one line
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
  char line[1200];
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

// The text of the last message bench/startup.py seeds; keep the two the same.
#define kLastSeededMessage "Notes are in the shared folder."

// From the document's start: every value data-boot-phase takes (a mutation record's old value is
// the value before it; several may come in one callback), and the first "react" is posted; then,
// once the document's text holds the last seeded message, "messages" is posted.
static const char kShellMountedScript[] =
    "(function () {"
    "  var root = document.documentElement, posted = false, shown = false;"
    "  var send = function (what) { window.webkit.messageHandlers.tavrinStartupProbe.postMessage(what); };"
    "  var post = function () { if (!posted) { posted = true; send('react'); } };"
    "  new MutationObserver(function (records) {"
    "    for (var i = 0; i < records.length; i++) if (records[i].oldValue === 'react') post();"
    "    if (root.getAttribute('data-boot-phase') === 'react') post();"
    "  }).observe(root, { attributes: true, attributeFilter: ['data-boot-phase'], attributeOldValue: true });"
    "  var messages = new MutationObserver(function () {"
    "    if (shown || !document.body || document.body.textContent.indexOf('" kLastSeededMessage "') < 0) return;"
    "    shown = true; messages.disconnect(); send('messages');"
    "  });"
    "  messages.observe(root, { childList: true, subtree: true, characterData: true });"
    "})();";

static void on_probe_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  static int shell_reported = 0, messages_reported = 0;
  char* what = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (what && strcmp(what, "messages") == 0) {
    if (!messages_reported) report("messages-shown");
    messages_reported = 1;
  } else if (!shell_reported) {
    shell_reported = 1;
    report("shell-mounted");
  }
  g_free(what);
}

static WebKitURISchemeRequestCallback app_scheme_handler;
static gpointer app_scheme_data;

static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  char name[1024];
  snprintf(name, sizeof name, "request:%s", webkit_uri_scheme_request_get_uri(request));
  for (char* c = name; *c; c++)
    if (*c == ' ' || *c == '\n') *c = '_';
  report(name);
  app_scheme_handler(request, app_scheme_data);
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                            WebKitURISchemeRequestCallback callback, gpointer data,
                                            GDestroyNotify destroy) {
  static void (*real)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify) = NULL;
  if (!real) {
    real = (void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify))dlsym(
        RTLD_NEXT, "webkit_web_context_register_uri_scheme");
  }
  if (strcmp(scheme, "app") == 0 && !app_scheme_handler) {
    app_scheme_handler = callback;
    app_scheme_data = data;
    real(context, scheme, on_app_request, NULL, NULL);
    (void)destroy;  // the program's data lives as long as the process
    return;
  }
  real(context, scheme, callback, data, destroy);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*) = NULL;
  static int watching = 0;
  if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  static int load_reported = 0;
  if (!load_reported) {
    load_reported = 1;
    report("load-uri");
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (manager && !watching) {
    watching = 1;
    g_signal_connect(manager, "script-message-received::tavrinStartupProbe", G_CALLBACK(on_probe_message), NULL);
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
