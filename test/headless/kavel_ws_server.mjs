// A real WebSocket server (the `ws` package) for the chat socket tests, plain and over TLS with a
// certificate authority made for the test run. The tests drive each server-side socket directly.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The `ws` package comes with the peer tests' dependencies (scripts/install-deps.sh).
const require = createRequire(new URL('../peers/package.json', import.meta.url));
const { WebSocketServer } = require('ws');

// A fresh CA and a server certificate for the DNS name "localhost" only (no IP address), so a
// connection to 127.0.0.1 must fail the host-name check; `names` puts other subject names in.
export function makeTestPki({ names = 'DNS:localhost' } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-ws-pki-'));
  const f = (n) => join(dir, n);
  const ssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  ssl('req', '-x509', ...ec, '-keyout', f('ca.key'), '-out', f('ca.pem'), '-days', '2', '-subj', '/CN=Tavrin WS Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  ssl('req', ...ec, '-keyout', f('server.key'), '-out', f('server.csr'), '-subj', '/CN=localhost');
  writeFileSync(f('ext.cnf'), `subjectAltName=${names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  ssl('x509', '-req', '-in', f('server.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-out', f('server.pem'), '-days', '2', '-extfile', f('ext.cnf'));
  return {
    caFile: f('ca.pem'),
    key: readFileSync(f('server.key')),
    cert: readFileSync(f('server.pem')),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// One server. Each accepted connection is a record { ws, path, received, servername, closed }:
// `received` collects text/binary messages and pongs ({pong: text}); `closed` resolves with
// {code, reason} when the socket has closed.
// `hold(path)` makes handshakes on that path wait until `release(path, accept)` is called.
export async function startWsServer({ tls } = {}) {
  const server = tls ? https.createServer({ key: tls.key, cert: tls.cert }) : http.createServer();
  const connections = [];
  const waiters = [];
  const holds = new Map(); // path -> { pending: [cb] } while held
  let servernames = [];
  if (tls) server.on('secureConnection', (s) => servernames.push(s.servername));
  const wss = new WebSocketServer({
    server,
    maxPayload: 64 * 1024 * 1024,
    verifyClient: (info, cb) => {
      const path = new URL(info.req.url, 'http://x').pathname;
      const hold = holds.get(path);
      if (hold) { hold.pending.push(cb); for (const w of [...waiters]) w(); } else cb(true);
    },
  });
  wss.on('connection', (ws, req) => {
    const url = new URL(req.url, 'http://x');
    const rec = { ws, path: url.pathname, query: url.search, headers: req.headers, received: [] };
    rec.closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
    ws.on('message', (data, isBinary) => {
      rec.received.push(isBinary ? { binary: Buffer.from(data) } : data.toString());
      if (rec.path === '/echo' && !isBinary) ws.send(data.toString());
      for (const w of [...waiters]) w();
    });
    ws.on('pong', (data) => { rec.received.push({ pong: data.toString() }); for (const w of [...waiters]) w(); });
    if (rec.path.startsWith('/greet/')) ws.send('hello from ' + rec.path.slice('/greet/'.length));
    connections.push(rec);
    for (const w of [...waiters]) w();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const scheme = tls ? 'wss' : 'ws';
  return {
    port,
    connections,
    url: (path, host = '127.0.0.1') => `${scheme}://${host}:${port}${path}`,
    get servernames() { return servernames; },
    // Resolves once pred() holds (checked on every server-side happening).
    until(pred, timeoutMs = 10000, what = 'server condition') {
      return new Promise((resolve, reject) => {
        const check = () => {
          const v = pred();
          if (v) { waiters.splice(waiters.indexOf(check), 1); clearTimeout(t); resolve(v); }
        };
        const t = setTimeout(() => { waiters.splice(waiters.indexOf(check), 1); reject(new Error('timed out waiting for ' + what)); }, timeoutMs);
        waiters.push(check);
        check();
      });
    },
    // The n-th connection accepted on `path` (0-based).
    connection(path, n = 0, timeoutMs) {
      return this.until(() => connections.filter((c) => c.path === path)[n], timeoutMs, 'connection on ' + path);
    },
    hold(path) { holds.set(path, { pending: [] }); },
    heldCount(path) { return holds.get(path)?.pending.length ?? 0; },
    release(path, accept = true) {
      const h = holds.get(path);
      holds.delete(path);
      for (const cb of h?.pending ?? []) accept ? cb(true) : cb(false, 403, 'Forbidden');
    },
    async close() {
      for (const c of connections) c.ws.terminate();
      wss.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A server that accepts TCP connections and never says a word: no TLS, no HTTP answer. It counts
// what it accepted and what is still open.
export async function startSilentServer(host = '127.0.0.1') {
  const net = await import('node:net');
  const sockets = new Set();
  let accepted = 0;
  const server = net.createServer((s) => {
    accepted++;
    sockets.add(s);
    s.on('error', () => {});
    s.on('close', () => sockets.delete(s));
    s.resume();  // reads (and drops) what comes, so a closing client is seen at once
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  const port = server.address().port;
  return {
    port,
    get accepted() { return accepted; },
    get open() { return sockets.size; },
    url: (scheme, path = '/') => `${scheme}://${host}:${port}${path}`,
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
