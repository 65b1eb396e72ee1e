// The presenter's whiteboard sync: the kit's server room per room id behind the presenter, the
// connections it took, and its faults.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { getTlsyncProtocolVersion } from '@tldraw/sync-core';
import { createTLSchema } from '@tldraw/tlschema';
import { WebSocket, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t));

const KEY = 'ab'.repeat(32);
const syncUrl = (room = 'canvas%3Astrategy', query = `pubkey=${KEY}&sessionId=tab-1&storeId=store-1`) => `ws://127.0.0.1:${tenant.port}/presenter/sync/${room}?${query}`;

/** Opens a socket; answers how it went: {status} when refused, else {ws, messages, closed}. */
function open(url) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url);
    const messages = [];
    const closed = new Promise((done) => ws.on('close', (code, reason) => done({ code, reason: reason.toString() })));
    ws.on('message', (data) => messages.push(JSON.parse(data.toString())));
    ws.on('unexpected-response', (_req, res) => resolve({ status: res.statusCode }));
    ws.on('error', () => {});
    ws.on('open', () => resolve({ ws, messages, closed }));
  });
}

const connectRequest = () => ({ type: 'connect', connectRequestId: 'c1', schema: createTLSchema().serialize(), protocolVersion: getTlsyncProtocolVersion(), lastServerClock: -1 });
const until = async (check, ms = 3000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
};

describe('whiteboard sync', () => {
  test('refused while the presenter is stopped; then the kit\'s room answers a connect and the connection is logged as received', async () => {
    assert.equal((await open(syncUrl())).status, 502);
    tenant.startService({ name: 'presenter' });
    const { ws, messages } = await open(syncUrl());
    ws.send(JSON.stringify(connectRequest()));
    await until(() => messages.some((m) => m.type === 'connect'));
    assert.equal(messages.find((m) => m.type === 'connect').connectRequestId, 'c1');
    const [entry] = await tenant.presenterSyncConnections({ count: 1 });
    assert.deepEqual(
      { path: entry.path, rawRoom: entry.rawRoom, roomId: entry.roomId, pubkey: entry.pubkey, sessionId: entry.sessionId, storeId: entry.storeId, open: entry.open },
      { path: '/presenter/sync/canvas%3Astrategy', rawRoom: 'canvas%3Astrategy', roomId: 'canvas:strategy', pubkey: KEY, sessionId: 'tab-1', storeId: 'store-1', open: true },
    );
    ws.close();
    await tenant.presenterSyncConnections({ count: 1, open: false });
  });

  test('a room id that does not decode, or a path below a room, is not found', async () => {
    tenant.startService({ name: 'presenter' });
    assert.equal((await open(syncUrl('%E0%A4'))).status, 404);
    assert.equal((await open(syncUrl('a/b'))).status, 404);
  });

  test('"silent" takes the socket and never answers; "refuse" closes with the kit\'s error reason; "drop" ends the open sockets; reset clears all', async () => {
    tenant.startService({ name: 'presenter' });
    assert.deepEqual(await tenant.presenterSyncFault({ action: 'silent' }), { fault: 'silent', dropped: 0 });
    const silent = await open(syncUrl());
    silent.ws.send(JSON.stringify(connectRequest()));
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(silent.messages, []);

    await tenant.presenterSyncFault({ action: 'refuse' });
    const refused = await open(syncUrl());
    assert.deepEqual(await refused.closed, { code: 4099, reason: 'FORBIDDEN' });

    await tenant.presenterSyncFault({ action: 'none' });
    const normal = await open(syncUrl('canvas%3Asprint'));
    assert.deepEqual(await tenant.presenterSyncFault({ action: 'drop' }), { fault: 'none', dropped: 2 });
    assert.equal((await normal.closed).code, 1006);
    assert.equal((await silent.closed).code, 1006);
    assert.deepEqual((await tenant.presenterSyncConnections()).map((c) => [c.roomId, c.fault, c.open]), [
      ['canvas:strategy', 'silent', false],
      ['canvas:strategy', 'refuse', false],
      ['canvas:sprint', 'none', false],
    ]);
    await assert.rejects(tenant.presenterSyncFault({ action: 'loud' }), /action must be one of/);

    await tenant.presenterSyncFault({ action: 'silent' });
    await tenant.reset();
    assert.deepEqual(await tenant.presenterSyncConnections(), []);
    tenant.startService({ name: 'presenter' });
    const after = await open(syncUrl());
    after.ws.send(JSON.stringify(connectRequest()));
    await until(() => after.messages.length > 0);
    after.ws.close();
  });
});
