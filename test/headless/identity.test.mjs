// The identity commands through tavrin-headless: creation, the file on disk, argument texts,
// signing, and simultaneous first calls from several processes.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { startHeadless } from './headless.mjs';

function scratch() {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-identity-'));
  return { root, dataDir: join(root, 'data'), keyFile: join(root, 'state', 'identity-wrapping-key') };
}

function start(s, extra = []) {
  return startHeadless({ dataDir: s.dataDir, args: ['--identity-key-store', 'key-file', '--identity-key-file', s.keyFile, ...extra] });
}

function idText(e) {
  return JSON.stringify([0, e.pubkey, e.created_at, e.kind, e.tags, e.content]);
}

test('first call creates a sealed identity, later calls and processes load it', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const h = start(s);
  const first = await h.invoke('identity_get_or_create');
  assert.deepEqual(Object.keys(first), ['public_key', 'created']);
  assert.equal(first.created, true);
  assert.match(first.public_key, /^[0-9a-f]{64}$/);
  assert.deepEqual(await h.invoke('identity_get_or_create', { ignored: 1 }), { public_key: first.public_key, created: false });
  assert.equal(await h.close(), 0);

  const text = readFileSync(join(s.dataDir, 'identity.json'), 'utf8');
  const stored = JSON.parse(text);
  assert.deepEqual(Object.keys(stored), ['secret_key_hex', 'public_key_hex']);
  assert.equal(text, JSON.stringify(stored, null, 2));
  assert.match(stored.secret_key_hex, /^sealed:v1:key-file:[0-9a-f]{32}:[0-9a-f]{24}:[0-9a-f]{96}$/);
  assert.equal(stored.public_key_hex, first.public_key);
  assert.equal(statSync(s.dataDir).mode & 0o777, 0o700);
  assert.equal(statSync(join(s.dataDir, 'identity.json')).mode & 0o777, 0o600);
  assert.equal(statSync(s.keyFile).mode & 0o777, 0o600);
  // Nothing in the data directory holds anything that reads as a plain secret.
  for (const name of readdirSync(s.dataDir)) {
    assert.doesNotMatch(readFileSync(join(s.dataDir, name), 'utf8'), /"[0-9a-fA-F]{64}",\n  "public/);
  }

  const h2 = start(s);
  assert.deepEqual(await h2.invoke('identity_get_or_create'), { public_key: first.public_key, created: false });
  const ev = await h2.invoke('identity_sign_event', { request: { kind: 1, content: 'x', tags: [] } });
  assert.equal(ev.pubkey, first.public_key);
  assert.equal(await h2.close(), 0);
  assert.equal(readFileSync(join(s.dataDir, 'identity.json'), 'utf8'), text);
});

test('argument texts of identity_sign_event', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const h = start(s);
  const pre = 'invalid args `request` for command `identity_sign_event`: ';
  const cases = [
    [{}, 'command identity_sign_event missing required key request'],
    [{ request: { kind: 65536, content: '', tags: [] } }, 'invalid value: integer `65536`, expected u16'],
    [{ request: { kind: -1, content: '', tags: [] } }, 'invalid value: integer `-1`, expected u16'],
    [{ request: { kind: 1.5, content: '', tags: [] } }, 'invalid type: floating point `1.5`, expected u16'],
    [{ request: { kind: '1', content: '', tags: [] } }, 'invalid type: string "1", expected u16'],
    [{ request: { kind: 1, content: '', tags: [], created_at: -1 } }, 'invalid value: integer `-1`, expected u64'],
    [{ request: { kind: 1, content: '', tags: [], created_at: 1.5 } }, 'invalid type: floating point `1.5`, expected u64'],
    [{ request: { content: '', tags: [] } }, 'missing field `kind`'],
    [{ request: { kind: 1, tags: [] } }, 'missing field `content`'],
    [{ request: { kind: 1, content: '' } }, 'missing field `tags`'],
    [{ request: [1, 'c'] }, 'invalid length 2, expected struct SignEventRequest with 4 elements'],
    [{ request: [1, 'c', [], 1, 2] }, 'invalid length 5, expected fewer elements in array'],
    [{ request: 'x' }, 'invalid type: string "x", expected struct SignEventRequest'],
  ];
  for (const [args, cause] of cases) {
    const r = await h.request('identity_sign_event', args);
    assert.equal(r.err, pre + cause, JSON.stringify(args));
  }
  // Refused requests sign nothing, so no identity was made.
  assert.equal(existsSync(join(s.dataDir, 'identity.json')), false);
  assert.equal(existsSync(s.keyFile), false);
  assert.equal(await h.close(), 0);
});

test('signing: time, determinism, array form, ignored keys, a damaged file', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const h = start(s);
  const before = Math.floor(Date.now() / 1000);
  const a = await h.invoke('identity_sign_event', { request: { kind: 1, content: 'c', tags: [] } });
  const b = await h.invoke('identity_sign_event', { request: { kind: 1, content: 'c', tags: [], created_at: null } });
  const after = Math.floor(Date.now() / 1000);
  for (const e of [a, b]) {
    assert.deepEqual(Object.keys(e), ['id', 'pubkey', 'created_at', 'kind', 'tags', 'content', 'sig']);
    assert.ok(e.created_at >= before && e.created_at <= after);
    assert.equal(e.id, createHash('sha256').update(idText(e)).digest('hex'));
    assert.match(e.sig, /^[0-9a-f]{128}$/);
  }
  const { public_key } = await h.invoke('identity_get_or_create');
  assert.equal(a.pubkey, public_key);

  const req = { kind: 7, content: 'same', tags: [['e', 'x']], created_at: 0 };
  const one = await h.invoke('identity_sign_event', { request: req });
  const two = await h.invoke('identity_sign_event', { request: { ...req, id: 'ff'.repeat(32), pubkey: 'aa'.repeat(32), sig: 'no' } });
  assert.deepEqual(two, one);
  assert.equal(one.created_at, 0);
  assert.deepEqual(await h.invoke('identity_sign_event', { request: [7, 'same', [['e', 'x']], 0] }), one);
  const three = await h.invoke('identity_sign_event', { request: [7, 'same', [['e', 'x']]] });
  assert.ok(three.created_at >= before);
  assert.equal(await h.close(), 0);

  // A damaged file fails every call with the same text and is left as it is.
  const file = join(s.dataDir, 'identity.json');
  writeFileSync(file, '{"secret_key_hex": "' + '0'.repeat(63) + '", "public_key_hex": ""}');
  const h2 = start(s);
  for (const cmd of ['identity_get_or_create', 'identity_sign_event']) {
    const r = await h2.request(cmd, { request: { kind: 1, content: '', tags: [] } });
    assert.equal(r.err, 'decode secret: Odd number of digits');
  }
  assert.equal(await h2.close(), 0);
  assert.equal(readFileSync(file, 'utf8'), '{"secret_key_hex": "' + '0'.repeat(63) + '", "public_key_hex": ""}');
});

test('simultaneous first calls from many processes make one identity', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const procs = Array.from({ length: 8 }, () => start(s));
  const answers = await Promise.all(procs.map((h) => Promise.all([
    h.invoke('identity_get_or_create'),
    h.invoke('identity_sign_event', { request: { kind: 1, content: 'race', tags: [], created_at: 1 } }),
  ])));
  for (const h of procs) assert.equal(await h.close(), 0);
  const keys = new Set(answers.map(([info, ev]) => { assert.equal(ev.pubkey, info.public_key); return info.public_key; }));
  assert.equal(keys.size, 1);
  assert.ok(answers.filter(([info]) => info.created).length <= 1);
  assert.deepEqual(new Set(answers.map(([, ev]) => ev.sig)).size, 1);
  assert.deepEqual(readdirSync(s.dataDir), ['identity.json']);
});

test('without a Secret Service the key file is used and named once on standard error', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const runtime = join(s.root, 'run');
  mkdirSync(runtime);
  const h = startHeadless({
    dataDir: s.dataDir,
    args: ['--identity-key-file', s.keyFile],
    env: { DBUS_SESSION_BUS_ADDRESS: '', XDG_RUNTIME_DIR: runtime },
  });
  await h.invoke('identity_get_or_create');
  await h.invoke('identity_sign_event', { request: { kind: 1, content: '', tags: [] } });
  assert.equal(await h.close(), 0);
  const lines = h.stderr.split('\n').filter((l) => l.startsWith('identity: '));
  assert.deepEqual(lines, [`identity: no session bus; the identity secret is sealed with the key file ${s.keyFile} instead`]);
  assert.match(JSON.parse(readFileSync(join(s.dataDir, 'identity.json'), 'utf8')).secret_key_hex, /^sealed:v1:key-file:/);
});

test('without a data directory both commands fail with the resolution text', async () => {
  const { spawn } = await import('node:child_process');
  const env = { ...process.env, PLATFORM_SKIP_HARNESS_SPAWN: '1' };
  delete env.HOME;
  delete env.XDG_DATA_HOME;
  const child = spawn(process.env.TAVRIN_HEADLESS, ['--identity-key-store', 'key-file', '--identity-key-file', join(tmpdir(), 'unused-key')], { env });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stdin.end([
    JSON.stringify({ id: 1, cmd: 'identity_get_or_create', args: {} }),
    JSON.stringify({ id: 2, cmd: 'identity_sign_event', args: { request: { kind: 1, content: '', tags: [] } } }),
  ].join('\n') + '\n');
  await new Promise((resolve) => child.on('exit', resolve));
  const replies = out.trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(replies, [
    { id: 1, err: 'resolve app data dir: no home directory (HOME is not set)' },
    { id: 2, err: 'resolve app data dir: no home directory (HOME is not set)' },
  ]);
});

test('an identity.json that is not a small regular file fails at once and nothing is created', async (t) => {
  const s = scratch();
  t.after(() => rmSync(s.root, { recursive: true, force: true }));
  const file = join(s.dataDir, 'identity.json');
  const cases = [
    ['symbolic link to /dev/zero', () => symlinkSync('/dev/zero', file), 'is a symbolic link (not followed)'],
    // A FIFO nobody writes to: an ordinary open would wait for a writer for ever.
    ['FIFO', () => execFileSync('mkfifo', [file]), 'not a regular file (a FIFO)'],
    ['directory', () => mkdirSync(file), 'not a regular file (a directory)'],
    ['1 MiB file', () => writeFileSync(file, ' '.repeat(1 << 20)), 'file too large (more than 65536 bytes)'],
  ];
  for (const [name, make, cause] of cases) {
    rmSync(s.dataDir, { recursive: true, force: true });
    mkdirSync(s.dataDir, { recursive: true });
    make();
    const h = start(s);
    const r = await h.request('identity_get_or_create');
    assert.equal(r.err, `read identity: ${cause}`, name);
    const signed = await h.request('identity_sign_event', { request: { kind: 1, content: '', tags: [] } });
    assert.equal(signed.err, `read identity: ${cause}`, name);
    // Still answering.
    assert.equal(await h.invoke('desktop_install_kind'), 'unknown', name);
    assert.equal(await h.close(), 0, name);
    assert.deepEqual(readdirSync(s.dataDir), ['identity.json'], name);
    assert.equal(existsSync(s.keyFile), false, name);
  }
});

// Every file the key store makes is complete or absent, whenever the process is killed.
test('kills during identity creation leave complete files or none, and no temporary file', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-identity-kills-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const runs = Array.from({ length: 200 }, (_, i) => ({
    dataDir: join(root, `data-${i}`), keyFile: join(root, `state-${i}`, 'identity-wrapping-key'),
  }));
  const inBatches = async (fn) => {
    for (let i = 0; i < runs.length; i += 8) await Promise.all(runs.slice(i, i + 8).map(fn));
  };
  await inBatches(async (s) => {
    const h = start(s);
    h.request('identity_get_or_create');
    await new Promise((r) => setTimeout(r, Math.random() * 40));
    h.child.kill('SIGKILL');
    await new Promise((r) => h.child.once('exit', r));
  });
  const leftovers = (s) => [s.dataDir, dirname(s.keyFile)].flatMap((d) => (existsSync(d) ? readdirSync(d) : []));
  const temporaries = runs.flatMap(leftovers).filter((n) => n.endsWith('.tmp'));
  assert.deepEqual(temporaries, []);
  for (const s of runs) {
    for (const n of leftovers(s)) assert.ok(['identity.json', 'identity-wrapping-key'].includes(n), n);
  }

  // The next start finds what the killed one left, or makes it.
  let loaded = 0;
  await inBatches(async (s) => {
    const had = existsSync(join(s.dataDir, 'identity.json'));
    const h = start(s);
    const r = await h.invoke('identity_get_or_create');
    assert.equal(r.created, !had);
    loaded += had ? 1 : 0;
    assert.equal(await h.close(), 0);
    assert.deepEqual(leftovers(s).sort(), ['identity-wrapping-key', 'identity.json']);
  });
  t.diagnostic(`${loaded} of ${runs.length} killed runs had finished the identity`);
});
