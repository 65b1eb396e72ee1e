// Edits: the relay takes them from the message's author only; the control can deliver another's.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startTenantHost } from '../index.mjs';
import { key } from './helpers.mjs';

let host;
before(async () => {
  host = await startTenantHost();
});
after(() => host.close());

test("a client's edit of another's message is refused; the control delivers it anyway", async () => {
  const t = await host.createTenant();
  await t.makeGroup({ id: 'team', owner: 'alice', members: ['bob'] });
  const { event: message } = await t.publish({ as: 'alice', kind: 9, content: 'original', tags: [['h', 'team']] });
  const refused = await t.publish({ as: 'bob', kind: 40003, content: 'by bob', tags: [['h', 'team'], ['e', message.id]] });
  assert.deepEqual([refused.ok, refused.message], [false, 'restricted: only its author can edit a message']);

  const delivered = await t.deliverEdit({ as: 'bob', group: 'team', target: message.id, content: 'by bob' });
  assert.equal(delivered.ok, true);
  assert.equal(delivered.event.pubkey, key('bob'));
  assert.deepEqual(delivered.event.tags, [['h', 'team'], ['e', message.id]]);
  const stored = await t.events({ filter: { kinds: [40003] } });
  assert.deepEqual(stored.map((e) => e.id), [delivered.event.id]);

  await assert.rejects(t.deliverEdit({ as: 'bob', group: 'team', target: 'nope' }), /target message id/);
  await assert.rejects(t.deliverEdit({ as: 'bob', target: message.id }), /group/);
});
