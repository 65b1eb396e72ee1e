// The platform's group kinds, as the page's relay client publishes and reads them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { verifyEvent } from 'nostr-tools/pure';
import { key, loggedIn, now, request, signAs, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t));

// The page's tag forms (createChannelTags, memberTags). Each event a time of its own, so the
// same request made twice is two events: the last one's less a second, or now if that is
// earlier. (The clock less a counter repeated a time when the clock moved on a second between
// two calls.)
let last = Infinity;
const at = () => (last = Math.min(now(), last - 1));
const create = (who, id, name, visibility = 'open') => signAs(who, { kind: 9007, tags: [['h', id], ['name', name], ['visibility', visibility]], created_at: at() });
const member = (who, id, whom, role = 'member') => signAs(who, { kind: 9000, tags: [['h', id], ['p', key(whom)], ['role', role]], created_at: at() });
const leave = (who, id, whom) => signAs(who, { kind: 9001, tags: [['h', id], ['p', key(whom)]], created_at: at() });
const message = (who, id, text) => signAs(who, { kind: 9, content: text, tags: [['h', id]] });
const openDm = (who, peer) => signAs(who, { kind: 41010, tags: [['p', key(peer)]] });

// The relay client's rule for the channel id in the open-DM answer.
const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/i;

const tagsOf = (e, name) => e.tags.filter((t) => t[0] === name).map((t) => t[1]);
const latest = async (kind, id) => (await tenant.events({ filter: { kinds: [kind], '#d': [id] } }))[0];

describe('groups', () => {
  test('create, the owner’s own add, joins and adds: who may do what', async () => {
    const alice = await loggedIn(tenant, 'alice');
    const bob = await loggedIn(tenant, 'bob');
    const carol = await loggedIn(tenant, 'carol');
    const steps = [
      ['alice makes an open group', alice, create('alice', 'g1', 'General'), [true, '']],
      ['the same id again', bob, create('bob', 'g1', 'Mine'), [false, /^invalid: group id g1 is already taken/]],
      ['alice adds herself as owner right after', alice, member('alice', 'g1', 'alice', 'owner'), [true, '']],
      ['and again', alice, member('alice', 'g1', 'alice', 'owner'), [false, 'duplicate: already a member']],
      ['bob joins the open group', bob, member('bob', 'g1', 'bob'), [true, '']],
      ['bob joins again', bob, member('bob', 'g1', 'bob'), [false, 'duplicate: already a member']],
      ['bob adds carol', bob, member('bob', 'g1', 'carol'), [false, /admin/]],
      ['bob makes himself admin', bob, member('bob', 'g1', 'bob', 'admin'), [false, /admin/]],
      ['alice makes bob admin', alice, member('alice', 'g1', 'bob', 'admin'), [true, '']],
      ['bob, now admin, adds carol', bob, member('bob', 'g1', 'carol'), [true, '']],
      ['alice makes a private group', alice, create('alice', 'p1', 'Secret', 'private'), [true, '']],
      ['carol joins the private group', carol, member('carol', 'p1', 'carol'), [false, /admin/]],
      ['carol removes bob from g1', carol, leave('carol', 'g1', 'bob'), [false, /admin/]],
      ['carol leaves g1', carol, leave('carol', 'g1', 'carol'), [true, '']],
      ['carol leaves g1 again', carol, leave('carol', 'g1', 'carol'), [false, /^invalid: not a member/]],
      ['a member add to an unknown group', bob, member('bob', 'nope', 'bob'), [false, /^invalid: unknown group "nope"/]],
    ];
    for (const [name, client, event, [ok, message]] of steps) {
      const frame = await client.publish(event);
      assert.equal(frame[2], ok, `${name}: ${frame[3]}`);
      if (message instanceof RegExp) assert.match(frame[3], message, name);
      else assert.equal(frame[3], message, name);
    }
    const g1 = (await tenant.groups()).find((g) => g.id === 'g1');
    assert.deepEqual(g1.members, { [key('alice')]: 'owner', [key('bob')]: 'admin' });
  });

  test('the relay signs 39000, 39002 and 44100 after changes, verifiable under its NIP-11 key', async () => {
    const alice = await loggedIn(tenant, 'alice');
    const carol = await loggedIn(tenant, 'carol');
    await carol.req('platform-membership', { kinds: [9000, 44100], '#p': [key('carol')], limit: 500 });
    await alice.publish(create('alice', 'g2', 'Team', 'private'));
    await alice.publish(signAs('alice', { kind: 9000, tags: [['h', 'g2'], ['p', key('carol')], ['role', 'member']] }));

    const notice = await carol.next((f) => f[0] === 'EVENT' && f[2].kind === 44100);
    assert.deepEqual([tagsOf(notice[2], 'h'), tagsOf(notice[2], 'p')], [['g2'], [key('carol')]]);

    const meta = await latest(39000, 'g2');
    assert.deepEqual(tagsOf(meta, 'name'), ['Team']);
    assert.deepEqual(tagsOf(meta, 'visibility'), ['private']);
    assert.deepEqual(tagsOf(meta, 'channel_type'), ['group']);
    assert.ok(meta.tags.some((t) => t[0] === 'private'));
    assert.deepEqual(new Set(tagsOf(meta, 'p')), new Set([key('alice'), key('carol')]));
    const members = await latest(39002, 'g2');
    assert.deepEqual(members.tags.filter((t) => t[0] === 'p').map((t) => t[2]).sort(), ['member', 'owner']);
    assert.equal((await tenant.events({ filter: { kinds: [39000], '#d': ['g2'] } })).length, 1, 'metadata is replaced, not piled up');

    const { json: info } = await request(tenant, '/', { headers: { accept: 'application/nostr+json' } });
    assert.equal(info.pubkey, tenant.relayPubkey);
    assert.equal(info.self, tenant.relayPubkey);
    const relayEvents = await tenant.events({ filter: { authors: [info.pubkey] } });
    assert.deepEqual(new Set(relayEvents.map((e) => e.kind)), new Set([39000, 39002, 44100]));
    for (const e of relayEvents) assert.ok(verifyEvent({ ...e }), `relay event of kind ${e.kind} verifies`);
  });

  test('opening a direct channel', async () => {
    const alice = await loggedIn(tenant, 'alice');
    const bob = await loggedIn(tenant, 'bob');
    await bob.req('mine', { kinds: [9000, 44100], '#p': [key('bob')] });
    const request1 = openDm('alice', 'bob');
    const ok = await alice.publish(request1);
    assert.equal(ok[2], true);
    assert.match(ok[3], /^response:/);
    const channelId = JSON.parse(ok[3].slice('response:'.length)).channel_id;
    assert.match(channelId, new RegExp(`^${UUID.source}$`, 'i'));

    assert.deepEqual((await alice.publish(request1)).slice(2), [false, 'duplicate: already processed']);
    const fromBob = await bob.publish(openDm('bob', 'alice'));
    assert.equal(JSON.parse(fromBob[3].slice('response:'.length)).channel_id, channelId, 'one channel per pair');
    assert.equal((await tenant.events({ filter: { kinds: [41010] } })).length, 0, 'requests are not stored');

    const meta = await latest(39000, channelId);
    assert.deepEqual([tagsOf(meta, 'name'), tagsOf(meta, 'channel_type'), tagsOf(meta, 'visibility')], [['dm'], ['dm'], ['private']]);
    assert.deepEqual(new Set(tagsOf(meta, 'p')), new Set([key('alice'), key('bob')]));
    const notice = await bob.next((f) => f[0] === 'EVENT' && f[2].kind === 44100);
    assert.deepEqual(tagsOf(notice[2], 'h'), [channelId]);
    assert.deepEqual((await bob.publish(message('bob', channelId, 'hi'))).slice(2), [true, '']);
  });

  test('a private group is unseen by a third key, stored or live', async () => {
    await tenant.makeGroup({ id: 'priv', name: 'Private', visibility: 'private', owner: 'alice', members: ['bob'] });
    await tenant.makeGroup({ id: 'pub', name: 'Public', owner: 'alice' });
    const alice = await loggedIn(tenant, 'alice');
    const mallory = await loggedIn(tenant, 'mallory');
    const bob = await loggedIn(tenant, 'bob');
    await alice.publish(message('alice', 'priv', 'secret'));
    await alice.publish(message('alice', 'pub', 'open'));

    const channels = { kinds: [39000, 9007, 39002], limit: 500 };
    const seen = async (c, sub) => (await c.req(sub, channels, { kinds: [9], '#h': ['priv', 'pub'] })).events;
    const ids = (events) => new Set(events.map((e) => groupOf(e)));
    const groupOf = (e) => tagsOf(e, 'd')[0] ?? tagsOf(e, 'h')[0];
    assert.deepEqual(ids(await seen(mallory, 'm')), new Set(['pub']));
    assert.deepEqual(ids(await seen(bob, 'b')), new Set(['pub', 'priv']));

    await mallory.req('live', { kinds: [9] });
    await bob.req('live', { kinds: [9] });
    await alice.publish(message('alice', 'priv', 'later'));
    await alice.publish(message('alice', 'pub', 'marker'));
    await mallory.next((f) => f[0] === 'EVENT' && f[1] === 'live' && f[2].content === 'marker');
    await bob.next((f) => f[0] === 'EVENT' && f[1] === 'live' && f[2].content === 'later');
    assert.ok(!mallory.frames.some((f) => f[0] === 'EVENT' && f[2].content === 'later'));

    const refused = await mallory.publish(message('mallory', 'priv', 'let me in'));
    assert.equal(refused[2], false);
    assert.match(refused[3], /^restricted: not a member/);
  });

  test('messages, reactions, edits and tokens by "h"', async () => {
    await tenant.makeGroup({ id: 'g', name: 'g', owner: 'alice' });
    const alice = await loggedIn(tenant, 'alice');
    const bob = await loggedIn(tenant, 'bob');
    await bob.req('platform-messages:g', { kinds: [9, 7, 5, 40003, 20009], '#h': ['g'], limit: 200 });
    const m = message('alice', 'g', 'hello');
    const steps = [
      ['a message', alice, m, true],
      ['a message without "h"', alice, signAs('alice', { kind: 9, content: 'x' }), false],
      ['a message to an unknown group', alice, message('alice', 'zz', 'x'), false],
      ['a reaction', bob, signAs('bob', { kind: 7, content: '+', tags: [['e', m.id], ['h', 'g'], ['k', '9']] }), true],
      ['an edit by its author', alice, signAs('alice', { kind: 40003, content: 'hello!', tags: [['h', 'g'], ['e', m.id]] }), true],
      ['an edit by another', bob, signAs('bob', { kind: 40003, content: 'hijack', tags: [['h', 'g'], ['e', m.id]] }), false],
      ['an agent token', alice, signAs('alice', { kind: 20009, content: 'tok', tags: [['h', 'g'], ['author', 'Agent']] }), true],
    ];
    for (const [name, client, event, ok] of steps) assert.equal((await client.publish(event))[2], ok, name);
    await bob.next((f) => f[0] === 'EVENT' && f[2].kind === 20009);
    const kinds = bob.frames.filter((f) => f[0] === 'EVENT').map((f) => f[2].kind);
    assert.deepEqual(kinds, [9, 7, 40003, 20009]);
    assert.equal((await tenant.events({ filter: { kinds: [20009] } })).length, 0);
  });
});
