// Clients for the tenant suite: a raw frame client on `ws`, nostr-tools' Relay, and HTTP requests
// that reach a remote-mode tenant under its test domain name.
import https from 'node:https';
import tls from 'node:tls';
import { createRequire } from 'node:module';
import { finalizeEvent } from 'nostr-tools/pure';
import { hexToBytes } from 'nostr-tools/utils';
import { useWebSocketImplementation, Relay } from 'nostr-tools/relay';
import { after, before, beforeEach } from 'node:test';
import { fixtures, startTenantHost } from '../index.mjs';

const require = createRequire(import.meta.url);
export const WebSocket = require('ws');
useWebSocketImplementation(WebSocket);
export { Relay };

/**
 * One tenant for a test file, reset before each test; `set` receives it. Sockets of the previous
 * test are dropped unless `dropSockets` is false; `create` are its createTenant options.
 */
export function withTenant(set, { dropSockets = true, create = {} } = {}) {
  let host;
  let tenant;
  before(async () => {
    host = await startTenantHost({ control: false });
    tenant = await host.createTenant(create);
    set(tenant);
  });
  after(() => host.close());
  beforeEach(() => tenant.reset({ dropSockets }));
}

export const key = (name) => fixtures[name].publicKey;
export const now = () => Math.floor(Date.now() / 1000);

/** Signs with a fixture's key through nostr-tools' plain JavaScript backend. */
export function signAs(name, { kind, content = '', tags = [], created_at = now() }) {
  return finalizeEvent({ kind, content, tags, created_at }, hexToBytes(fixtures[name].secretKey));
}

/** Socket options that reach a remote-mode tenant (its test host name) on loopback. */
export function remoteSocketOptions(tenant) {
  if (!tenant.remote) return {};
  return {
    ca: tenant.caPem,
    createConnection: (o) => tls.connect({ ...o, host: '127.0.0.1', port: tenant.port, servername: tenant.host, ca: tenant.caPem }),
  };
}

/** A raw frame client: every received frame is kept; `next` waits for one matching. */
export async function rawClient(tenant, { url = tenant.url, expectOpen = true } = {}) {
  const ws = new WebSocket(url, remoteSocketOptions(tenant));
  const frames = [];
  const waiters = new Set();
  ws.on('message', (data) => {
    let msg;
    try {
      msg = JSON.parse(data.toString());
    } catch {
      msg = data.toString();
    }
    frames.push(msg);
    for (const w of [...waiters]) w();
  });
  const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  const opened = new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
    ws.once('unexpected-response', (_req, res) => reject(new Error(`upgrade refused: ${res.statusCode}`)));
  });
  if (expectOpen) await opened;
  else opened.catch(() => {});
  const taken = new Set();
  const client = {
    ws,
    frames,
    opened,
    closed,
    send: (frame) => ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame)),
    /** The first frame not taken yet for which `pred` holds. */
    next(pred = () => true, timeoutMs = 3000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          for (let i = 0; i < frames.length; i++) {
            if (!taken.has(i) && pred(frames[i])) {
              taken.add(i);
              waiters.delete(check);
              clearTimeout(timer);
              resolve(frames[i]);
              return;
            }
          }
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no matching frame in ${timeoutMs} ms; got ${JSON.stringify(frames.filter((_, i) => !taken.has(i)))}`));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
    type: (type, timeoutMs) => client.next((f) => Array.isArray(f) && f[0] === type, timeoutMs),
    /** Waits for the challenge and logs in as a fixture; returns the OK frame. */
    async login(name, { relay = tenant.url, mutate = (t) => t } = {}) {
      const [, challenge] = await client.type('AUTH');
      const event = signAs(name, mutate({ kind: 22242, tags: [['relay', relay], ['challenge', challenge]] }));
      client.send(['AUTH', event]);
      return client.next((f) => f[0] === 'OK' && f[1] === event.id);
    },
    async publish(event) {
      client.send(['EVENT', event]);
      return client.next((f) => f[0] === 'OK' && f[1] === event.id);
    },
    /** Sends a REQ and collects its events up to EOSE (or CLOSED). */
    async req(sub, ...filters) {
      client.send(['REQ', sub, ...filters]);
      const events = [];
      for (;;) {
        const f = await client.next((x) => Array.isArray(x) && x[1] === sub && ['EVENT', 'EOSE', 'CLOSED'].includes(x[0]));
        if (f[0] === 'EVENT') events.push(f[2]);
        else return { events, end: f };
      }
    },
    close() {
      ws.close();
      return closed;
    },
  };
  return client;
}

/** A logged-in raw client. */
export async function loggedIn(tenant, name) {
  const c = await rawClient(tenant);
  const ok = await c.login(name);
  if (ok[2] !== true) throw new Error(`login as ${name} refused: ${ok[3]}`);
  return c;
}

/** An HTTP request to a tenant (remote mode included): {status, headers, body (Buffer), text, json}. */
export function request(tenant, path, { method = 'GET', headers = {}, body } = {}) {
  if (!tenant.remote) {
    const failed = (error) => {
      throw new Error(`${method} ${path}: ${error.message} (${error.cause?.code ?? error.cause?.message ?? 'no cause'})`);
    };
    return fetch(`${tenant.origin}${path}`, { method, headers, body }).catch(failed).then(async (r) => {
      const bytes = Buffer.from(await r.arrayBuffer());
      return answer(r.status, Object.fromEntries(r.headers), bytes);
    });
  }
  return new Promise((resolve, reject) => {
    const req = https.request(
      { host: '127.0.0.1', port: tenant.port, servername: tenant.host, ca: tenant.caPem, method, path, headers: { host: tenant.host, ...headers } },
      (res) => {
        const parts = [];
        res.on('data', (p) => parts.push(p));
        res.on('end', () => resolve(answer(res.statusCode, res.headers, Buffer.concat(parts))));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

function answer(status, headers, body) {
  const text = body.toString('utf8');
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status, headers, body, text, json };
}
