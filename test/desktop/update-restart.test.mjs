// A restart after an update runs the new program: the real GTK window (under Xvfb) runs a page that
// checks the test update host, downloads and installs the signed package over a stand-in AppImage,
// and restarts; the restart must exec the new stand-in, which writes a marker.
//
// Run: ctest --test-dir <build> -R desktop_update_restart (ctest starts it under xvfb-run).
//   TAVRIN_DESKTOP_TEST   the test program (tavrin-desktop-test)
//   TAVRIN_DESKTOP_PAGES  test/desktop/pages
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { makeTestPki } from '../headless/kavel_ws_server.mjs';
import { makeMinisignKey, reply, sign, startUpdateServer, writeStandIn } from '../headless/update_server.mjs';

const PROGRAM = process.env.TAVRIN_DESKTOP_TEST;
const PAGES = process.env.TAVRIN_DESKTOP_PAGES;

let pki, server, tmp;
before(async () => {
  pki = makeTestPki();
  server = await startUpdateServer(pki);
  tmp = mkdtempSync(join(tmpdir(), 'tavrin-update-restart-'));
});
after(async () => {
  await server?.close();
  pki?.remove();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

test('after download_and_install, plugin:process|restart runs the new AppImage', async () => {
  const key = makeMinisignKey(tmp, 'release');
  const pkgFile = join(tmp, 'new.AppImage');
  const pkg = writeStandIn(pkgFile, 'new', { size: 200_000 });
  const feed = server.route('/platform/latest.json', reply.json({
    version: '0.4.0',
    platforms: { 'linux-x86_64-appimage': { url: server.route('/platform/Tavrin.AppImage', reply.bytes(pkg)), signature: sign(key, pkgFile) } },
  }));
  const apps = join(tmp, 'apps');
  mkdirSync(apps);
  const standIn = join(apps, 'Tavrin.AppImage');
  writeStandIn(standIn, 'old', { mode: 0o750 });
  const marker = join(tmp, 'marker');

  const child = spawn(PROGRAM, ['pages', PAGES, 'update.html'], {
    env: {
      ...process.env,
      APPIMAGE: standIn,
      TAVRIN_TEST_MARKER: marker,
      TAVRIN_TEST_DATA_DIR: join(tmp, 'data'),
      TAVRIN_TEST_UPDATER_ENDPOINT: feed,
      TAVRIN_TEST_UPDATER_PUBKEY: key.pubkey,
      TAVRIN_TEST_UPDATER_CA_FILE: pki.caFile,
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      LIBGL_ALWAYS_SOFTWARE: '1',
      NO_AT_BRIDGE: '1',
      PLATFORM_SKIP_HARNESS_SPAWN: '1',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const timer = setTimeout(() => child.kill('SIGKILL'), 90_000);
  const code = await new Promise((resolve) => child.on('exit', (c) => resolve(c)));
  clearTimeout(timer);
  const context = `stdout:\n${out}\nstderr:\n${err}`;

  assert.match(out, /^REPORT check ok /m, context);
  assert.match(out, /^REPORT download_and_install ok /m, context);
  assert.equal(code, 0, context);
  // The same process, now the new stand-in, with the program's arguments.
  assert.equal(readFileSync(marker, 'utf8'), `new pages ${PAGES} update.html\n`, context);
  assert.deepEqual(readFileSync(standIn), pkg);
  assert.equal(statSync(standIn).mode & 0o7777, 0o750);
  assert.deepEqual(readdirSync(apps), ['Tavrin.AppImage']);
});
