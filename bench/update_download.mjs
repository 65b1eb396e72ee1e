// Self-update download and verification: `plugin:updater|download` of a package signed with a
// prehashed ("ED") minisign signature from an HTTPS host on loopback, through tavrin-headless, for
// two sizes; the peak memory of the program (VmHWM) must not grow with the package.
//
//   node bench/update_download.mjs path/to/tavrin-headless [MiB ...]   (default 32 256)
//
// `download` streams to a file beside the stand-in AppImage, hashing as it goes, and verifies;
// `install` (timed apart) is the fsync and the rename. The curl program reading the same route into
// /dev/null shows what the loopback host can deliver.
import { mkdtempSync, openSync, readFileSync, rmSync, statSync, writeSync, closeSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { promisify } from 'node:util';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { makeTestPki } from '../test/headless/kavel_ws_server.mjs';
import { makeMinisignKey, sign, startUpdateServer, writeStandIn } from '../test/headless/update_server.mjs';

process.env.TAVRIN_HEADLESS = process.argv[2] ?? process.env.TAVRIN_HEADLESS;
const { startHeadless } = await import('../test/headless/headless.mjs');
const sizes = (process.argv.length > 3 ? process.argv.slice(3) : ['32', '256']).map(Number);
const MiB = 1 << 20;

const tmp = mkdtempSync(join(tmpdir(), 'tavrin-update-bench-'));
const pki = makeTestPki();
const server = await startUpdateServer(pki);
const key = makeMinisignKey(tmp, 'bench');

function writePackage(file, mib) {
  const fd = openSync(file, 'w');
  const chunk = Buffer.alloc(MiB);
  for (let i = 0; i < mib; i++) writeSync(fd, randomFillSync(chunk));
  closeSync(fd);
}

function vmHwmKiB(pid) {
  const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB/m);
  return Number(m[1]);
}

const rows = [];
try {
  for (const mib of sizes) {
    const file = join(tmp, `pkg-${mib}.AppImage`);
    writePackage(file, mib);
    const signature = sign(key, file);
    const length = statSync(file).size;
    // Served from memory in 1 MiB writes: a file stream would make the server the bottleneck.
    const body = readFileSync(file);
    const url = server.route(`/pkg/${mib}.AppImage`, (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': length });
      let at = 0;
      const more = () => {
        while (at < length) {
          const chunk = body.subarray(at, Math.min(at + MiB, length));
          at += chunk.length;
          if (!res.write(chunk)) return res.once('drain', more);
        }
        res.end();
      };
      more();
    });
    const feed = server.route(`/feed/${mib}.json`, (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ version: '99.0.0', platforms: { 'linux-x86_64-appimage': { url, signature } } }));
    });
    const standIn = join(tmp, `Tavrin-${mib}.AppImage`);
    writeStandIn(standIn, 'old');
    const app = startHeadless({
      args: ['--updater-endpoint', feed, '--updater-pubkey', key.pubkey, '--updater-ca-file', pki.caFile],
      env: { APPIMAGE: standIn },
      dataDir: join(tmp, `data-${mib}`),
    });
    // The host's own ceiling: the curl program reading the same route into /dev/null.
    const curl = await promisify(execFile)('curl', ['-s', '--cacert', pki.caFile, '-o', '/dev/null', '-w', '%{speed_download}', url]);
    const { id } = await app.invoke('plugin:updater|check');
    const before = vmHwmKiB(app.child.pid);
    let t0 = performance.now();
    await app.invoke('plugin:updater|download', { id });
    const downloadMs = performance.now() - t0;
    const peak = vmHwmKiB(app.child.pid);
    t0 = performance.now();
    await app.invoke('plugin:updater|install', { id });
    const installMs = performance.now() - t0;
    await app.close();
    if (statSync(standIn).size !== length) throw new Error('the package was not installed');
    rows.push({ MiB: mib, 'download+verify MB/s': Math.round(length / 1e6 / (downloadMs / 1000)),
      'curl to /dev/null MB/s': Math.round(Number(curl.stdout) / 1e6),
      'download+verify s': (downloadMs / 1000).toFixed(2), 'install (fsync, rename) s': (installMs / 1000).toFixed(2),
      'peak RSS before MiB': (before / 1024).toFixed(1), 'peak RSS after MiB': (peak / 1024).toFixed(1) });
    rmSync(file);
    rmSync(standIn);
  }
} finally {
  await server.close();
  pki.remove();
  rmSync(tmp, { recursive: true, force: true });
}
console.table(rows);
