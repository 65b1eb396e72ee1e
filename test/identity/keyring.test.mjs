// tavrin-headless with the desktop's Secret Service (run by run-in-session.sh with an unlocked
// gnome-keyring): new identities are sealed with a keyring item, and a later process opens them.
import assert from 'node:assert/strict';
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
