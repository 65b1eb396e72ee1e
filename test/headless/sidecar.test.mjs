// The harness decision and the two sidecars through tavrin-headless and the real process table,
// with the stand-in harness and driver of test/sidecar. The harness port 8799 is fixed, so these
// tests run one after the other, and hold a lock file of the machine for their whole run so that
// runs from other build trees wait for each other.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startHeadless } from './headless.mjs';

const STAND_INS = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'sidecar');
const DRIVER = join(STAND_INS, 'fake-cua-driver.sh');
const PORT = 8799;
const LOCAL = ['--no-builtin-isolated-computer-host'];

const REMOTE = 'Remote harness URL configured \u2014 not spawning local sidecar';
const NO_SCRIPT = 'No harness start script found \u2014 run scripts/start-zarnobot-sidecar.sh manually';
const NOT_RUNNING = { spawned: false, mode: 'none', message: 'Harness sidecar not running' };
const RUNNING = (mode) => ({ spawned: true, mode, message: 'Harness sidecar process running on loopback' });
const EXITED_EARLY = 'harness process exited before /api/health returned app=zarnobot';
const TIMED_OUT = 'timed out waiting for http://127.0.0.1:8799/api/health app=zarnobot';
const CUA_DEFAULT = { enabled: false, spawned: false, message: 'CUA disabled \u2014 enable Computer-use in Settings (default off)' };

const temps = [];
function tempDir(prefix) {
  const d = mkdtempSync(join(tmpdir(), prefix));
  temps.push(d);
  return d;
}
after(() => { for (const d of temps) rmSync(d, { recursive: true, force: true }); });

// A repository root with the marker (unless `marker` is false) and the chosen start scripts, each
// running the stand-in harness with a behaviour: healthy, other-app, no-blank-line, not-json, exit.
function makeRepo({ zarnobot, echo, marker = true } = {}) {
  const root = tempDir('tavrin-repo-');
  if (marker) {
    mkdirSync(join(root, 'docs'));
    writeFileSync(join(root, 'docs', 'UPSTREAM.lock'), '');
  }
  mkdirSync(join(root, 'scripts'));
  const script = (behaviour) => `export FAKE_BEHAVIOUR=${behaviour}\n. '${join(STAND_INS, 'start-stand-in.sh')}'\n`;
  if (zarnobot) writeFileSync(join(root, 'scripts', 'start-zarnobot-sidecar.sh'), script(zarnobot));
  if (echo) writeFileSync(join(root, 'scripts', 'start-harness-sidecar.sh'), script(echo));
  return root;
}

function pids(stateDir, file) {
  const p = join(stateDir, file);
  return existsSync(p) ? readFileSync(p, 'utf8').split('\n').filter(Boolean).map(Number) : [];
}

// Alive in the process table: some thread of it is listed and not a zombie. (An orphan nobody
// reaped stays listed as a zombie; a killed process's leader thread turns zombie while its other
// threads, which may still hold its sockets, are ending.)
function alive(pid) {
  let tids;
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return false;
  }
  return tids.some((tid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      return !'ZX'.includes(stat.slice(stat.lastIndexOf(')') + 2)[0]);
    } catch {
      return false;
    }
  });
}

function portInUse() {
  return new Promise((done) => {
    const s = net.connect(PORT, '127.0.0.1');
    s.on('connect', () => { s.destroy(); done(true); });
    s.on('error', () => done(false));
  });
}

async function eventually(cond, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await cond()) return true;
    await new Promise((r) => setTimeout(r, 20));
  }
  return cond();
}

function health() {
  return new Promise((done, fail) => {
    const s = net.connect(PORT, '127.0.0.1', () => s.write('GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n'));
    let data = '';
    s.on('data', (d) => { data += d; });
    s.on('end', () => done(JSON.parse(data.slice(data.indexOf('\r\n\r\n') + 4))));
    s.on('error', fail);
  });
}

// Starts tavrin-headless with a clean sidecar environment plus `env`.
function start({ local = true, env = {} } = {}) {
  const state = tempDir('tavrin-sidecar-state-');
  const h = startHeadless({
    args: local ? LOCAL : [],
    env: {
      PLATFORM_SKIP_HARNESS_SPAWN: undefined,
      PLATFORM_TENANT_URL: 'ws://127.0.0.1:7000',
      PLATFORM_HARNESS_URL: undefined,
      PLATFORM_REPO_ROOT: undefined,
      PLATFORM_ISOLATED_COMPUTER_HOST: undefined,
      ISOLATED_COMPUTER_HOST: undefined,
      PLATFORM_CUA_ENABLED: undefined,
      CUA_DRIVER_PATH: undefined,
      FAKE_STATE_DIR: state,
      ...env,
    },
  });
  h.state = state;
  h.harnessLines = () => h.stderr.split('\n').filter((l) => l.startsWith('[harness] '));
  h.allGone = () => ['script.pids', 'server.pids', 'driver.pids'].every((f) => pids(state, f).every((p) => !alive(p)));
  return h;
}

// Holds an exclusive lock on a file of the machine until this process ends (flock's child sees
// its standard input close then).
let portLock;
function lockPort(timeoutSeconds) {
  return new Promise((done, fail) => {
    portLock = spawn('flock', ['-x', '-w', String(timeoutSeconds), join(tmpdir(), 'tavrin-harness-port-8799.lock'),
      '-c', 'echo locked; exec cat >/dev/null'], { stdio: ['pipe', 'pipe', 'inherit'] });
    portLock.stdout.once('data', () => done());
    portLock.on('exit', (code) => fail(new Error(`could not lock the harness port (flock exited with ${code})`)));
  });
}
after(() => portLock?.stdin.end());

before(async () => {
  await lockPort(200);
  assert.ok(await eventually(async () => !(await portInUse()), 15000), `port ${PORT} is in use by another program`);
});

test('with the built-in isolated-computer host the decision is remote whatever the environment', async () => {
  const h = start({ local: false, env: { PLATFORM_REPO_ROOT: makeRepo({ zarnobot: 'healthy', echo: 'healthy' }) } });
  assert.deepEqual(await h.invoke('harness_status'), NOT_RUNNING);
  assert.equal(await h.close(), 0);
  assert.deepEqual(h.harnessLines(), [`[harness] ${REMOTE}`]);
  assert.deepEqual(pids(h.state, 'script.pids'), []);
});

test('the decision without the built-in host', async () => {
  const bare = makeRepo();
  const unmarked = makeRepo({ zarnobot: 'healthy', echo: 'healthy', marker: false });
  const cases = [
    { name: 'skip TRUE', env: { PLATFORM_SKIP_HARNESS_SPAWN: 'TRUE' }, line: REMOTE },
    { name: 'skip with a space', env: { PLATFORM_SKIP_HARNESS_SPAWN: ' 1' }, line: NO_SCRIPT },
    { name: 'tenant elsewhere', env: { PLATFORM_TENANT_URL: 'wss://tenant.example.com' }, line: REMOTE },
    { name: 'harness elsewhere', env: { PLATFORM_HARNESS_URL: 'https://harness.example.com' }, line: REMOTE },
    { name: 'harness as a path', env: { PLATFORM_HARNESS_URL: '/harness' }, line: NO_SCRIPT },
    // Without the built-in host, either variable still names an isolated-computer host.
    { name: 'isolated-computer host', env: { PLATFORM_ISOLATED_COMPUTER_HOST: 'computer.example.com' }, line: REMOTE },
    { name: 'second isolated-computer variable', env: { ISOLATED_COMPUTER_HOST: 'https://computer.example.com/' }, line: REMOTE },
    { name: 'blank isolated-computer host', env: { PLATFORM_ISOLATED_COMPUTER_HOST: ' ' }, line: NO_SCRIPT },
    // A root without the marker is ignored; the build's own tree holds no start scripts.
    { name: 'root without the marker', env: { PLATFORM_REPO_ROOT: unmarked }, line: NO_SCRIPT },
  ];
  for (const c of cases) {
    const h = start({ env: { PLATFORM_REPO_ROOT: bare, ...c.env } });
    assert.deepEqual(await h.invoke('harness_status'), NOT_RUNNING, c.name);
    assert.equal(await h.close(), 0, c.name);
    assert.deepEqual(h.harnessLines(), [`[harness] ${c.line}`], c.name);
    assert.deepEqual(pids(h.state, 'script.pids'), [], c.name);
  }
});

test('a healthy sidecar: started, reported while running, and reported gone after it died', async () => {
  const root = makeRepo({ zarnobot: 'healthy', echo: 'healthy' });
  const h = start({ env: { PLATFORM_REPO_ROOT: root } });
  assert.deepEqual(await h.invoke('harness_status'), RUNNING('zarnobot'));
  assert.deepEqual(h.harnessLines(), [
    `[harness] Zarnobot sidecar healthy on 127.0.0.1:8799 via ${join(root, 'scripts', 'start-zarnobot-sidecar.sh')}`,
  ]);
  const answer = await health();
  assert.equal(answer.cwd, root);
  assert.deepEqual(answer.env, { HARNESS_HOST: '127.0.0.1', HARNESS_HTTP_PORT: '8799', ZNB_HOST: '127.0.0.1', ZNB_PORT: '8799' });

  process.kill(pids(h.state, 'server.pids')[0], 'SIGKILL');
  assert.ok(await eventually(async () => !(await h.invoke('harness_status')).spawned));
  assert.deepEqual(await h.invoke('harness_status'), NOT_RUNNING);
  assert.equal(await h.close(), 0);
  assert.ok(await eventually(() => h.allGone(), 2000));
});

test('the echo fallback after the first script ended early', async () => {
  const root = makeRepo({ zarnobot: 'exit', echo: 'healthy' });
  const h = start({ env: { PLATFORM_REPO_ROOT: root } });
  assert.deepEqual(await h.invoke('harness_status'), RUNNING('platform-echo'));
  assert.deepEqual(h.harnessLines(), [
    `[harness] Zarnobot sidecar failed: ${EXITED_EARLY} \u2014 trying echo fallback`,
    `[harness] Echo sidecar healthy on 127.0.0.1:8799 via ${join(root, 'scripts', 'start-harness-sidecar.sh')}`,
  ]);
  assert.equal(await h.close(), 0);
  assert.ok(await eventually(() => h.allGone(), 2000));
  assert.equal(await portInUse(), false);
});

test('a sidecar that never answers as the harness times out and is stopped with its server', async () => {
  const h = start({ env: { PLATFORM_REPO_ROOT: makeRepo({ echo: 'other-app' }) } });
  // The decision is made before the first request is read: this reply comes after 8 seconds.
  const shown = await h.invoke('harness_status');
  assert.deepEqual(shown, { spawned: false, mode: 'none', message: TIMED_OUT });
  assert.deepEqual(h.harnessLines(), [`[harness] ${TIMED_OUT}`]);
  // Stopped by the decision itself, while the program still runs.
  assert.equal(pids(h.state, 'server.pids').length, 1);
  assert.ok(await eventually(() => h.allGone()));
  assert.equal(await portInUse(), false);
  assert.equal(await h.close(), 0);
});

test('a failed first script and no fallback', async () => {
  const h = start({ env: { PLATFORM_REPO_ROOT: makeRepo({ zarnobot: 'exit' }) } });
  assert.deepEqual(await h.invoke('harness_status'), NOT_RUNNING);
  assert.deepEqual(h.harnessLines(), [
    `[harness] Zarnobot sidecar failed: ${EXITED_EARLY} \u2014 trying echo fallback`,
    `[harness] ${NO_SCRIPT}`,
  ]);
  assert.equal(await h.close(), 0);
});

test('the computer-use driver: disabled, gated, missing, started, already running, died', async () => {
  const cases = [
    { env: {}, want: { enabled: false, spawned: false, message: 'CUA disabled \u2014 set PLATFORM_CUA_ENABLED=1 for local harness only' } },
    { env: { PLATFORM_CUA_ENABLED: 'no' }, want: { enabled: false, spawned: false, message: 'CUA disabled \u2014 set PLATFORM_CUA_ENABLED=1 for local harness only' } },
    {
      env: { PLATFORM_CUA_ENABLED: ' YES ', PLATFORM_HARNESS_URL: 'https://harness.example.com' },
      want: { enabled: false, spawned: false, message: 'CUA spawn gated \u2014 remote tenant harness (no local cua-driver)' },
    },
    {
      env: { PLATFORM_CUA_ENABLED: '1', CUA_DRIVER_PATH: '/nonexistent/cua-driver' },
      want: {
        enabled: true, spawned: false,
        message: 'CUA enabled but /nonexistent/cua-driver not available: No such file or directory. Isolated VM provider remains disconnected until configured.',
      },
      stored: true,
    },
  ];
  for (const c of cases) {
    const h = start({ env: c.env });
    assert.deepEqual(await h.invoke('cua_try_spawn'), c.want);
    assert.deepEqual(await h.invoke('cua_status'), c.stored ? { ...c.want, enabled: false } : CUA_DEFAULT);
    assert.equal(await h.close(), 0);
    assert.deepEqual(pids(h.state, 'driver.pids'), []);
  }

  const h = start({ env: { PLATFORM_CUA_ENABLED: 'true', PLATFORM_HARNESS_URL: 'http://LOCALHOST:8799/x', CUA_DRIVER_PATH: DRIVER } });
  assert.deepEqual(await h.invoke('cua_status'), CUA_DEFAULT);
  assert.deepEqual(await h.invoke('cua_try_spawn'), { enabled: true, spawned: true, message: `Spawned ${DRIVER} (Zarnobot harness expected on loopback)` });
  assert.deepEqual(await h.invoke('cua_status'), { enabled: true, spawned: true, message: 'cua-driver running' });
  assert.deepEqual(await h.invoke('cua_try_spawn'), { enabled: true, spawned: true, message: `${DRIVER} already running` });
  assert.ok(await eventually(() => pids(h.state, 'driver.pids').length === 1));
  const first = pids(h.state, 'driver.pids')[0];
  process.kill(first, 'SIGKILL');
  assert.ok(await eventually(async () => !(await h.invoke('cua_status')).spawned));
  assert.deepEqual(await h.invoke('cua_status'), CUA_DEFAULT);
  assert.equal((await h.invoke('cua_try_spawn')).spawned, true);
  assert.ok(await eventually(() => pids(h.state, 'driver.pids').length === 2));
  assert.equal(await h.close(), 0);
  assert.ok(await eventually(() => h.allGone(), 2000));
});

test('no child and no harness process group outlives the program', async () => {
  const h = start({
    env: { PLATFORM_REPO_ROOT: makeRepo({ zarnobot: 'healthy' }), PLATFORM_CUA_ENABLED: '1', CUA_DRIVER_PATH: DRIVER },
  });
  assert.deepEqual(await h.invoke('harness_status'), RUNNING('zarnobot'));
  assert.equal((await h.invoke('cua_try_spawn')).spawned, true);
  assert.ok(await eventually(() => pids(h.state, 'driver.pids').length === 1));
  const children = ['script.pids', 'server.pids', 'driver.pids'].map((f) => pids(h.state, f)[0]);
  assert.ok(children.every(alive));

  assert.equal(await h.close(), 0);
  // Gone once the program has ended (the server's threads finish dying of the group's kill a
  // moment after its shell was reaped).
  await eventually(() => children.every((p) => !alive(p)), 2000);
  assert.deepEqual(children.filter(alive), []);
  assert.equal(await portInUse(), false);
});

// Every process of a process group that is alive (from /proc, as any other program would see it).
function groupMembers(pgid) {
  return readdirSync('/proc').filter((d) => /^\d+$/.test(d)).filter((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) === pgid;
    } catch {
      return false;
    }
  }).map(Number).filter(alive);
}

test('however the program ends, its sidecars, their children and the driver end with it', async () => {
  const root = makeRepo({ zarnobot: 'healthy' });
  for (const signal of ['SIGKILL', 'SIGTERM', 'SIGHUP', 'SIGINT']) {
    const h = start({ env: { PLATFORM_REPO_ROOT: root, PLATFORM_CUA_ENABLED: '1', CUA_DRIVER_PATH: DRIVER } });
    assert.deepEqual(await h.invoke('harness_status'), RUNNING('zarnobot'), signal);
    assert.equal((await h.invoke('cua_try_spawn')).spawned, true, signal);
    assert.ok(await eventually(() => pids(h.state, 'driver.pids').length === 1), signal);
    const [script] = pids(h.state, 'script.pids');
    const group = groupMembers(script);
    // The script's shell, its server and the lifeline's watcher.
    assert.equal(group.length, 3, `${signal}: ${group}`);
    const driver = pids(h.state, 'driver.pids')[0];

    const ended = new Promise((resolve) => h.child.once('exit', (code, sig) => resolve({ code, sig })));
    h.child.kill(signal);
    const { code, sig } = await ended;
    if (signal === 'SIGKILL') assert.equal(sig, 'SIGKILL');
    else assert.equal(code, 0, `${signal} ends the program as the end of its input does`);
    assert.ok(await eventually(() => groupMembers(script).length === 0 && !alive(driver), 3000),
      `${signal}: left ${groupMembers(script)} ${alive(driver) ? driver : ''}`);
    assert.ok(await eventually(async () => !(await portInUse()), 3000), signal);
  }
});

test('a harness port served by a program we did not start is reported and never adopted', async () => {
  const stranger = net.createServer((socket) => {
    socket.on('data', () => {
      const body = JSON.stringify({ app: 'zarnobot' });
      socket.end(`HTTP/1.1 200 OK\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`);
    });
  });
  await new Promise((resolve) => stranger.listen(PORT, '127.0.0.1', resolve));
  try {
    const h = start({ env: { PLATFORM_REPO_ROOT: makeRepo({ zarnobot: 'healthy', echo: 'healthy' }) } });
    const reported = '127.0.0.1:8799 is already served by a program this one did not start; not starting a harness sidecar';
    assert.deepEqual(await h.invoke('harness_status'), { spawned: false, mode: 'none', message: reported });
    assert.equal(await h.close(), 0);
    assert.deepEqual(h.harnessLines(), [`[harness] ${reported}`]);
    assert.deepEqual(pids(h.state, 'script.pids'), []);
    assert.deepEqual((await health()).app, 'zarnobot');  // the stranger still serves
  } finally {
    await new Promise((resolve) => stranger.close(resolve));
  }
});
