// The native side against the test tenant: a login over the chat socket signed by the identity
// store, a message to a group read back, and the relay's liveness through the native request.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startHeadless } from './headless.mjs';
import { startTenantHost } from '../tenant/index.mjs';

let host;
let tenant;
let h;
before(async () => {
  host = await startTenantHost({ control: false });
  tenant = await host.createTenant();
  h = startHeadless();
});
after(async () => {
  assert.equal(await h.close(), 0);
  await host.close();
});

// Relay frames the chat socket has delivered so far, parsed.
const frames = () => h.events.filter((e) => e.event === 'kavel-ws-message').map((e) => JSON.parse(e.payload.data));
const frame = (pred) => h.waitFor(() => frames().find(pred));
const sign = (kind, content, tags) => h.invoke('identity_sign_event', { request: { kind, content, tags } });

test('logs in over the native chat socket, publishes to a group and reads it back; liveness answers', async () => {
  const { public_key: me } = await h.invoke('identity_get_or_create');
  await tenant.makeGroup({ id: 'desk', name: 'desk', visibility: 'private', owner: 'alice', members: [me] });

  assert.equal(await h.invoke('kavel_ws_connect', { url: tenant.url }), null);
  const [, challenge] = await frame((f) => f[0] === 'AUTH');
  const login = await sign(22242, '', [['relay', tenant.url], ['challenge', challenge]]);
  await h.invoke('kavel_ws_send', { message: JSON.stringify(['AUTH', login]) });
  assert.deepEqual(await frame((f) => f[0] === 'OK' && f[1] === login.id), ['OK', login.id, true, '']);
  const [conn] = await tenant.connections({ pubkey: me, count: 1 });
  assert.equal(conn.pubkey, me);

  const message = await sign(9, 'from the desktop', [['h', 'desk']]);
  await h.invoke('kavel_ws_send', { message: JSON.stringify(['EVENT', message]) });
  assert.deepEqual(await frame((f) => f[0] === 'OK' && f[1] === message.id), ['OK', message.id, true, '']);
  await h.invoke('kavel_ws_send', { message: JSON.stringify(['REQ', 'platform-messages:desk', { kinds: [9], '#h': ['desk'], limit: 200 }]) });
  await frame((f) => f[0] === 'EOSE' && f[1] === 'platform-messages:desk');
  const back = frames().filter((f) => f[0] === 'EVENT' && f[1] === 'platform-messages:desk').map((f) => f[2]);
  assert.deepEqual(back, [message]);

  const live = await h.invoke('host_http_request', { request: { method: 'GET', url: `${tenant.origin}/_liveness`, headers: {} } });
  assert.equal(live.status, 200);
  assert.deepEqual(JSON.parse(live.body), { ok: true });
  const [request] = await tenant.requests({ path: '/_liveness' });
  assert.equal(request.method, 'GET');
  await h.invoke('kavel_ws_disconnect');
});
