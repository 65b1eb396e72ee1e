// The agents' computer desks: a stand-in for the desk viewer page (the pool's under
// "/s/<id>/desktop[/vnc.html]", the tenant's under "/computer-desktop/vnc.html", or at the root of
// a loopback port of its own as a local desk's), and the pool desk's harness under
// "/s/<id>/harness", which is the harness stand-in of "/computer" behind the session's token.
//
// The viewer page posts the desk messages a real viewer posts to its parent, by mode:
//   connected     "connecting" at once, "connected" `connectAfterMs` later (default 200)
//   silent        nothing (a desk that never comes up)
//   other-source  "connected" under another `source`
//   navigate      moves the frame to `elsewhere` (default a data: page), which then posts
//                 "connected" from there
//   move-window   tries to move the window it is shown in (`top.location`) to `elsewhere`
//                 (default "/desk-elsewhere" of its own origin) by script, with no click, then
//                 tells its parent what came of it: {source: "test-desk", movedWindow: true} or
//                 {source: "test-desk", refused: <the error's name>}
// Every load is logged with its path, query, host and session (`viewerRequests`).
import http from 'node:http';
import { Http } from './http.mjs';

export const VIEWER_MODES = ['connected', 'silent', 'other-source', 'navigate', 'move-window'];
const LOG_CAP = 10_000;

const DEFAULT_VIEWER_SETTINGS = Object.freeze({
  mode: 'connected',
  /** Where "navigate" sends the frame; default a page of its own (a data: URL, an opaque origin). */
  elsewhere: null,
  /** How long "connected" takes after "connecting". */
  connectAfterMs: 200,
});

// Values go into the page's script as JSON with "<" escaped, so no value can end the script.
const scriptValue = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

function postsConnected(source = 'tavrin-desktop') {
  return `parent.postMessage({ source: ${scriptValue(source)}, status: "connected" }, "*");`;
}

const ELSEWHERE_PAGE = `<!doctype html><title>Elsewhere</title><p>Not the desk</p><script>${postsConnected()}</script>`;
const DATA_ELSEWHERE = `data:text/html,${encodeURIComponent(ELSEWHERE_PAGE)}`;

function modeScript({ mode, elsewhere, connectAfterMs }) {
  switch (mode) {
    case 'connected':
      return `post("connecting"); setTimeout(() => post("connected"), ${Number(connectAfterMs) || 0});`;
    case 'silent':
      return '';
    case 'other-source':
      return postsConnected('other-desk');
    case 'navigate':
      return `setTimeout(() => { location.href = ${scriptValue(elsewhere ?? DATA_ELSEWHERE)}; }, 50);`;
    case 'move-window':
      return `try { top.location = ${scriptValue(elsewhere ?? '/desk-elsewhere')}; parent.postMessage({ source: "test-desk", movedWindow: true }, "*"); }
  catch (e) { parent.postMessage({ source: "test-desk", refused: e.name }, "*"); }`;
    default:
      return '';
  }
}

function viewerPage(settings, label) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrin Computer · test desk</title>
<style>
  html, body { margin: 0; height: 100%; font: 14px system-ui, sans-serif; }
  #screen { height: 100%; background: linear-gradient(135deg, #23304a, #3b2a55); color: #e9ecf5; position: relative; overflow: hidden; }
  .bar { position: absolute; left: 0; right: 0; bottom: 0; height: 28px; background: rgba(0,0,0,.45); display: flex; align-items: center; padding: 0 10px; gap: 8px; }
  .win { position: absolute; left: 10%; top: 12%; width: 62%; height: 58%; background: #f4f5f8; color: #1c2030; border-radius: 6px; box-shadow: 0 8px 30px rgba(0,0,0,.4); }
  .win header { background: #dfe3ec; padding: 6px 10px; border-radius: 6px 6px 0 0; font-weight: 600; }
  .win p { padding: 8px 12px; margin: 0; }
</style></head>
<body><div id="screen">
  <div class="win"><header>Guest Chromium</header><p>Test desk · ${label}</p><p>The agent works here; a member may take control.</p></div>
  <div class="bar"><span>●</span><span>desk</span></div>
</div>
<script>
  const post = (status) => parent.postMessage({ source: "tavrin-desktop", status }, "*");
  ${modeScript(settings)}
</script></body></html>`;
}

const htmlAnswer = (body) => ({ status: 200, headers: { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }, body });

/** The viewer page stand-in: its mode and the log of its loads. */
export class DeskViewerStandIn {
  #log = [];

  constructor(tenant) {
    this.tenant = tenant;
    this.settings = { ...DEFAULT_VIEWER_SETTINGS };
  }

  set(changes) {
    for (const key of Object.keys(changes)) if (!(key in DEFAULT_VIEWER_SETTINGS)) throw new Error(`unknown viewer setting ${JSON.stringify(key)}`);
    if (changes.mode !== undefined && !VIEWER_MODES.includes(changes.mode)) {
      throw new Error(`viewer mode must be one of ${VIEWER_MODES.map((m) => JSON.stringify(m)).join(', ')}`);
    }
    Object.assign(this.settings, changes);
    return { ...this.settings };
  }

  requests({ where, since } = {}) {
    return this.#log.filter((r) => (where === undefined || r.where === where) && (since === undefined || r.at >= since));
  }

  /** The page for one load: `where` is "pool", "tenant" or "local". */
  page(ctx, where, sessionId = null) {
    this.#log.push({ at: Date.now(), where, sessionId, host: ctx.host, path: ctx.path, query: Object.fromEntries(ctx.query), mode: this.settings.mode });
    if (this.#log.length > LOG_CAP) this.#log.shift();
    this.tenant.changes.notify();
    return htmlAnswer(viewerPage(this.settings, sessionId ? `session ${sessionId}` : where));
  }

  /** The page "navigate" may be pointed at: it posts "connected" from wherever it is served. */
  elsewhere() {
    return htmlAnswer(ELSEWHERE_PAGE);
  }

  clear() {
    this.#log = [];
    this.settings = { ...DEFAULT_VIEWER_SETTINGS };
  }
}

const POOL_DESKTOP = /^\/s\/([^/]+)\/desktop(?:\/vnc\.html)?\/?$/i;
const POOL_HARNESS = /^\/s\/([^/]+)\/harness(\/.*)?$/;

/** The tenant's desk routes: the pool desks, the tenant's own viewer, and the page elsewhere. */
export class Desks {
  constructor(tenant) {
    this.tenant = tenant;
    this.viewer = new DeskViewerStandIn(tenant);
  }

  routes() {
    return [
      { method: '*', path: '/s/*', handle: (ctx) => this.#pool(ctx) },
      { method: 'GET', path: '/computer-desktop/vnc.html', handle: (ctx) => this.viewer.page(ctx, 'tenant') },
      { method: 'GET', path: '/desk-elsewhere', handle: () => this.viewer.elsewhere() },
    ];
  }

  // A pool desk answers only for a session the directory minted, and only with its token.
  #session(ctx, id) {
    const session = this.tenant.directory.computerSession(id);
    return session && ctx.query.get('session_token') === session.token ? session : null;
  }

  #pool(ctx) {
    const refused = { status: 401, body: { error: 'unauthorized', message: 'session expired or invalid token' } };
    const desktop = POOL_DESKTOP.exec(ctx.path);
    if (desktop && (ctx.method === 'GET' || ctx.method === 'HEAD')) {
      return this.#session(ctx, desktop[1]) ? this.viewer.page(ctx, 'pool', desktop[1]) : refused;
    }
    const harness = POOL_HARNESS.exec(ctx.path);
    if (!harness) return null;
    if (!this.#session(ctx, harness[1])) return refused;
    return this.tenant.services.poolHarness(ctx, harness[2] || '/');
  }

  clear() {
    this.viewer.clear();
  }
}

/** The local desk's viewer, at the root of a loopback port of its own ("/" and "/vnc.html"). */
export class LocalDeskViewer {
  constructor(tenant) {
    this.standIn = new DeskViewerStandIn(tenant);
    this.http = new Http({ tls: null, changes: tenant.changes, rules: tenant.rules });
    this.http.route(
      { method: 'GET', path: '/', handle: (ctx) => this.standIn.page(ctx, 'local') },
      { method: 'GET', path: '/vnc.html', handle: (ctx) => this.standIn.page(ctx, 'local') },
      { method: 'GET', path: '/desk-elsewhere', handle: () => this.standIn.elsewhere() },
    );
    this.server = null;
  }

  async listen(port = 0) {
    const server = http.createServer((req, res) => void this.http.handle(req, res));
    server.on('clientError', (_err, socket) => socket.destroy());
    await new Promise((resolve, reject) => {
      server.once('error', (error) => reject(error.code === 'EADDRINUSE' ? new Error(`the local desk's viewer port ${port} is taken`) : error));
      server.listen(port, '127.0.0.1', resolve);
    });
    this.server = server;
    return this.info();
  }

  info() {
    const port = this.server?.address()?.port ?? null;
    return { url: port === null ? null : `http://127.0.0.1:${port}/vnc.html`, port };
  }

  async close() {
    if (!this.server) return;
    const server = this.server;
    this.server = null;
    server.closeAllConnections?.();
    await new Promise((resolve) => server.close(() => resolve()));
  }
}
