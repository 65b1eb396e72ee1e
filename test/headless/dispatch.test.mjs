import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, openSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { HEADLESS, startHeadless } from './headless.mjs';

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
  assert.equal((await h.request('plugin:speech|start', { session: 's' })).err, 'plugin:speech|start is not supported without a window');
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

// Runs tavrin-headless on `input` (a list of pieces written one after the other, or a file's
// path) and returns its reply lines.
async function runOn(input) {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-stdin-'));
  try {
    const stdin = typeof input === 'string' ? openSync(input, 'r') : 'pipe';
    const child = spawn(HEADLESS, ['--data-dir', join(dir, 'data')], {
      env: { ...process.env, PLATFORM_SKIP_HARNESS_SPAWN: '1' },
      stdio: [stdin, 'pipe', 'ignore'],
    });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const exited = new Promise((resolve) => child.on('exit', resolve));
    if (typeof input !== 'string') {
      for (const piece of input) {
        child.stdin.write(piece);
        await sleep(20);
      }
      child.stdin.end();
    }
    assert.equal(await exited, 0);
    return out.split('\n').filter((l) => l).map((l) => JSON.parse(l));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('standard input: lines split across reads, a last line without its line feed, a long line, a file', async () => {
  const kind = (id) => JSON.stringify({ id, cmd: 'desktop_install_kind' });
  const long = 'é'.repeat(600 * 1024);  // 1.2 MB on one line
  const sign = JSON.stringify({ id: 3, cmd: 'identity_sign_event', args: { request: { kind: 1, content: long, tags: [] } } });
  const cases = [
    { name: 'split and unterminated', input: [kind(1).slice(0, 5), kind(1).slice(5) + '\n\n' + kind(2).slice(0, 9), kind(2).slice(9)], ids: [1, 2] },
    { name: 'long line in pieces', input: [sign.slice(0, 70000), sign.slice(70000) + '\n' + 'not json\n' + kind(4)], ids: [3, null, 4] },
  ];
  for (const c of cases) {
    const replies = await runOn(c.input);
    // (an unreadable line is answered at once, a command's reply on the next turn of the loop)
    assert.deepEqual(replies.map((r) => String(r.id)).sort(), c.ids.map(String).sort(), c.name);
    for (const r of replies) if (r.id !== null) assert.ok('ok' in r, c.name + ': ' + JSON.stringify(r).slice(0, 200));
    const signed = replies.find((r) => r.id === 3);
    if (signed) assert.equal(signed.ok.content, long);
    const bad = replies.find((r) => r.id === null);
    if (bad) assert.match(bad.err, /^invalid request line: /);
  }
  // Standard input a regular file (which cannot be watched) and an empty one.
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-stdin-file-'));
  try {
    writeFileSync(join(dir, 'requests'), kind(1) + '\n' + kind(2));
    assert.deepEqual((await runOn(join(dir, 'requests'))).map((r) => [r.id, r.ok]), [[1, 'unknown'], [2, 'unknown']]);
    assert.deepEqual(await runOn('/dev/null'), []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('every line gets one reply: lone surrogate escapes read as U+FFFD, JSON that is no request keeps its id', async () => {
  // JSON.stringify writes a string cut inside a surrogate pair with a lone surrogate escape; the
  // request goes through as TextEncoder would have encoded that string.
  const grin = '\u{1F600}';
  const contents = { 1: 'cut ' + grin[0], 2: grin[1] + ' cut', 3: grin[1] + grin[0], 4: grin };
  const lines = Object.entries(contents).map(([id, content]) =>
    JSON.stringify({ id: Number(id), cmd: 'identity_sign_event', args: { request: { kind: 1, content, tags: [] } } }));
  assert.match(lines[0], /cut \\ud83d"/);
  const answers = {
    '{"id":5,"cmd":"desktop_install_kind","args":{"x":"\\ud83"}}': null,  // a cut escape: not JSON, no id
    '{"id":6,"cmd":7}': 6,
    '{"id":"seven","args":{}}': 'seven',
    '[8]': null,
  };
  const replies = await runOn([[...lines, ...Object.keys(answers)].join('\n') + '\n']);
  assert.equal(replies.length, lines.length + Object.keys(answers).length);
  const utf8 = (s) => new TextDecoder().decode(new TextEncoder().encode(s));
  for (const [id, content] of Object.entries(contents)) {
    const r = replies.find((x) => x.id === Number(id));
    assert.equal(r?.ok?.content, utf8(content), `request ${id}: ${JSON.stringify(r)}`);
  }
  assert.deepEqual(replies.filter((r) => 'err' in r).map((r) => r.id).sort(), [6, null, null, 'seven'].sort());
  for (const r of replies.filter((x) => 'err' in x)) assert.match(r.err, /^invalid request line: /);
  assert.match(replies.find((r) => r.id === null && /escape/.test(r.err)).err, /invalid escape at line 1 column \d+$/);
});

test('a burst written at once and then the end of input: every reply once, in order, though output stays full a while', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-burst-'));
  try {
    const child = spawn(HEADLESS, ['--data-dir', join(dir, 'data')], {
      env: { ...process.env, PLATFORM_SKIP_HARNESS_SPAWN: '1' },
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    const n = 20000;
    const lines = [];
    for (let id = 1; id <= n; id++) lines.push(id === 12500 ? '{"cmd":' : JSON.stringify({ id, cmd: 'desktop_install_kind' }));
    const closed = new Promise((resolve) => child.on('close', resolve));
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stdout.pause();  // about 600 kB of replies against a socket that holds far less
    child.stdin.end(lines.join('\n') + '\n');
    await sleep(300);
    child.stdout.resume();
    assert.equal(await closed, 0);
    const replies = out.split('\n').filter((l) => l).map((l) => JSON.parse(l));
    assert.equal(replies.length, n);
    const bad = replies.filter((r) => r.id === null);
    assert.equal(bad.length, 1);
    assert.match(bad[0].err, /^invalid request line: /);
    const ids = lines.map((_, i) => i + 1).filter((id) => id !== 12500);
    assert.deepEqual(replies.filter((r) => r.id !== null), ids.map((id) => ({ id, ok: 'unknown' })));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
