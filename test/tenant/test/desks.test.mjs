// The agents' desks: pool sessions minted by the directory, the pool desk's harness and viewer
// behind the session's token, the viewer's modes and load log, and the local desk's viewer port.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { describe, test } from 'node:test';
import { key, request, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t));

const mint = (body = { botId: 'zezi-voz', botInstanceId: 'zezi-voz', shared: false }, who = 'alice') =>
  request(tenant, '/directory/computer/session', {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-community-host': tenant.host, ...(who ? { 'x-platform-pubkey': key(who) } : {}) },
    body: JSON.stringify(body),
  });
const pathOf = (url) => {
  const u = new URL(url);
  return `${u.pathname}${u.search}`;
};

describe('pool sessions', () => {
  test('a member gets a fresh desk on each call, its harness and desktop behind one token, on the host the test names', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    const first = await mint();
    assert.equal(first.status, 200);
    const { harnessUrl, desktopUrl } = first.json;
    assert.match(harnessUrl, /^http:\/\/127\.0\.0\.1:\d+\/s\/[0-9a-f]{12}\/harness\?session_token=[0-9a-f]{32}$/);
    assert.equal(new URL(desktopUrl).searchParams.get('session_token'), new URL(harnessUrl).searchParams.get('session_token'));
    assert.match(new URL(desktopUrl).pathname, /^\/s\/[0-9a-f]{12}\/desktop\/vnc\.html$/);

    await tenant.directorySeed({ computerHost: 'desk.tavrin.test' });
    const second = await mint();
    assert.equal(new URL(second.json.desktopUrl).host, 'desk.tavrin.test');
    assert.notEqual(second.json.harnessUrl, harnessUrl);
    const { computerSessions } = await tenant.directory();
    assert.deepEqual(computerSessions.map((s) => [s.botId, s.botInstanceId, s.shared, s.pubkey]), [
      ['zezi-voz', 'zezi-voz', false, key('alice')],
      ['zezi-voz', 'zezi-voz', false, key('alice')],
    ]);
  });

  test('no key is 401, a stranger 403, no bot 400; scripted answers come first', async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    assert.equal((await mint(undefined, null)).status, 401);
    assert.equal((await mint(undefined, 'mallory')).status, 403);
    assert.equal((await mint({ shared: true })).status, 400);
    await tenant.directoryScript({ route: 'POST /computer/session', status: 429, body: { accountCap: { activeDesks: 3, softCap: 2, queuePosition: 4 } }, times: 1 });
    const queued = await mint();
    assert.deepEqual([queued.status, queued.json.accountCap.queuePosition], [429, 4]);
    assert.equal((await mint()).status, 200);
    await assert.rejects(tenant.directorySeed({ computerHost: 'not a host' }), /computerHost/);
  });

  test("the pool desk's harness and viewer answer only with the session's token", async () => {
    await tenant.directorySeed({ members: [{ pubkey: 'alice' }] });
    await tenant.startService({ name: 'harness' });
    const { harnessUrl, desktopUrl } = (await mint()).json;
    const base = new URL(harnessUrl);
    const health = `${base.pathname}/api/health${base.search}`;
    assert.deepEqual((await request(tenant, health)).json, { app: 'zarnobot' });
    assert.equal((await request(tenant, `${base.pathname}/api/health?session_token=wrong`)).status, 401);
    assert.equal((await request(tenant, `/s/unknown/harness/api/health${base.search}`)).status, 401);
    const turn = await request(tenant, `${base.pathname}/api/bots/ostra/messages${base.search}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ text: 'hi', role: 'builder' }),
    });
    assert.equal(turn.status, 200);
    assert.deepEqual((await tenant.harness()).turns.map((t) => t.body.text), ['hi']);

    const page = await request(tenant, `${pathOf(desktopUrl)}&autoconnect=true&path=s%2Fx%2Fdesktop%2Fwebsockify`);
    assert.equal(page.status, 200);
    assert.match(page.headers['content-type'], /^text\/html/);
    assert.match(page.text, /<div id="screen">/);
    assert.equal((await request(tenant, new URL(desktopUrl).pathname)).status, 401);
    const [load] = await tenant.viewerRequests({ where: 'pool' });
    assert.equal(load.sessionId, base.pathname.split('/')[2]);
    assert.deepEqual([load.query.autoconnect, load.query.path], ['true', 's/x/desktop/websockify']);
    await tenant.stopService({ name: 'harness' });
    assert.equal((await request(tenant, health)).status, 502);
  });
});

describe('the viewer stand-in', () => {
  test('each mode posts what it says; values cannot end the script', async () => {
    const pageIn = async (mode, more = {}) => {
      await tenant.viewerSet({ mode, ...more });
      return (await request(tenant, '/computer-desktop/vnc.html?autoconnect=true')).text;
    };
    assert.match(await pageIn('connected', { connectAfterMs: 150 }), /post\("connecting"\); setTimeout\(\(\) => post\("connected"\), 150\);/);
    assert.doesNotMatch(await pageIn('silent'), /post\("/);
    assert.match(await pageIn('other-source'), /source: "other-desk", status: "connected"/);
    const away = await pageIn('navigate', { elsewhere: 'https://x.test/</script><b>' });
    assert.match(away, /location\.href = "https:\/\/x\.test\/\\u003c\/script>\\u003cb>"/);
    assert.match(await pageIn('navigate', { elsewhere: null }), /location\.href = "data:text\/html,/);
    assert.match(await pageIn('move-window', { elsewhere: null }), /top\.location = "\/desk-elsewhere";/);
    assert.match((await request(tenant, '/desk-elsewhere')).text, /status: "connected"/);
    await assert.rejects(tenant.viewerSet({ mode: 'dancing' }), /viewer mode must be one of/);
    assert.equal((await tenant.viewerRequests({ where: 'tenant', count: 6 })).length, 6);
  });

  test("the local desk's viewer serves its port's root; a taken port fails clearly; reset stops it", async () => {
    const { url, port } = await tenant.startLocalViewer();
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/vnc\.html$/);
    await tenant.viewerSet({ local: true, mode: 'silent' });
    assert.doesNotMatch(await fetch(url).then((r) => r.text()), /post\("/);
    assert.match(await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text()), /id="screen"/);
    assert.equal((await tenant.viewerRequests({ local: true })).length, 2);
    assert.equal((await tenant.viewerRequests()).length, 0);
    await tenant.reset();
    await assert.rejects(fetch(url));

    const holder = createServer();
    await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
    const taken = holder.address().port;
    try {
      await assert.rejects(tenant.startLocalViewer({ port: taken }), new RegExp(`viewer port ${taken} is taken`));
      await assert.rejects(tenant.startLocalHarness({ port: taken }), /EADDRINUSE/);
      await assert.rejects(tenant.viewerSet({ local: true, mode: 'silent' }), /no local viewer/);
    } finally {
      holder.close();
    }
  });
});
