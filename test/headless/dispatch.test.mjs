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
