// A small Nostr relay for tests: NIP-01 (EVENT, REQ, CLOSE, EOSE, OK), optional NIP-42 login
// checked with nostr-tools, and switches for the faults a client must survive (a refused login,
// no answer, no end of stored events, a dropped socket). Beside it, a plain HTTP server that
// serves a relay information document (NIP-11).
//
//   const relay = await startRelay({ host: '127.0.0.2', auth: 'accept' });
//   relay.url                       // "ws://127.0.0.2:PORT"
//   await relay.waitFor((r) => r.subscribed(pubkey));
//   relay.frames                    // every text frame received: {conn, text, msg}
//   relay.connections[0].terminate()
//
// Events of ephemeral kinds (20000-29999, the pairing kind among them) are passed on to current
// subscribers and never stored, as relays do.
import http from 'node:http';
import { createRequire } from 'node:module';
import { verifyEvent, matchFilters } from 'nostr-tools';

const require = createRequire(import.meta.url);
const { WebSocketServer } = require('ws');

const isEphemeral = (kind) => kind >= 20000 && kind < 30000;
const normalizeUrl = (u) => {
  try {
    const p = new URL(u);
    return `${p.protocol}//${p.host}${p.pathname.replace(/\/+$/, '')}`.toLowerCase();
  } catch {
    return null;
  }
};

// options:
//   host, port             where to listen (port 0: any free port)
//   auth                   false (no challenge) | 'accept' | 'reject' | 'silent' (no answer)
//                          | a function (conn, event, verdict) returning the answer frame or null
//   rejectReason           the fourth element of a refusing OK (omitted when undefined)
//   challengeDelayMs       wait this long after the connection opened before the challenge
//   eose                   false: never send the end of stored events; 'manual': only when
//                          releaseEose() is called
//   closeAfterEose         'close' (close frame) | 'terminate' (TCP dropped) right after EOSE
export async function startRelay(options = {}) {
  const { host = '127.0.0.1', port = 0 } = options;
  const server = http.createServer((req, res) => {
    res.writeHead(426);
    res.end();
  });
  const wss = new WebSocketServer({ server });
  const stored = [];
  const connections = [];
  const frames = [];
  const waiters = [];
  const pendingEose = [];
  const changed = () => {
    for (const w of [...waiters]) w();
  };
  let url;

  const send = (conn, msg) => {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(typeof msg === 'string' ? msg : JSON.stringify(msg));
  };

  function authVerdict(conn, event) {
    if (!verifyEvent(event)) return 'invalid: bad signature';
    if (event.kind !== 22242) return 'invalid: not an authentication event';
    const tag = (name) => event.tags.find((t) => t[0] === name)?.[1];
    if (tag('challenge') !== conn.challenge) return 'invalid: wrong challenge';
    if (normalizeUrl(tag('relay')) !== normalizeUrl(url)) return `invalid: wrong relay ${tag('relay')}`;
    if (Math.abs(event.created_at - Date.now() / 1000) > 600) return 'invalid: stale';
    return null;
  }

  function onAuth(conn, event) {
    const verdict = authVerdict(conn, event);
    conn.authEvents.push({ event, verdict });
    const mode = options.auth;
    if (typeof mode === 'function') {
      const answer = mode(conn, event, verdict);
      if (answer) send(conn, answer);
      return;
    }
    if (mode === 'silent') return;
    if (mode === 'reject' || verdict) {
      const reason = verdict ?? options.rejectReason;
      send(conn, reason === undefined ? ['OK', event.id, false] : ['OK', event.id, false, reason]);
      return;
    }
    conn.authed = event.pubkey;
    send(conn, ['OK', event.id, true, '']);
  }

  function onEvent(conn, event) {
    if (!verifyEvent(event)) {
      send(conn, ['OK', event?.id ?? '', false, 'invalid: bad signature']);
      return;
    }
    conn.published.push(event);
    if (!isEphemeral(event.kind)) stored.push(event);
    send(conn, ['OK', event.id, true, '']);
    for (const other of connections) {
      for (const [sub, filters] of other.subs) {
        if (matchFilters(filters, event)) send(other, ['EVENT', sub, event]);
      }
    }
  }

  function onReq(conn, sub, filters) {
    conn.subs.set(sub, filters);
    for (const event of stored) if (matchFilters(filters, event)) send(conn, ['EVENT', sub, event]);
    if (options.eose === false) return;
    if (options.eose === 'manual') {
      pendingEose.push([conn, sub]);
      return;
    }
    send(conn, ['EOSE', sub]);
    // A moment later, so the end of stored events is on the wire first.
    if (options.closeAfterEose === 'close') setTimeout(() => conn.ws.close(1000, 'bye'), 100);
    if (options.closeAfterEose === 'terminate') setTimeout(() => conn.ws.terminate(), 100);
  }

  wss.on('connection', (ws) => {
    const conn = {
      ws,
      challenge: null,
      authed: null,
      authEvents: [],
      published: [],
      subs: new Map(),
      received: [],
      open: true,
      terminate: () => ws.terminate(),
      close: (code = 1000, reason = '') => ws.close(code, reason),
    };
    connections.push(conn);
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString('utf8');
      let msg = null;
      try {
        msg = JSON.parse(text);
      } catch {
        /* not JSON: recorded, otherwise ignored */
      }
      conn.received.push(text);
      frames.push({ conn, text, msg });
      if (Array.isArray(msg)) {
        if (msg[0] === 'EVENT' && msg.length >= 2) onEvent(conn, msg[1]);
        else if (msg[0] === 'REQ' && msg.length >= 2) onReq(conn, msg[1], msg.slice(2));
        else if (msg[0] === 'CLOSE') conn.subs.delete(msg[1]);
        else if (msg[0] === 'AUTH' && msg.length >= 2) onAuth(conn, msg[1]);
      }
      changed();
    });
    ws.on('close', () => {
      conn.open = false;
      conn.subs.clear();
      changed();
    });
    ws.on('error', () => {});
    if (options.auth) {
      conn.challenge = `challenge-${Math.random().toString(36).slice(2)}`;
      const challenge = () => {
        send(conn, ['AUTH', conn.challenge]);
        changed();
      };
      if (options.challengeDelayMs) setTimeout(challenge, options.challengeDelayMs);
      else challenge();
    }
    changed();
  });

  await new Promise((resolve) => server.listen(port, host, resolve));
  url = `ws://${host}:${server.address().port}`;

  const relay = {
    url,
    connections,
    frames,
    // Whether some open connection has a subscription whose filter names `pubkey` in "#p".
    subscribed(pubkey) {
      return connections.some((c) => c.open && [...c.subs.values()].some((fs) => fs.some((f) => (f['#p'] ?? []).includes(pubkey))));
    },
    // With eose: 'manual', sends the end of stored events held back so far.
    releaseEose() {
      for (const [conn, sub] of pendingEose.splice(0)) send(conn, ['EOSE', sub]);
    },
    // Text frames received whose parsed message satisfies `pred`.
    framesWhere(pred) {
      return frames.filter((f) => Array.isArray(f.msg) && pred(f.msg, f));
    },
    waitFor(pred, timeoutMs = 10000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const v = pred(relay);
          if (v) {
            waiters.splice(waiters.indexOf(check), 1);
            clearTimeout(t);
            resolve(v);
          }
        };
        const t = setTimeout(() => {
          waiters.splice(waiters.indexOf(check), 1);
          reject(new Error(`relay: timed out waiting; frames: ${JSON.stringify(frames.map((f) => f.text))}`));
        }, timeoutMs);
        waiters.push(check);
        check();
      });
    },
    async close() {
      for (const c of connections) c.ws.terminate();
      wss.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
  return relay;
}

// An HTTP server for the relay information document. `respond(req)` gives {status, headers,
// body} (or null to never answer); the default serves `doc` as application/nostr+json.
// `requests` records {method, url, accept} of every request.
export async function startInfoServer({ host = '127.0.0.1', port = 0, doc = {}, respond } = {}) {
  const requests = [];
  const held = [];
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, accept: req.headers.accept, headers: req.headers });
    const answer = respond ? respond(req) : { status: 200, headers: { 'content-type': 'application/nostr+json' }, body: JSON.stringify(doc) };
    if (!answer) {
      held.push(res);
      return;
    }
    res.writeHead(answer.status ?? 200, answer.headers ?? {});
    res.end(answer.body ?? '');
  });
  await new Promise((resolve) => server.listen(port, host, resolve));
  return {
    host,
    port: server.address().port,
    origin: `http://${host}:${server.address().port}`,
    requests,
    async close() {
      for (const r of held) r.destroy();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
