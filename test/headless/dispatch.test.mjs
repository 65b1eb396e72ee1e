import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startHeadless } from './headless.mjs';

test('unknown commands, argument texts and the harness line', async () => {
  const h = startHeadless();
  assert.deepEqual(await h.request('nope'), { id: 1, err: 'Command nope not found' });
  assert.deepEqual(await h.request('write_shell_error_log', {}), {
    id: 2,
    err: 'invalid args `text` for command `write_shell_error_log`: command write_shell_error_log missing required key text',
  });
  assert.equal(await h.invoke('desktop_install_kind', { ignored: true }), 'unknown');
  assert.equal(await h.close(), 0);
  assert.equal(h.stderr.split('\n').filter((l) => l.startsWith('[harness] ')).length, 1);
});

test('replies of task commands started before the end of input still arrive', async () => {
  const h = startHeadless();
  const replies = [h.request('host_http_request', {}), h.request('host_http_sse_stop', {})];
  const closing = h.close();
  const [a, b] = await Promise.all(replies);
  assert.ok('err' in a || 'ok' in a);
  assert.ok('err' in b || 'ok' in b);
  assert.equal(await closing, 0);
});

test('framework commands are checked against the capability of window main', async () => {
  const h = startHeadless();
  assert.deepEqual(await h.request('plugin:window|set_background_color', { color: [0, 0, 0, 255] }), {
    id: 1,
    err: 'Command plugin:window|set_background_color not allowed by ACL',
  });
  assert.equal((await h.request('plugin:opener|open_path', { path: '/' })).err, 'Command plugin:opener|open_path not allowed by ACL');
  // Allowed commands reach their plugin, which has nothing to act on without a window.
  assert.match((await h.request('plugin:opener|open_url', { url: 'https://example.test/' })).err, /not supported without a window/);
  // Allowed commands that no plugin of this platform serves, and names nobody knows.
  for (const cmd of ['plugin:path|join', 'plugin:menu|new', 'plugin:tray|new', 'plugin:webview|get_all_webviews']) {
    assert.equal((await h.request(cmd, {})).err, 'not supported on this platform', cmd);
  }
  assert.equal((await h.request('plugin:nope|x')).err, 'Command plugin:nope|x not allowed by ACL');
  assert.equal((await h.request('nope_either')).err, 'Command nope_either not found');
  // The program's own commands are not subject to it.
  assert.equal(await h.invoke('desktop_install_kind'), 'unknown');
  assert.equal(await h.close(), 0);
});

test('the shell error log: one line feed after each report, APPIMAGE wins the install kind', async () => {
  const { readFileSync, statSync } = await import('node:fs');
  const h = startHeadless({ env: { APPIMAGE: '' } });
  assert.equal(await h.invoke('desktop_install_kind'), 'appimage');
  assert.equal(await h.invoke('write_shell_error_log', { text: 'boom\n  at x' }), null);
  assert.equal(await h.invoke('write_shell_error_log', { text: '' }), null);
  const log = readFileSync(h.dataDir + '/shell-error-boundary.log', 'utf8');
  assert.equal(log, 'boom\n  at x\n\n');
  assert.equal(statSync(h.dataDir).mode & 0o777, 0o700);
  assert.equal(await h.close(), 0);
});
