// The relay as clients see it: login, events, filters, live delivery and replacement.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { Relay, key, loggedIn, now, rawClient, signAs, withTenant } from './helpers.mjs';
import { finalizeEvent, generateSecretKey } from 'nostr-tools/pure';

let tenant;
withTenant((t) => (tenant = t));

describe('login (NIP-42)', () => {
  test('outcomes of a login event', async () => {
    const port = tenant.port;
    const cases = [
      { name: 'as sent by a client', want: [true, ''] },
      { name: 'relay URL with a trailing slash', relay: `ws://127.0.0.1:${port}/`, want: [true, ''] },
      { name: 'nine minutes old', mutate: (t) => ({ ...t, created_at: now() - 540 }), want: [true, ''] },
      { name: 'eleven minutes old', mutate: (t) => ({ ...t, created_at: now() - 660 }), want: [false, /^invalid: created_at/] },
      { name: 'eleven minutes ahead', mutate: (t) => ({ ...t, created_at: now() + 660 }), want: [false, /^invalid: created_at/] },
      { name: 'another port', relay: `ws://127.0.0.1:${port + 1}`, want: [false, /^invalid: the relay tag/] },
      { name: 'another host name for the same socket', relay: `ws://localhost:${port}`, want: [false, /^invalid: the relay tag/] },
      { name: 'another scheme', relay: `wss://127.0.0.1:${port}`, want: [false, /^invalid: the relay tag/] },
      { name: 'another challenge', mutate: (t) => ({ ...t, tags: [t.tags[0], ['challenge', 'not-it']] }), want: [false, /^invalid: the challenge/] },
      { name: 'no relay tag', mutate: (t) => ({ ...t, tags: [t.tags[1]] }), want: [false, /^invalid: the relay tag/] },
      { name: 'not kind 22242', mutate: (t) => ({ ...t, kind: 1 }), want: [false, /^invalid: a login is a kind 22242/] },
    ];
    for (const c of cases) {
      const client = await rawClient(tenant);
      const ok = await client.login('alice', { relay: c.relay, mutate: c.mutate });
      assert.equal(ok[2], c.want[0], `${c.name}: ${ok[3]}`);
      if (c.want[1] instanceof RegExp) assert.match(ok[3], c.want[1], c.name);
      else assert.equal(ok[3], c.want[1], c.name);
      await client.close();
    }
  });

  test('a login with a signature that does not verify is refused', async () => {
    const client = await rawClient(tenant);
    const [, challenge] = await client.type('AUTH');
    const event = signAs('alice', { kind: 22242, tags: [['relay', tenant.url], ['challenge', challenge]] });
    const forged = { ...event, sig: event.sig.replace(/^./, (c) => (c === '0' ? '1' : '0')) };
    client.send(['AUTH', forged]);
    const ok = await client.type('OK');
    assert.deepEqual(ok.slice(0, 3), ['OK', event.id, false]);
    assert.match(ok[3], /^invalid: bad signature/);
  });

  test('before login: EVENT is auth-required, REQ is CLOSED auth-required; then only the logged-in key', async () => {
    const client = await rawClient(tenant);
    const early = signAs('alice', { kind: 1, content: 'early' });
    const ok = await client.publish(early);
    assert.equal(ok[2], false);
    assert.match(ok[3], /^auth-required: /);
    const { events, end } = await client.req('s1', { kinds: [1] });
    assert.deepEqual(events, []);
    assert.equal(end[0], 'CLOSED');
    assert.match(end[2], /^auth-required: /);

    assert.equal((await client.login('alice'))[2], true);
    const foreign = await client.publish(signAs('bob', { kind: 1, content: 'not mine' }));
    assert.equal(foreign[2], false);
    assert.match(foreign[3], /^restricted: /);
    assert.deepEqual((await client.publish(signAs('alice', { kind: 1, content: 'mine' }))).slice(2), [true, '']);
    const [conn] = await tenant.connections({ open: true });
    assert.equal(conn.pubkey, key('alice'));
  });

  test('nostr-tools Relay logs in, publishes and reads back, as a new user would', async () => {
    const relay = await Relay.connect(tenant.url);
    const sk = generateSecretKey();
    await new Promise((r) => setTimeout(r, 50)); // the challenge arrives on connect
    await relay.auth(async (t) => finalizeEvent(t, sk));
    const note = finalizeEvent({ kind: 1, content: 'hello', tags: [], created_at: now() }, sk);
    assert.equal(await relay.publish(note), '');
    const got = await new Promise((resolve) => {
      const seen = [];
      relay.subscribe([{ ids: [note.id] }], { onevent: (e) => seen.push(e), oneose: () => resolve(seen) });
    });
    assert.deepEqual(got.map((e) => e.id), [note.id]);
    relay.close();
  });
});

describe('events', () => {
  test('shapes that are refused, and a repeat', async () => {
    const c = await loggedIn(tenant, 'alice');
    const good = signAs('alice', { kind: 1, content: 'x' });
    const cases = [
      { name: 'id of other content', event: { ...good, content: 'y' }, want: /^invalid: event id does not match/ },
      { name: 'tags not lists of text', event: { ...good, tags: [['h', 5]] }, want: /^invalid: tags/ },
      { name: 'kind as text', event: { ...good, kind: '1' }, want: /^invalid: kind/ },
      { name: 'upper-case pubkey', event: { ...good, pubkey: good.pubkey.toUpperCase() }, want: /^invalid: pubkey/ },
      { name: 'relay-only kind', event: signAs('alice', { kind: 39000, tags: [['d', 'g']] }), want: /^restricted: only the relay publishes kind 39000/ },
      { name: 'relay-only notice kind', event: signAs('alice', { kind: 44100, tags: [['h', 'g']] }), want: /^restricted: / },
      { name: 'login as EVENT', event: signAs('alice', { kind: 22242 }), want: /^invalid: a login goes in an AUTH frame/ },
    ];
    for (const c2 of cases) {
      const ok = await c.publish(c2.event);
      assert.equal(ok[2], false, c2.name);
      assert.match(ok[3], c2.want, c2.name);
    }
    assert.deepEqual((await c.publish(good)).slice(2), [true, '']);
    const again = await c.publish(good);
    assert.equal(again[2], true);
    assert.match(again[3], /^duplicate: /);
    assert.equal((await tenant.events({ filter: { ids: [good.id] } })).length, 1);
  });

  test('unreadable frames get a NOTICE and the socket stays', async () => {
    const c = await loggedIn(tenant, 'alice');
    for (const [frame, want] of [
      ['not json', /^invalid: frame is not JSON/],
      ['{"a":1}', /^invalid: a frame is a JSON array/],
      ['["PING"]', /^invalid: unknown frame type "PING"/],
      ['["EVENT", 5]', /^invalid: event is not an object/],
    ]) {
      c.send(frame);
      const notice = await c.type('NOTICE');
      assert.match(notice[1], want, frame);
    }
    assert.deepEqual((await c.req('still', { kinds: [1] })).end, ['EOSE', 'still']);
  });

  test('replaceable, addressable and ephemeral kinds; deletion only of the author’s events', async () => {
    const c = await loggedIn(tenant, 'alice');
    const t0 = now() - 100;
    const p1 = signAs('alice', { kind: 0, content: '{"name":"a1"}', created_at: t0 });
    const p2 = signAs('alice', { kind: 0, content: '{"name":"a2"}', created_at: t0 + 1 });
    await c.publish(p2);
    const older = await c.publish(p1);
    assert.equal(older[2], true);
    assert.match(older[3], /^duplicate: a newer version/);
    assert.deepEqual((await c.req('p', { kinds: [0], authors: [key('alice')] })).events.map((e) => e.id), [p2.id]);

    // Same second: the lower id stays.
    const [x, y] = [1, 2].map((n) => signAs('alice', { kind: 10002, content: String(n), created_at: t0 })).sort((a, b) => (a.id < b.id ? -1 : 1));
    await c.publish(y);
    await c.publish(x);
    assert.deepEqual((await tenant.events({ filter: { kinds: [10002] } })).map((e) => e.id), [x.id]);

    const d1 = signAs('alice', { kind: 30023, tags: [['d', 'one']], created_at: t0 });
    const d2 = signAs('alice', { kind: 30023, tags: [['d', 'two']], created_at: t0 });
    const d1b = signAs('alice', { kind: 30023, tags: [['d', 'one']], content: 'new', created_at: t0 + 5 });
    for (const e of [d1, d2, d1b]) await c.publish(e);
    assert.deepEqual(new Set((await tenant.events({ filter: { kinds: [30023] } })).map((e) => e.id)), new Set([d1b.id, d2.id]));

    const live = await loggedIn(tenant, 'bob');
    await live.req('eph', { kinds: [20001] });
    const presence = signAs('alice', { kind: 20001, content: 'online', tags: [['status', 'online']] });
    assert.equal((await c.publish(presence))[2], true);
    assert.equal((await live.next((f) => f[0] === 'EVENT' && f[1] === 'eph'))[2].id, presence.id);
    assert.equal((await tenant.events({ filter: { kinds: [20001] } })).length, 0, 'ephemeral events are not stored');

    const mine = signAs('alice', { kind: 1, content: 'mine' });
    const bobs = signAs('bob', { kind: 1, content: 'bob’s' });
    await c.publish(mine);
    await live.publish(bobs);
    const del = signAs('alice', { kind: 5, tags: [['e', mine.id], ['e', bobs.id]] });
    assert.equal((await c.publish(del))[2], true);
    const left = (await tenant.events({ filter: { kinds: [1, 5] } })).map((e) => e.id);
    assert.deepEqual(new Set(left), new Set([bobs.id, del.id]));
    const back = await c.publish(mine);
    assert.equal(back[2], false, 'a deleted event does not come back');
    assert.match(back[3], /^invalid: this event was deleted/);
  });
});

describe('subscriptions', () => {
  // Six events over two authors and two channels; b and c share a second.
  const T = 1_700_000_000;
  let fx;
  beforeEach(async () => {
    const plan = {
      a: ['alice', 'x', T + 1],
      b: ['alice', 'x', T + 2],
      c: ['bob', 'x', T + 2],
      d: ['bob', 'y', T + 3],
      e: ['alice', 'y', T + 4],
      f: ['bob', 'x', T + 5],
    };
    fx = {};
    for (const [name, [who, channel, at]] of Object.entries(plan)) {
      fx[name] = signAs(who, { kind: 1, content: name, tags: [['t', channel]], created_at: at });
    }
    await tenant.seed({ events: Object.values(fx) });
  });
  const names = (events) => events.map((e) => e.content).join('');
  // b and c tie at T + 2: the lower id comes first.
  const tie = () => (fx.b.id < fx.c.id ? 'bc' : 'cb');

  test('filters over a small fixture', async () => {
    const c = await loggedIn(tenant, 'carol');
    const cases = [
      { name: 'everything, newest first', filters: [{ kinds: [1] }], want: () => `fed${tie()}a` },
      { name: 'limit', filters: [{ kinds: [1], limit: 2 }], want: () => 'fe' },
      { name: 'limit 0: stored events none', filters: [{ kinds: [1], limit: 0 }], want: () => '' },
      { name: 'tag', filters: [{ '#t': ['y'] }], want: () => 'ed' },
      { name: 'author', filters: [{ authors: [key('alice')] }], want: () => 'eba' },
      { name: 'ids', filters: [{ ids: [fx.a.id, fx.f.id] }], want: () => 'fa' },
      { name: 'since and until are inclusive', filters: [{ kinds: [1], since: T + 2, until: T + 4 }], want: () => `ed${tie()}` },
      { name: 'tie cut by limit keeps the lower id', filters: [{ kinds: [1], until: T + 2, limit: 1 }], want: () => tie()[0] },
      { name: 'several filters: limit each, merged', filters: [{ '#t': ['x'], limit: 1 }, { '#t': ['y'], limit: 1 }], want: () => 'fe' },
      { name: 'several filters: one event once', filters: [{ authors: [key('bob')] }, { '#t': ['x'] }], want: () => `fd${tie()}a` },
      { name: 'empty list matches nothing', filters: [{ kinds: [] }], want: () => '' },
    ];
    for (const k of cases) {
      const { events, end } = await c.req(`q-${k.name}`, ...k.filters);
      assert.equal(end[0], 'EOSE', k.name);
      assert.equal(names(events), k.want(), k.name);
    }
  });

  test('refused filters close the subscription with an invalid reason', async () => {
    const c = await loggedIn(tenant, 'carol');
    for (const [filter, want] of [
      [{ kinds: ['1'] }, /^invalid: kinds/],
      [{ h: ['x'] }, /^invalid: unknown filter field "h"/],
      [{ limit: -1 }, /^invalid: limit/],
      [{ authors: ['ABC'] }, /^invalid: authors/],
    ]) {
      const { end } = await c.req('bad', filter);
      assert.equal(end[0], 'CLOSED', JSON.stringify(filter));
      assert.match(end[2], want);
    }
    assert.match((await c.req('none')).end[2], /^invalid: REQ without a filter/);
  });

  test('live delivery: once per matching subscription, never after CLOSE, a reused id replaces', async () => {
    const reader = await loggedIn(tenant, 'carol');
    const writer = await loggedIn(tenant, 'alice');
    await reader.req('both', { '#t': ['x'] }, { authors: [key('alice')] }); // one event matches both filters
    await reader.req('other', { '#t': ['y'] });
    await reader.req('gone', { kinds: [1] });
    reader.send(['CLOSE', 'gone']);
    await reader.req('swap', { '#t': ['nothing'] });
    await reader.req('swap', { '#t': ['x'] }); // replaces the filter above
    const live = signAs('alice', { kind: 1, content: 'live', tags: [['t', 'x']] });
    await writer.publish(live);
    const marker = signAs('alice', { kind: 1, content: 'marker', tags: [['t', 'y']] });
    await writer.publish(marker);
    await reader.next((f) => f[0] === 'EVENT' && f[1] === 'other' && f[2].id === marker.id);
    const got = reader.frames.filter((f) => f[0] === 'EVENT' && f[2].id === live.id).map((f) => f[1]).sort();
    assert.deepEqual(got, ['both', 'swap']);
  });
});
