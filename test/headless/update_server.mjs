// The update host of the self-update tests: an HTTPS server on loopback (certificate for
// "localhost" from a CA made for the run) whose routes the tests set, and minisign keys and
// signatures made with the minisign program at test time.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { join } from 'node:path';

// A key pair without password in `dir`. `pubkey` is the form the application record holds: the
// base64 of the public-key file.
export function makeMinisignKey(dir, name) {
  const pub = join(dir, `${name}.pub`);
  const sec = join(dir, `${name}.key`);
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', sec], { stdio: ['ignore', 'ignore', 'pipe'] });
  const pubText = readFileSync(pub, 'utf8');
  // minisign's comment drops leading zeros of the key id; our texts always show its 16 digits.
  const keyId = pubText.match(/public key ([0-9A-F]+)/)[1].padStart(16, '0');
  return { pub, sec, pubkey: Buffer.from(pubText).toString('base64'), keyId };
}

// The base64 of the signature file of `file` (prehashed "ED" unless `legacy`), as a feed carries
// it. `edit` may change the signature file's text before it is encoded.
export function sign(key, file, { legacy = false, comment = 'tavrin test package', edit = (t) => t } = {}) {
  const out = `${file}.${legacy ? 'legacy' : 'prehashed'}.minisig`;
  execFileSync('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', key.sec, '-m', file, '-x', out, '-t', comment],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  return Buffer.from(edit(readFileSync(out, 'utf8'))).toString('base64');
}

// Writes a stand-in AppImage: a shell script that appends `marker text` and its arguments to the
// file named by $TAVRIN_TEST_MARKER, padded with a comment to `size` bytes.
export function writeStandIn(path, text, { size = 0, mode = 0o755 } = {}) {
  let body = `#!/bin/sh\necho "${text} $*" >> "$TAVRIN_TEST_MARKER"\nexit 0\n`;
  if (size > body.length) body += '#' + 'x'.repeat(size - body.length - 2) + '\n';
  writeFileSync(path, body, { mode });
  return Buffer.from(body);
}

// Route handlers.
export const reply = {
  json: (doc, status = 200) => (req, res) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(typeof doc === 'string' ? doc : JSON.stringify(doc));
  },
  status: (status) => (req, res) => { res.writeHead(status); res.end(); },
  bytes: (buf) => (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': buf.length });
    res.end(buf);
  },
  // Announces the whole length, sends `keep` bytes, then drops the connection.
  cut: (buf, keep) => (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': buf.length });
    res.write(buf.subarray(0, keep), () => setTimeout(() => res.socket.destroy(), 50));
  },
  // Announces a length and sends nothing.
  announce: (length) => (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': length });
    res.flushHeaders();
    setTimeout(() => res.socket.destroy(), 200);
  },
  redirect: (location, status = 302) => (req, res) => { res.writeHead(status, { Location: location }); res.end(); },
};

export async function startUpdateServer(pki) {
  const routes = new Map();
  const hits = [];
  const server = https.createServer({ key: pki.key, cert: pki.cert }, (req, res) => {
    const path = new URL(req.url, 'https://x').pathname;
    hits.push(path);
    const handler = routes.get(path);
    if (handler) handler(req, res);
    else { res.writeHead(404); res.end(); }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    port,
    hits,
    url: (path) => `https://localhost:${port}${path}`,
    route(path, handler) { routes.set(path, handler); return this.url(path); },
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
