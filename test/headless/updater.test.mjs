// Self-update through tavrin-headless: the feed check, download, minisign verification and the
// replacement of a stand-in AppImage, against an HTTPS update host on loopback. Keys and
// signatures are made by the minisign program for each run. The server also answers as
// REMOTE (a test-network host name routed to it), which stands for the real update host.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import util from 'node:util';

import { HEADLESS, startHeadless } from './headless.mjs';
import { makeTestPki } from './kavel_ws_server.mjs';
import { makeMinisignKey, reply, sign, startUpdateServer, writeStandIn } from './update_server.mjs';

const AI = 'linux-x86_64-appimage';
const SIZE = 300_000;
const REMOTE = 'updates.tavrin.test';
const STAGED = /^\.Tavrin\.AppImage\.update-[0-9A-Za-z]{6}$/;

let pki, server, dir, key, other, pkg, pkgFile, flippedFile;

before(async () => {
  pki = makeTestPki({ names: `DNS:localhost,DNS:${REMOTE}` });
  server = await startUpdateServer(pki);
  dir = mkdtempSync(join(tmpdir(), 'tavrin-updater-'));
  key = makeMinisignKey(dir, 'release');
  other = makeMinisignKey(dir, 'other');
  pkgFile = join(dir, 'new.AppImage');
  pkg = writeStandIn(pkgFile, 'new', { size: SIZE });
  const flipped = Buffer.from(pkg);
  flipped[SIZE - 10] ^= 1;
  flippedFile = join(dir, 'flipped.AppImage');
  writeFileSync(flippedFile, flipped);
  server.route('/pkg/new.AppImage', reply.bytes(pkg));
  server.route('/pkg/flipped.AppImage', reply.bytes(flipped));
});

after(async () => {
  await server?.close();
  pki?.remove();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

let feeds = 0;
// A feed route of its own for each case.
function feedUrl(handler) { return server.route(`/feed/${++feeds}.json`, handler); }
// The same server's URL under the remote host name.
const remote = (url) => url.replace('//localhost:', `//${REMOTE}:`);
function release(platforms, extra = {}) {
  return { version: '0.4.0', notes: 'Fixes', pub_date: '2026-01-31T09:05:00Z', platforms, ...extra };
}
function entry(url, signature = sign(key, pkgFile)) { return { url, signature }; }

// A fresh folder with a stand-in AppImage (the old program) and tavrin-headless pointed at `feed`.
// `install.launch()` starts another tavrin-headless on the same install.
async function withInstall({ feed, appimage = true, pubkey = key.pubkey, command, mode = 0o750, args = [] }, fn) {
  const home = mkdtempSync(join(tmpdir(), 'tavrin-updater-install-'));
  const appDir = join(home, 'apps');
  mkdirSync(appDir);
  const standIn = join(appDir, 'Tavrin.AppImage');
  const old = writeStandIn(standIn, 'old', { mode });
  chmodSync(standIn, mode);
  const apps = [];
  const launch = () => {
    const started = startHeadless({
      args: ['--updater-endpoint', feed, '--updater-pubkey', pubkey, '--updater-ca-file', pki.caFile,
        '--test-host', `${REMOTE}=${server.port}`, ...args],
      env: appimage ? { APPIMAGE: standIn } : {},
      dataDir: join(home, 'data'),
      command: command?.(appDir),
    });
    apps.push(started);
    return started;
  };
  const app = launch();
  const hitsBefore = server.hits.length;
  const install = {
    appDir, standIn, old, launch,
    packageRequested: () => server.hits.slice(hitsBefore).some((p) => p.startsWith('/pkg/')),
    // The stand-in is the old file, with its mode, and nothing was left beside it.
    assertUnchanged() {
      assert.deepEqual(readFileSync(standIn), old);
      assert.equal(statSync(standIn).mode & 0o7777, mode);
      assert.deepEqual(readdirSync(appDir), ['Tavrin.AppImage']);
    },
    assertReplaced() {
      assert.deepEqual(readFileSync(standIn), pkg);
      assert.equal(statSync(standIn).mode & 0o7777, mode);
      assert.deepEqual(readdirSync(appDir), ['Tavrin.AppImage']);
    },
  };
  try {
    await fn(app, install);
  } finally {
    for (const a of apps) await a.close();
    rmSync(home, { recursive: true, force: true });
  }
}

async function rejection(p) {
  try {
    return { ok: await p };
  } catch (e) {
    return { err: e };
  }
}

describe('check', () => {
  const cases = [
    { name: '204 means no update', feed: reply.status(204), ok: null },
    { name: 'the same version is no update', feed: reply.json(release({ [AI]: { url: 'https://localhost/new.AppImage', signature: 'x' } }, { version: '0.3.12' })), ok: null },
    { name: 'an older version is no update', feed: reply.json(release({}, { version: 'v0.3.9' })), ok: null },
    { name: 'a pre-release of this version is no update', feed: reply.json(release({}, { version: '0.3.12-rc.1' })), ok: null },
    { name: 'HTTP 500', feed: reply.json({ error: 'boom' }, 500), err: 'update feed returned HTTP 500' },
    { name: 'not JSON', feed: reply.json('<html>'), err: /^update feed could not be read: / },
    { name: 'not an object', feed: reply.json('[]'), err: 'update feed could not be read: invalid type: sequence, expected a JSON object' },
    { name: 'no platforms', feed: reply.json({ version: '0.4.0' }), err: 'update feed could not be read: missing field `platforms`' },
    { name: 'a version that is not SemVer', feed: reply.json(release({}, { version: 'latest' })), err: 'update feed could not be read: invalid version "latest"' },
    // An AppImage never takes the .deb package, which would be written over it.
    { name: 'no package for this install', feed: reply.json(release({ 'linux-x86_64-deb': { url: 'https://localhost/x.deb', signature: 'x' } })), err: `platform ${AI} was not found in the response` },
    { name: 'a feed redirected to http', feed: reply.redirect('http://localhost:1/latest.json'), err: 'failed to check for updates: redirected to a URL that is not https: http://localhost:1/latest.json' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      await withInstall({ feed: feedUrl(c.feed) }, async (app) => {
        const r = await rejection(app.invoke('plugin:updater|check'));
        if ('ok' in c) assert.deepEqual(r, { ok: c.ok });
        else if (c.err instanceof RegExp) assert.match(r.err, c.err);
        else assert.deepEqual(r, { err: c.err });
      });
    });
  }

  test('the certificate must name the host, and only https feeds are read', async () => {
    const byAddress = server.url('/feed/x.json').replace('localhost', '127.0.0.1');
    for (const feed of [byAddress, 'http://localhost:1/latest.json']) {
      await withInstall({ feed }, async (app) => {
        assert.match((await rejection(app.invoke('plugin:updater|check'))).err, /^failed to check for updates: /);
      });
    }
  });

  test('a key that does not parse fails every command', async () => {
    const feed = feedUrl(reply.json(release({ [AI]: entry(server.url('/pkg/new.AppImage')) })));
    await withInstall({ feed, pubkey: 'bm90IGEga2V5' }, async (app, install) => {
      for (const cmd of ['check', 'download', 'install', 'download_and_install']) {
        const r = await rejection(app.invoke(`plugin:updater|${cmd}`, { id: 1 }));
        assert.match(r.err, /^signature verification failed: the updater's public key could not be read: /, cmd);
      }
      assert.equal(install.packageRequested(), false);
    });
  });
});

describe('install', () => {
  test('an offered update is downloaded, verified ("ED") and put in place of the AppImage', async () => {
    const feed = feedUrl(reply.json(release({
      [AI]: entry(server.url('/pkg/new.AppImage')),
      'linux-x86_64': entry(server.url('/pkg/flipped.AppImage')),
    })));
    await withInstall({ feed }, async (app, install) => {
      const update = await app.invoke('plugin:updater|check');
      assert.deepEqual(update, {
        id: 1, version: '0.4.0', currentVersion: '0.3.12', date: '2026-01-31T09:05:00Z', body: 'Fixes', target: AI,
      });
      assert.equal(await app.invoke('plugin:updater|download_and_install', { id: update.id }), null);
      install.assertReplaced();
      const progress = app.events.filter((e) => e.event === 'updater-download').map((e) => e.payload);
      assert.deepEqual(progress[0], { id: 1, event: 'Started', contentLength: pkg.length });
      assert.deepEqual(progress.at(-1), { id: 1, event: 'Finished' });
      assert.equal(progress.filter((p) => p.event === 'Progress').reduce((n, p) => n + p.chunkLength, 0), pkg.length);
      // The update is used up.
      assert.deepEqual(await rejection(app.invoke('plugin:updater|install', { id: 1 })), { err: 'unknown update 1' });
    });
  });

  test('a legacy ("Ed") signature, the plain target key and an https redirect; download alone replaces nothing', async () => {
    const moved = server.route('/moved/new.AppImage', reply.redirect('/pkg/new.AppImage', 307));
    const feed = feedUrl(reply.json(release({ 'linux-x86_64': entry(moved, sign(key, pkgFile, { legacy: true })) })));
    await withInstall({ feed, mode: 0o755 }, async (app, install) => {
      const { id, target } = await app.invoke('plugin:updater|check');
      assert.equal(target, 'linux-x86_64');
      assert.deepEqual(await rejection(app.invoke('plugin:updater|install', { id })), { err: `update ${id} has not been downloaded` });
      assert.equal(await app.invoke('plugin:updater|download', { id }), null);
      assert.deepEqual(readFileSync(install.standIn), install.old);
      assert.equal(await app.invoke('plugin:updater|install', { id }), null);
      install.assertReplaced();
    });
  });

  const packageUrl = () => server.url('/pkg/new.AppImage');
  const refusals = [
    { name: 'signed with another key', entry: () => entry(packageUrl(), sign(other, pkgFile)),
      err: () => `signature verification failed: the package was signed with key ${other.keyId}, not with the updater key ${key.keyId}` },
    { name: 'a flipped byte', entry: () => entry(server.url('/pkg/flipped.AppImage')),
      err: 'signature verification failed: the signature does not match the package' },
    { name: 'a flipped byte under a legacy signature', entry: () => entry(server.url('/pkg/flipped.AppImage'), sign(key, pkgFile, { legacy: true })),
      err: 'signature verification failed: the signature does not match the package' },
    { name: 'an edited trusted comment',
      entry: () => entry(packageUrl(), sign(key, pkgFile, { edit: (t) => t.replace('trusted comment: tavrin test package', 'trusted comment: tavrin test packagf') })),
      err: 'signature verification failed: the trusted comment does not match its signature' },
    { name: 'a signature that is not minisign', entry: () => entry(packageUrl(), Buffer.from('hello').toString('base64')),
      err: 'signature verification failed: the signature is not a minisign signature file' },
    { name: 'a body cut off', entry: () => entry(server.route('/pkg/cut.AppImage', reply.cut(pkg, 100_000))),
      err: `update download incomplete: 100000 of ${SIZE} bytes` },
    { name: 'more than 1 GiB announced', entry: () => entry(server.route('/pkg/huge.AppImage', reply.announce(2 ** 30 + 1))),
      err: 'update package is too large: 1073741825 bytes, at most 1073741824' },
    { name: 'a package that is not there', entry: () => entry(server.url('/pkg/missing.AppImage')),
      err: 'update download returned HTTP 404' },
    { name: 'a redirect to http', entry: () => entry(server.route('/pkg/to-http', reply.redirect('http://localhost:1/new.AppImage'))),
      err: 'failed to download update: only https URLs are allowed, not http://localhost:1/new.AppImage' },
  ];
  for (const c of refusals) {
    test(`refused, nothing replaced: ${c.name}`, async () => {
      const feed = feedUrl(reply.json(release({ [AI]: c.entry() })));
      await withInstall({ feed }, async (app, install) => {
        const { id } = await app.invoke('plugin:updater|check');
        const r = await rejection(app.invoke('plugin:updater|download_and_install', { id }));
        assert.deepEqual(r, { err: typeof c.err === 'function' ? c.err() : c.err });
        install.assertUnchanged();
      });
    });
  }

  // The packaging step writes the kind into the program file; a copy stands for a .deb install.
  function debProgram(appDir) {
    const bin = readFileSync(HEADLESS);
    const slot = Buffer.from('TAVRIN_PACKAGE_KIND=unknown');
    const at = bin.indexOf(slot);
    assert.ok(at >= 0 && bin.indexOf(slot, at + 1) < 0, 'one package-kind slot in the program');
    Buffer.from('TAVRIN_PACKAGE_KIND=deb\0\0\0\0').copy(bin, at);
    const copy = join(appDir, '..', 'tavrin-headless-deb');
    writeFileSync(copy, bin, { mode: 0o755 });
    return [copy];
  }
  const bothKinds = () => release({
    [AI]: entry(packageUrl()),
    'linux-x86_64-deb': entry(server.url('/pkg/tavrin.deb')),
    'linux-x86_64': entry(packageUrl()),
  });
  const beforeDownload = [
    { name: 'a .deb install', appimage: false, command: debProgram, target: 'linux-x86_64-deb',
      err: 'failed to install package: self-update is not supported for a deb install' },
    { name: 'an unpackaged program', appimage: false, target: 'linux-x86_64',
      err: 'failed to install package: self-update is not supported for a unknown install' },
  ];
  for (const c of beforeDownload) {
    test(`refused before downloading: ${c.name}`, async () => {
      await withInstall({ feed: feedUrl(reply.json(bothKinds())), appimage: c.appimage, command: c.command }, async (app, install) => {
        const { id, target } = await app.invoke('plugin:updater|check');
        assert.equal(target, c.target);
        for (const cmd of ['download', 'download_and_install']) {
          assert.deepEqual(await rejection(app.invoke(`plugin:updater|${cmd}`, { id })), { err: c.err });
        }
        assert.equal(install.packageRequested(), false);
        install.assertUnchanged();
      });
    });
  }

  test('refused before downloading: a directory that cannot take the new file', async (t) => {
    // As root a mode keeps nobody out: the directory is mounted read-only for the program instead.
    const root = process.getuid() === 0;
    const command = root ? (appDir) => ['unshare', '-m', 'sh', '-c', 'mount --bind -o ro "$0" "$0" && exec "$@"', appDir, HEADLESS] : undefined;
    if (root) {
      try { execFileSync('unshare', ['-m', 'true']); } catch { t.skip('no mount namespace here'); return; }
    }
    const feed = feedUrl(reply.json(release({ [AI]: entry(packageUrl()) })));
    await withInstall({ feed, command }, async (app, install) => {
      if (!root) chmodSync(install.appDir, 0o555);
      const { id } = await app.invoke('plugin:updater|check');
      const r = await rejection(app.invoke('plugin:updater|download_and_install', { id }));
      if (!root) chmodSync(install.appDir, 0o755);
      assert.match(r.err, /^the update must be written in the same mount point as the AppImage, and .* does not take it: /);
      assert.equal(install.packageRequested(), false);
      install.assertUnchanged();
    });
  });

  test('one download or install at a time; unknown and missing ids', async () => {
    let release_;
    const held = new Promise((resolve) => { release_ = resolve; });
    const slow = server.route('/pkg/slow.AppImage', (req, res) => { held.then(() => reply.bytes(pkg)(req, res)); });
    const feed = feedUrl(reply.json(release({ [AI]: entry(slow) })));
    await withInstall({ feed }, async (app, install) => {
      const { id } = await app.invoke('plugin:updater|check');
      const first = app.invoke('plugin:updater|download_and_install', { id });
      while (!install.packageRequested()) await new Promise((r) => setTimeout(r, 10));
      for (const cmd of ['download', 'install', 'download_and_install']) {
        assert.deepEqual(await rejection(app.invoke(`plugin:updater|${cmd}`, { id })),
          { err: 'another update is being downloaded or installed' });
      }
      assert.deepEqual(await rejection(app.invoke('plugin:updater|download', { id: 42 })), { err: 'unknown update 42' });
      assert.match((await rejection(app.invoke('plugin:updater|download', {}))).err, /^invalid args `id` for command `download`/);
      release_();
      assert.equal(await first, null);
      install.assertReplaced();
    });
  });
});

describe('one version rule with the page', () => {
  // The table the page's update check is tested against too (web/src/platform/updateVersion.test.ts).
  const table = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../vectors/update-versions.json'), 'utf8'));

  test('a feed is offered exactly when the table ranks it above this version, and refused when the table does', async () => {
    const feeds_ = [
      ...table.ascending.flatMap((same, rank) => same.map((version) => ({ version, rank }))),
      ...table.invalid.map((version) => ({ version, rank: null })),
    ];
    // Every rank as this program's version (in its last spelling), and one that is no version.
    const currents = [...table.ascending.map((same, rank) => ({ version: same.at(-1), rank })), { version: 'latest', rank: null }];
    const platforms = { [AI]: entry(server.url('/pkg/new.AppImage')) };
    const wrong = [];
    const run = async (current) => {
      let published;
      const feed = feedUrl((req, res) => reply.json(release(platforms, { version: published }))(req, res));
      await withInstall({ feed, args: ['--updater-current-version', current.version] }, async (app) => {
        for (const f of feeds_) {
          published = f.version;
          const r = await rejection(app.invoke('plugin:updater|check'));
          const got = 'err' in r ? { err: r.err } : { offered: r.ok?.version ?? null };
          const want = f.rank === null
            ? { err: `update feed could not be read: invalid version "${f.version}"` }
            : { offered: current.rank !== null && f.rank > current.rank ? f.version : null };
          if (!util.isDeepStrictEqual(got, want)) wrong.push(`${current.version} against ${JSON.stringify(f.version)}: ${JSON.stringify(got)}`);
        }
      });
    };
    for (let i = 0; i < currents.length; i += 6) await Promise.all(currents.slice(i, i + 6).map(run));
    assert.deepEqual(wrong, []);
  });
});

describe('a remote update host cannot send the updater to this computer', () => {
  const localPackage = () => server.url('/pkg/new.AppImage');

  test('a remote feed and a package redirected between remote addresses are read and installed', async () => {
    const moved = remote(server.route('/remote/moved.AppImage', reply.redirect(remote(localPackage()))));
    const feed = remote(feedUrl(reply.json(release({ [AI]: entry(moved) }))));
    await withInstall({ feed }, async (app, install) => {
      const { id } = await app.invoke('plugin:updater|check');
      assert.equal(await app.invoke('plugin:updater|download_and_install', { id }), null);
      install.assertReplaced();
    });
  });

  test('a feed redirected to localhost is not followed', async () => {
    const local = feedUrl(reply.json(release({ [AI]: entry(localPackage()) })));
    const feed = remote(feedUrl(reply.redirect(local)));
    await withInstall({ feed }, async (app) => {
      assert.deepEqual(await rejection(app.invoke('plugin:updater|check')), { err: 'failed to check for updates: redirect to a loopback address refused' });
      assert.ok(!server.hits.includes(new URL(local).pathname));
    });
  });

  const refusals = [
    { name: 'a package redirected to localhost', url: () => remote(server.route('/remote/to-local.AppImage', reply.redirect(localPackage()))),
      err: 'failed to download update: redirect to a loopback address refused' },
    { name: 'a package the remote feed lists on localhost', url: localPackage,
      err: 'failed to download update: a package on a loopback address, listed by a remote feed, refused' },
  ];
  for (const c of refusals) {
    test(`refused, nothing fetched from this computer or replaced: ${c.name}`, async () => {
      const feed = remote(feedUrl(reply.json(release({ [AI]: entry(c.url()) }))));
      await withInstall({ feed }, async (app, install) => {
        const { id } = await app.invoke('plugin:updater|check');
        assert.deepEqual(await rejection(app.invoke('plugin:updater|download_and_install', { id })), { err: c.err });
        assert.equal(install.packageRequested(), false);
        install.assertUnchanged();
      });
    });
  }
});

test('a download killed mid-way leaves a temporary that the next check removes; the update then leaves nothing beside the AppImage', async () => {
  const stalled = [];
  const stalls = server.route('/pkg/stalls.AppImage', (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': pkg.length });
    res.write(pkg.subarray(0, 100_000));
    stalled.push(res);
  });
  let platforms = { [AI]: entry(stalls) };
  const feed = feedUrl((req, res) => reply.json(release(platforms))(req, res));
  await withInstall({ feed }, async (first, install) => {
    const staged = () => readdirSync(install.appDir).filter((n) => STAGED.test(n));
    const { id } = await first.invoke('plugin:updater|check');
    void first.request('plugin:updater|download_and_install', { id });
    while (!staged().some((n) => statSync(join(install.appDir, n)).size > 0)) await new Promise((r) => setTimeout(r, 10));
    first.child.stdin.on('error', () => {});
    first.child.kill('SIGKILL');
    await new Promise((r) => first.child.once('exit', r));
    for (const res of stalled) res.destroy();
    assert.equal(staged().length, 1, 'the killed download left its temporary');

    platforms = { [AI]: entry(server.url('/pkg/new.AppImage')) };
    const second = install.launch();
    const offer = await second.invoke('plugin:updater|check');
    assert.deepEqual(readdirSync(install.appDir), ['Tavrin.AppImage']);
    assert.equal(await second.invoke('plugin:updater|download_and_install', { id: offer.id }), null);
    install.assertReplaced();
  });
});
