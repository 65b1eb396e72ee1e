// The directory stand-in's CRM: records shaped as the service answers them, the query keys, each
// community's own CRM, members only, seeding, and a scripted refusal of the next stage move.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { key, request, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t), { dropSockets: false });

function call(path, { method = 'GET', as = 'alice', body, host = tenant.host } = {}) {
  return request(tenant, `/directory${path}`, {
    method,
    body: body === undefined ? undefined : JSON.stringify(body),
    headers: {
      'content-type': 'application/json',
      'x-community-host': host,
      'x-platform-role': 'sales',
      ...(as ? { 'x-platform-pubkey': key(as) } : {}),
    },
  });
}
const member = () => tenant.directorySeed({ members: [{ pubkey: 'alice', appRole: 'sales' }] });

describe('the CRM', () => {
  test('a company, a contact in it and an opportunity come back with their labels; the pipeline shows both lists', async () => {
    await member();
    const company = (await call('/companies', { method: 'POST', body: { name: ' Acme ', domain: 'acme.test' } })).json.company;
    assert.deepEqual([company.label, company.websiteUrl, company.industry], ['Acme', 'https://acme.test', null]);
    const kept = (await call('/companies', { method: 'POST', body: { name: 'Beta', domain: 'http://beta.test' } })).json.company;
    assert.equal(kept.websiteUrl, 'http://beta.test');

    const created = await call('/contacts', { method: 'POST', body: { firstName: 'Ana', lastName: 'Lee', email: 'ana@acme.test', lifecycleStage: 'lead', companyId: company.id } });
    assert.equal(created.status, 200);
    const contact = created.json.contact;
    assert.deepEqual([contact.name, contact.companyLabel, contact.email1], ['Ana Lee', 'Acme', 'ana@acme.test']);

    const opp = await call('/opportunities', { method: 'POST', body: { name: 'Renewal', salesStageId: 'discovery', estimatedAmount: 0, primaryContactId: contact.id } });
    assert.equal(opp.status, 200);
    const pipeline = (await call('/pipeline')).json;
    assert.deepEqual(pipeline.stages.map((s) => s.id), ['qualification', 'discovery', 'proposal', 'negotiation', 'closed-won']);
    assert.deepEqual(pipeline.deals, pipeline.opportunities);
    assert.deepEqual(
      pick(pipeline.opportunities[0], ['label', 'salesStageLabel', 'estimatedAmount', 'primaryContactName', 'companyLabel']),
      { label: 'Renewal', salesStageLabel: 'Discovery', estimatedAmount: 0, primaryContactName: 'Ana Lee', companyLabel: null },
    );

    await call(`/contacts/${contact.id}`, { method: 'DELETE' });
    assert.equal((await call('/pipeline')).json.opportunities[0].primaryContactId, null);
  });

  test('the contact list by search, company and stage; activities by contact, newest first', async () => {
    await member();
    await tenant.directorySeed({
      crm: {
        [tenant.host]: {
          contacts: [
            { id: 'p1', firstName: 'Ana', lastName: 'Lee', email1: 'ana@acme.test', lifecycleStage: 'lead', companyId: 'c1' },
            { id: 'p2', firstName: 'Bo', lastName: 'Kim', email1: 'bo@beta.test', lifecycleStage: 'customer' },
          ],
          companies: [{ id: 'c1', label: 'Acme' }],
          activities: [
            { id: 'a1', type: 'note', body: 'first', contactId: 'p1' },
            { id: 'a2', type: 'note', body: 'second', contactId: 'p1' },
            { id: 'a3', type: 'note', body: 'other', contactId: 'p2' },
          ],
        },
      },
    });
    const ids = async (query) => (await call(`/contacts${query}`)).json.contacts.map((p) => p.id);
    assert.deepEqual(await ids(''), ['p1', 'p2']);
    assert.deepEqual(await ids('?q=ACME'), ['p1']);
    assert.deepEqual(await ids('?q=kim'), ['p2']);
    assert.deepEqual(await ids('?company_id=c1'), ['p1']);
    assert.deepEqual(await ids('?lifecycle_stage=customer'), ['p2']);
    assert.deepEqual((await call('/activities?contact_id=p1')).json.activities.map((a) => a.body), ['second', 'first']);
  });

  test('each community keeps its own CRM', async () => {
    await member();
    await call('/tasks', { method: 'POST', body: { label: 'Call Ana' }, host: 'one.test' });
    assert.equal((await call('/tasks', { host: 'one.test' })).json.tasks.length, 1);
    assert.deepEqual((await call('/tasks', { host: 'two.test' })).json.tasks, []);
    assert.deepEqual(Object.keys((await tenant.directory()).crm).sort(), ['one.test', 'two.test']);
  });

  test('members only; bad input refused with a message', async () => {
    assert.equal((await call('/pipeline', { as: null })).status, 401);
    assert.equal((await call('/pipeline')).status, 403, 'alice is no member yet');
    await member();
    const refusals = [
      ['/contacts', 'POST', { firstName: ' ', lastName: '' }, 'firstName or lastName is required'],
      ['/companies', 'POST', { name: '' }, 'name is required'],
      ['/opportunities', 'POST', { name: 'R', salesStageId: 'nowhere', estimatedAmount: 0 }, 'unknown stage'],
      ['/opportunities', 'POST', { name: 'R', salesStageId: 'discovery', estimatedAmount: -1 }, 'estimatedAmount must be a number of at least 0'],
      ['/tasks', 'POST', { label: 'x', contactId: 'nobody' }, 'unknown contact'],
    ];
    for (const [path, method, body, message] of refusals) {
      const r = await call(path, { method, body });
      assert.deepEqual([r.status, r.json.message], [400, message], path);
    }
    assert.equal((await call('/contacts/nobody')).status, 404);
  });

  test('a task is opened and closed; another status is refused', async () => {
    await member();
    const task = (await call('/tasks', { method: 'POST', body: { label: 'Send quote', dueDate: '2026-05-01' } })).json.task;
    assert.deepEqual([task.status, task.contactName, task.dueDate], ['open', null, '2026-05-01']);
    assert.equal((await call(`/tasks/${task.id}`, { method: 'PATCH', body: { status: 'done' } })).json.task.status, 'done');
    assert.equal((await call(`/tasks/${task.id}`, { method: 'PATCH', body: { status: 'later' } })).status, 400);
  });

  test('the next stage move refused by script, the one after it taken; an id holding "/" is one parameter', async () => {
    await member();
    await tenant.directorySeed({ crm: { [tenant.host]: { opportunities: [{ id: 'o/1', label: 'Renewal', salesStageId: 'qualification' }] } } });
    await tenant.directoryScript({ route: 'PATCH /opportunities/:id', status: 409, body: { message: 'Stage is locked' }, times: 1 });
    const path = `/opportunities/${encodeURIComponent('o/1')}`;
    const refused = await call(path, { method: 'PATCH', body: { salesStageId: 'proposal' } });
    assert.deepEqual([refused.status, refused.json.message], [409, 'Stage is locked']);
    const moved = await call(path, { method: 'PATCH', body: { salesStageId: 'proposal' } });
    assert.equal(moved.json.opportunity.salesStageLabel, 'Proposal');
    const [entry] = await tenant.directoryRequests({ route: 'PATCH /opportunities/:id' });
    assert.deepEqual([entry.path, entry.params.id, entry.headers['x-platform-role']], ['/directory/opportunities/o%2F1', 'o/1', 'sales']);
  });

  test('a seed that is not CRM collections is refused', async () => {
    await assert.rejects(() => tenant.directorySeed({ crm: { [tenant.host]: { deals: [] } } }), /unknown crm collection "deals"/);
    await assert.rejects(() => tenant.directorySeed({ crm: { [tenant.host]: { contacts: {} } } }), /crm contacts is a list of records/);
  });
});

function pick(record, keys) {
  return Object.fromEntries(keys.map((k) => [k, record[k]]));
}
