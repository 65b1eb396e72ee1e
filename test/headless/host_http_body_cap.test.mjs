// A response body past the cap (64 MiB as text, 256 MiB as bytes) ends the request, and the
// program never holds much more than the cap: its peak resident memory (VmHWM in /proc) is read
// after a server that never stops sending.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { startHeadless } from './headless.mjs';

const MiB = 1 << 20;
const TEXT_CAP = 64 * MiB;
const BINARY_CAP = 256 * MiB;

let server, base, h;
const sent = new Map(); // path -> bytes written before the client went away
before(async () => {
  const piece = Buffer.alloc(MiB, 'a');
  server = http.createServer((req, res) => {
    const u = new URL(req.url, 'http://x');
    if (u.pathname === '/api/endless') {
      // Sends until the client goes away, at most 2 GiB.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      let n = 0;
      const pump = () => {
        while (n < 2048 * MiB && !res.destroyed) {
          n += piece.length;
          sent.set(req.url, n);
          if (!res.write(piece)) return res.once('drain', pump);
        }
        res.end();
      };
      res.on('close', () => sent.set(req.url, n));
      pump();
    } else {
      // /api/size?n=…: exactly n bytes, with their length announced.
      const n = Number(u.searchParams.get('n'));
      res.writeHead(200, { 'Content-Length': n });
      res.end(Buffer.alloc(n, 'b'));
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}`;
  // A busy machine moves these bodies slowly: the text limit as long as the bytes one.
  h = startHeadless({ args: ['--http-timeout-ms', '120000'] });
});
after(async () => {
  assert.equal(await h.close(), 0);
  server.closeAllConnections?.();
  await new Promise((r) => server.close(r));
});

const peakMiB = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${h.child.pid}/status`, 'utf8'))[1]) / 1024;
const get = (path, binaryResponse) =>
  h.request('host_http_request', { request: { method: 'GET', url: base + path, headers: {}, binaryResponse } });

test('a body past the cap fails, and memory stays within a few times the cap', async () => {
  const tooLarge = 'host request failed: response body too large';
  // VmHWM only grows: the text case is measured first.
  for (const [binary, cap, path] of [[false, TEXT_CAP, '/api/endless?text'], [true, BINARY_CAP, '/api/endless?bytes']]) {
    const r = await get(path, binary);
    assert.equal(r.err, tooLarge, path);
    const peak = peakMiB();
    assert.ok(peak < (3 * cap) / MiB, `peak ${peak} MiB after ${path}`);
    assert.ok(sent.get(path) > cap, 'the server got past the cap');
  }
});

test('a body of exactly the cap is returned; one byte more is refused', async () => {
  let r = await get(`/api/size?n=${TEXT_CAP}`, false);
  assert.equal(r.ok?.body.length, TEXT_CAP);
  r = await get(`/api/size?n=${TEXT_CAP + 1}`, false);
  assert.equal(r.err, 'host request failed: response body too large');
});
