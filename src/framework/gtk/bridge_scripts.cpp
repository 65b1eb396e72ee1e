// The two user scripts of the page bridge (docs/bridge.md). Both run at document start in the
// top-level document of the app origin only (the injection is restricted to it and each script
// checks again). They talk through DOM events on the document carrying JSON text: DOM events cross
// script worlds, JavaScript objects do not.
#include <string>

#include "framework/gtk/gtk_internal.hpp"

namespace tavrin::fw::gtk {
namespace {

// The main world: defines __TAVRIN_SHELL__ and __TAVRIN__ and never sees the invoke key.
//
// Every request carries a sequence number (1, 2, ...). Every event carries the highest sequence
// number the native side had received when it delivered the event. A listener remembers how many
// requests the page had sent when it was registered (N) and takes only events delivered after the
// native side had read request N, so a listener never sees an event that was on its way before the
// requests preceding its registration were processed, as if it had been registered natively.
constexpr const char* kMainWorld = R"JS((() => {
  'use strict';
  if (window.top !== window || location.protocol !== 'app:' || location.host !== 'main') return;
  if (window.__TAVRIN__) return;
  const REQUEST = 'tavrin-bridge-request';
  const REPLY = 'tavrin-bridge-reply';
  const EVENT = 'tavrin-bridge-event';
  const doc = document;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const isArray = Array.isArray;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  let sent = 0;
  const pending = new Map();
  const listeners = new Map();

  const text = (v) => (typeof v === 'string' ? v : String(v && v.message !== undefined ? v.message : v));

  doc.addEventListener(REPLY, (e) => {
    let m;
    try { m = parse(e.detail); } catch (_) { return; }
    const p = pending.get(m.seq);
    if (!p) return;
    pending.delete(m.seq);
    let env;
    try { env = parse(m.envelope); } catch (_) { p.reject('invalid reply from the desktop program'); return; }
    if (env !== null && typeof env === 'object' && 'ok' in env) p.resolve(env.ok);
    else p.reject(env !== null && typeof env === 'object' && typeof env.err === 'string' ? env.err : 'invalid reply from the desktop program');
  });

  // Several events of one name may come in one batch: each is handed to the listeners of that
  // moment in turn, exactly as if it had come alone.
  doc.addEventListener(EVENT, (e) => {
    let m;
    try { m = parse(e.detail); } catch (_) { return; }
    if (!m || !isArray(m.payloads)) return;
    const payloads = m.payloads;
    for (let k = 0; k < payloads.length; k++) {
      const set = listeners.get(m.name);
      if (!set) continue;
      const payload = payloads[k];
      for (const l of Array.from(set)) {
        if (!set.has(l) || m.seq < l.since) continue;
        try { l.handler({ event: m.name, payload }); } catch (err) { console.error(err); }
      }
    }
  });

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      let argsText;
      try {
        argsText = stringify(args === undefined || args === null ? {} : args);
      } catch (err) {
        reject('invalid args for command ' + String(cmd) + ': ' + text(err));
        return;
      }
      if (argsText === undefined) argsText = '{}';
      const seq = ++sent;
      pending.set(seq, { resolve, reject });
      dispatch.call(doc, new Custom(REQUEST, { detail: stringify({ seq, cmd: String(cmd), args: argsText }) }));
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler is not a function');
    const name = String(event);
    const entry = { handler, since: sent };
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    set.add(entry);
    return Promise.resolve(() => {
      const s = listeners.get(name);
      if (!s) return;
      s.delete(entry);
      if (s.size === 0) listeners.delete(name);
    });
  }

  Object.defineProperty(window, '__TAVRIN_SHELL__', { value: true, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__TAVRIN__', {
    value: Object.freeze({ invoke, listen }), enumerable: false, configurable: false, writable: false,
  });

  // Link clicks: a primary-button click the page did not handle, without Meta or Alt, on a link
  // that targets "_blank" (or any link clicked with Ctrl or Shift) is cancelled here and its URL is
  // handed to the system when it is http, https, mailto or tel.
  const EXTERNAL = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [e.target];
    let a = null;
    for (const n of path) {
      if (n && (n.localName === 'a' || n.localName === 'area') && typeof n.href === 'string' && n.href) { a = n; break; }
    }
    if (!a) return;
    const blank = (a.target || '').toLowerCase() === '_blank';
    if (!blank && !e.ctrlKey && !e.shiftKey) return;
    e.preventDefault();
    let url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (!EXTERNAL.includes(url.protocol)) return;
    invoke('plugin:opener|open_url', { url: url.href }).catch((err) => console.error(err));
  });
})();
)JS";

// The isolated world: holds the invoke key, relays requests to the native handler and events to
// the main world. Invisible to page scripts and to frames.
constexpr const char* kIsolatedWorld = R"JS((() => {
  'use strict';
  if (window.top !== window || location.protocol !== 'app:' || location.host !== 'main') return;
  const KEY = '@KEY@';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavrin;
  if (!handler) return;
  const REQUEST = 'tavrin-bridge-request';
  const REPLY = 'tavrin-bridge-reply';
  const EVENT = 'tavrin-bridge-event';
  const doc = document;
  const reply = (seq, envelope) => {
    doc.dispatchEvent(new CustomEvent(REPLY, { detail: JSON.stringify({ seq, envelope }) }));
  };
  doc.addEventListener(REQUEST, (e) => {
    if (typeof e.detail !== 'string') return;
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || !Number.isSafeInteger(m.seq) || typeof m.cmd !== 'string' || typeof m.args !== 'string') return;
    let answer;
    try {
      answer = handler.postMessage(JSON.stringify({ key: KEY, seq: m.seq, cmd: m.cmd, args: m.args }));
    } catch (err) {
      answer = Promise.reject(err);
    }
    Promise.resolve(answer).then(
      (envelope) => reply(m.seq, typeof envelope === 'string' ? envelope : JSON.stringify({ err: 'invalid reply from the desktop program' })),
      (err) => reply(m.seq, JSON.stringify({ err: String(err && err.message !== undefined ? err.message : err) })));
  });
  // A link of this document that is about to be followed in this window is named to the native
  // side first (the message goes out before the navigation), which lets such navigations of the
  // app origin through and tells them from those that frames of other origins start.
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.shiftKey || e.metaKey || e.altKey) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [e.target];
    let a = null;
    for (const n of path) {
      if (n && (n.localName === 'a' || n.localName === 'area') && typeof n.href === 'string' && n.href) { a = n; break; }
    }
    if (!a || a.hasAttribute('download')) return;
    const target = (a.target || '').toLowerCase();
    if (target !== '' && target !== '_self' && target !== '_top' && target !== '_parent') return;
    try {
      Promise.resolve(handler.postMessage(JSON.stringify({ key: KEY, nav: a.href }))).catch(() => {});
    } catch (_) {}
  });
  // `payloads` is the JSON text of an array of payloads, written by the native side.
  globalThis.__tavrinRelayEvents = (name, payloads, seq) => {
    const detail = '{"name":' + JSON.stringify(String(name)) + ',"seq":' + JSON.stringify(Number(seq)) + ',"payloads":' + payloads + '}';
    doc.dispatchEvent(new CustomEvent(EVENT, { detail }));
  };
})();
)JS";

}  // namespace

std::string main_world_script() { return kMainWorld; }

std::string isolated_world_script(const std::string& invoke_key) {
  std::string s = kIsolatedWorld;
  auto at = s.find("@KEY@");
  s.replace(at, 5, invoke_key);  // the key is lower-case hex
  return s;
}

}  // namespace tavrin::fw::gtk
