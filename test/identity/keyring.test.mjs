// tavrin-headless with the desktop's Secret Service (run by run-in-session.sh with an unlocked
// gnome-keyring): new identities are sealed with a keyring item, and a later process opens them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { startHeadless } from '../headless/headless.mjs';

test('identities sealed with the Secret Service open in a later process', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-identity-keyring-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const dataDir = join(root, 'data');
  const keyFile = join(root, 'state', 'identity-wrapping-key');
  const args = ['--identity-key-file', keyFile];

  const h = startHeadless({ dataDir, args });
  const made = await h.invoke('identity_get_or_create');
  assert.equal(made.created, true);
  const ev = await h.invoke('identity_sign_event', { request: { kind: 1, content: 'k', tags: [], created_at: 5 } });
  assert.equal(await h.close(), 0);
  assert.doesNotMatch(h.stderr, /^identity: /m);
  assert.equal(existsSync(keyFile), false);
  assert.match(JSON.parse(readFileSync(join(dataDir, 'identity.json'), 'utf8')).secret_key_hex, /^sealed:v1:secret-service:/);

  const h2 = startHeadless({ dataDir, args: [...args, '--identity-key-store', 'secret-service'] });
  assert.deepEqual(await h2.invoke('identity_get_or_create'), { public_key: made.public_key, created: false });
  assert.deepEqual(await h2.invoke('identity_sign_event', { request: { kind: 1, content: 'k', tags: [], created_at: 5 } }), ev);
  assert.equal(await h2.close(), 0);
});

// The Secret Service items of a data directory, as the service itself lists them.
function itemsFor(dataDir) {
  const out = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', '/org/freedesktop/secrets', '--method', 'org.freedesktop.Secret.Service.SearchItems',
    `{'data-dir': '${dataDir}'}`], { encoding: 'utf8' });
  return out.match(/\/org\/freedesktop\/secrets\/collection\/[^'"]+/g) ?? [];
}

test('processes racing to create the identity leave one keyring item', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-identity-keyring-race-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  const dataDir = join(root, 'data');
  // Twelve processes at once may keep a busy machine's keyring longer than the program's usual
  // 3 s for an answer; the race is what this test is about, not that bound.
  const args = ['--identity-key-file', join(root, 'state', 'identity-wrapping-key'), '--identity-key-store', 'secret-service',
    '--identity-keyring-bound', '60000'];
  const procs = Array.from({ length: 12 }, () => startHeadless({ dataDir, args }));
  // All running before any asks, so that their first calls meet.
  await Promise.all(procs.map((h) => h.invoke('desktop_install_kind')));
  const answers = await Promise.all(procs.map((h) => h.invoke('identity_get_or_create')));
  for (const h of procs) assert.equal(await h.close(), 0);
  assert.equal(new Set(answers.map((a) => a.public_key)).size, 1);
  assert.ok(answers.filter((a) => a.created).length <= 1);
  assert.equal(itemsFor(dataDir).length, 1);

  // The item that stayed is the one the identity uses.
  const h = startHeadless({ dataDir, args });
  assert.deepEqual(await h.invoke('identity_get_or_create'), { public_key: answers[0].public_key, created: false });
  assert.equal(await h.close(), 0);
});
