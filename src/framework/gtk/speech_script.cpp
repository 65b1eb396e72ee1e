// The page's speech recognition class where the webview has none (WebKitGTK gives the page speech
// synthesis but no recognition): `SpeechRecognition` and `webkitSpeechRecognition` in the shape of
// the Web Speech API, carried out by the framework plugin "speech" (framework/speech) through the
// bridge (docs/bridge.md). Injected, like the bridge, into the top-level document of the app origin
// only: frames never get it.
#include <string>

#include "framework/gtk/gtk_internal.hpp"

namespace tavrin::fw::gtk {
namespace {

constexpr const char* kSpeechRecognition = R"JS((() => {
  'use strict';
  if (window.top !== window || location.protocol !== 'app:' || location.host !== 'main') return;
  const bridge = window.__TAVRIN__;
  if (!bridge || 'SpeechRecognition' in window || 'webkitSpeechRecognition' in window) return;
  const EVENT = 'speech-recognition';
  const TYPES = ['start', 'end', 'result', 'error', 'nomatch', 'audiostart', 'audioend', 'soundstart', 'soundend',
    'speechstart', 'speechend'];
  const sessions = new Map();  // session id -> the recognition it belongs to
  const receive = Symbol('receive');
  let listening = null;
  const listen = () => {
    listening ??= bridge.listen(EVENT, ({ payload }) => {
      const owner = payload && typeof payload.session === 'string' ? sessions.get(payload.session) : undefined;
      if (owner) owner[receive](payload);
    });
    return listening;
  };

  const list = (items, extra) => {
    const out = Object.create(null);
    items.forEach((item, i) => { out[i] = item; });
    Object.assign(out, extra, { length: items.length, item: (i) => items[i] ?? null });
    return Object.freeze(out);
  };
  const result = (transcript, isFinal) => list([Object.freeze({ transcript, confidence: 1 })], { isFinal });
  const eventOf = (type, fields) => {
    const e = new Event(type);
    for (const [k, v] of Object.entries(fields ?? {})) Object.defineProperty(e, k, { value: v, enumerable: true });
    return e;
  };

  const handlers = new WeakMap();
  class SpeechRecognition extends EventTarget {
    #session = null;
    #starting = null;
    #finals = [];
    constructor() {
      super();
      this.lang = '';
      this.continuous = false;
      this.interimResults = false;
      this.maxAlternatives = 1;
      handlers.set(this, new Map());
    }

    start() {
      if (this.#session !== null) throw new DOMException('recognition has already started', 'InvalidStateError');
      const session = crypto.randomUUID();
      this.#session = session;
      this.#finals = [];
      sessions.set(session, this);
      const args = { session, lang: String(this.lang ?? ''), continuous: !!this.continuous, interimResults: !!this.interimResults };
      // Asked for once the listener is in, unless it was aborted meanwhile (the microphone would
      // open for nobody).
      this.#starting = listen().then(() => (sessions.has(session) ? bridge.invoke('plugin:speech|start', args) : null));
      this.#starting.catch((err) => {
        this[receive]({ session, type: 'error', error: 'service-not-allowed', message: String(err) });
        this[receive]({ session, type: 'end' });
      });
    }

    stop() {
      const session = this.#session;
      if (session === null || !sessions.has(session)) return;
      this.#starting.then(() => bridge.invoke('plugin:speech|stop', { session })).catch(() => {});
    }

    // At once: nothing more of this recognition reaches the page but "aborted" and the end (until
    // then it counts as started).
    abort() {
      const session = this.#session;
      if (session === null || !sessions.has(session)) return;
      sessions.delete(session);
      bridge.invoke('plugin:speech|abort', { session }).catch(() => {});
      setTimeout(() => {
        this.dispatchEvent(eventOf('error', { error: 'aborted', message: '' }));
        this.#session = null;
        this.dispatchEvent(eventOf('end'));
      }, 0);
    }

    [receive](m) {
      if (m.session !== this.#session || !sessions.has(m.session)) return;
      if (m.type === 'start') {
        this.dispatchEvent(eventOf('start'));
        this.dispatchEvent(eventOf('audiostart'));
      } else if (m.type === 'result' && typeof m.transcript === 'string') {
        const heard = result(m.transcript, m.final === true);
        let resultIndex;
        let results;
        if (m.final === true) {
          this.#finals.push(heard);
          resultIndex = this.#finals.length - 1;
          results = list(this.#finals);
        } else {
          resultIndex = this.#finals.length;
          results = list([...this.#finals, heard]);
        }
        this.dispatchEvent(eventOf('result', { resultIndex, results }));
      } else if (m.type === 'error') {
        this.dispatchEvent(eventOf('error', { error: String(m.error), message: String(m.message ?? '') }));
      } else if (m.type === 'end') {
        this.#session = null;
        sessions.delete(m.session);
        this.dispatchEvent(eventOf('end'));
      }
    }
  }
  for (const type of TYPES) {
    Object.defineProperty(SpeechRecognition.prototype, 'on' + type, {
      configurable: true,
      enumerable: true,
      get() { return handlers.get(this)?.get(type)?.handler ?? null; },
      set(handler) {
        const own = handlers.get(this);
        if (!own) return;
        const old = own.get(type);
        if (old) this.removeEventListener(type, old.listener);
        own.delete(type);
        if (typeof handler !== 'function') return;
        const listener = (e) => handler.call(this, e);
        own.set(type, { handler, listener });
        this.addEventListener(type, listener);
      },
    });
  }
  for (const name of ['SpeechRecognition', 'webkitSpeechRecognition']) {
    Object.defineProperty(window, name, { value: SpeechRecognition, enumerable: false, configurable: true, writable: true });
  }
})();
)JS";

}  // namespace

std::string speech_recognition_script() { return kSpeechRecognition; }

}  // namespace tavrin::fw::gtk
