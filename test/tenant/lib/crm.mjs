// The directory's CRM: contacts, companies, the pipeline of opportunities in stages, activities and
// tasks, kept apart per community (the "X-Community-Host" of the request). Records are answered as
// the real service shapes them: a contact's display name and company label, a company's website
// made from the domain it was given, an opportunity's stage, company and contact labels.
import { randomUUID } from 'node:crypto';

export const DEFAULT_STAGES = [
  { id: 'qualification', label: 'Qualification' },
  { id: 'discovery', label: 'Discovery' },
  { id: 'proposal', label: 'Proposal' },
  { id: 'negotiation', label: 'Negotiation' },
  { id: 'closed-won', label: 'Closed won' },
];
export const CRM_COLLECTIONS = ['stages', 'contacts', 'companies', 'opportunities', 'activities', 'tasks'];
const TASK_STATUSES = ['open', 'done'];

const fail = (status, error, message) => ({ status, body: { error, message } });
const ok = (body) => ({ status: 200, body });
const noContent = () => ({ status: 204, body: '' });
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const orNull = (v) => (typeof v === 'string' && v.trim() !== '' ? v : null);
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

export function emptyCrm() {
  return { stages: structuredClone(DEFAULT_STAGES), contacts: [], companies: [], opportunities: [], activities: [], tasks: [] };
}

/** One community's CRM from seeded collections (records get ids when they have none). */
export function crmFromSeed(seed) {
  if (!isObject(seed)) throw new Error('crm maps community hosts to {stages, contacts, companies, opportunities, activities, tasks}');
  const crm = emptyCrm();
  for (const key of Object.keys(seed)) {
    if (!CRM_COLLECTIONS.includes(key)) throw new Error(`unknown crm collection ${JSON.stringify(key)}; collections: ${CRM_COLLECTIONS.join(', ')}`);
    if (!Array.isArray(seed[key]) || !seed[key].every(isObject)) throw new Error(`crm ${key} is a list of records`);
    crm[key] = seed[key].map((r) => ({ id: randomUUID(), ...structuredClone(r) }));
  }
  return crm;
}

/** The CRM of the request's community, made empty on first use. */
function crmOf(c) {
  const host = text(c.headers['x-community-host']);
  let crm = c.state.crm.get(host);
  if (!crm) c.state.crm.set(host, (crm = emptyCrm()));
  return crm;
}

const companyLabel = (crm, id) => crm.companies.find((co) => co.id === id)?.label ?? null;
const nameOf = (first, last) => [text(first), text(last)].filter(Boolean).join(' ');
const contactNamed = (crm, id) => crm.contacts.find((p) => p.id === id);

// ---- answers as the service shapes them --------------------------------------------------------

function contactView(crm, p) {
  const name = p.name ?? nameOf(p.firstName, p.lastName);
  return { ...p, name, companyLabel: p.companyId ? companyLabel(crm, p.companyId) : null };
}

function opportunityView(crm, o) {
  const stage = crm.stages.find((s) => s.id === o.salesStageId);
  const contact = o.primaryContactId ? contactNamed(crm, o.primaryContactId) : undefined;
  return {
    ...o,
    estimatedAmount: typeof o.estimatedAmount === 'number' ? o.estimatedAmount : 0,
    salesStageLabel: stage?.label ?? o.salesStageLabel ?? null,
    companyLabel: o.companyId ? companyLabel(crm, o.companyId) : null,
    primaryContactName: contact ? contactView(crm, contact).name : null,
  };
}

function taskView(crm, t) {
  const contact = t.contactId ? contactNamed(crm, t.contactId) : undefined;
  return { ...t, contactName: contact ? contactView(crm, contact).name : (t.contactName ?? null) };
}

/** The website the service makes of a domain: an address with a scheme. */
const websiteOf = (domain) => (domain === '' ? null : /^[a-z][a-z0-9+.-]*:\/\//i.test(domain) ? domain : `https://${domain}`);

// ---- what a request may set --------------------------------------------------------------------

function checkReferences(crm, json) {
  if (orNull(json.companyId) && !crm.companies.some((co) => co.id === json.companyId)) return fail(400, 'bad_request', 'unknown company');
  for (const key of ['primaryContactId', 'contactId']) {
    if (orNull(json[key]) && !contactNamed(crm, json[key])) return fail(400, 'bad_request', 'unknown contact');
  }
  return null;
}

function contactFields(json, before = {}) {
  const fields = { ...before };
  if ('firstName' in json) fields.firstName = text(json.firstName);
  if ('lastName' in json) fields.lastName = text(json.lastName);
  if ('email' in json) fields.email1 = orNull(json.email);
  if ('phone' in json) fields.contactPhone1 = orNull(json.phone);
  if ('title' in json) fields.title = orNull(json.title);
  if ('lifecycleStage' in json) fields.lifecycleStage = text(json.lifecycleStage) || 'lead';
  if ('companyId' in json) fields.companyId = orNull(json.companyId);
  delete fields.name; // the display name follows the names
  return fields;
}

function opportunityFields(crm, json, before = {}) {
  const fields = { ...before };
  if ('name' in json) fields.label = text(json.name);
  if ('description' in json) fields.description = orNull(json.description);
  if ('salesStageId' in json) {
    if (!crm.stages.some((s) => s.id === json.salesStageId)) return fail(400, 'bad_request', 'unknown stage');
    fields.salesStageId = json.salesStageId;
  }
  if ('estimatedAmount' in json) {
    if (typeof json.estimatedAmount !== 'number' || !Number.isFinite(json.estimatedAmount) || json.estimatedAmount < 0) {
      return fail(400, 'bad_request', 'estimatedAmount must be a number of at least 0');
    }
    fields.estimatedAmount = json.estimatedAmount;
  }
  for (const key of ['estimatedClose', 'companyId', 'primaryContactId']) if (key in json) fields[key] = orNull(json[key]);
  return fields;
}

const find = (list, id) => list.find((r) => r.id === id);
const notFound = (what) => fail(404, 'not_found', `${what} not found`);

// ---- the routes (rows of the directory's table) ------------------------------------------------

export function listContacts(c) {
  const crm = crmOf(c);
  const q = text(c.query.get('q')).toLowerCase();
  const company = c.query.get('company_id');
  const stage = c.query.get('lifecycle_stage');
  const contacts = crm.contacts
    .map((p) => contactView(crm, p))
    .filter((p) => !q || [p.name, p.email1].some((v) => typeof v === 'string' && v.toLowerCase().includes(q)))
    .filter((p) => !company || p.companyId === company)
    .filter((p) => !stage || p.lifecycleStage === stage);
  return ok({ contacts });
}

export function getContact(c) {
  const crm = crmOf(c);
  const contact = find(crm.contacts, c.params.id);
  return contact ? ok({ contact: contactView(crm, contact) }) : notFound('Contact');
}

export function createContact(c) {
  const crm = crmOf(c);
  if (!text(c.json.firstName) && !text(c.json.lastName)) return fail(400, 'bad_request', 'firstName or lastName is required');
  const refused = checkReferences(crm, c.json);
  if (refused) return refused;
  const contact = { id: randomUUID(), firstName: '', lastName: '', email1: null, contactPhone1: null, title: null, lifecycleStage: 'lead', companyId: null, ...contactFields(c.json) };
  crm.contacts.push(contact);
  return ok({ contact: contactView(crm, contact) });
}

export function updateContact(c) {
  const crm = crmOf(c);
  const i = crm.contacts.findIndex((p) => p.id === c.params.id);
  if (i < 0) return notFound('Contact');
  const refused = checkReferences(crm, c.json);
  if (refused) return refused;
  const next = contactFields(c.json, crm.contacts[i]);
  if (!text(next.firstName) && !text(next.lastName)) return fail(400, 'bad_request', 'firstName or lastName is required');
  crm.contacts[i] = next;
  return ok({ contact: contactView(crm, next) });
}

export function deleteContact(c) {
  const crm = crmOf(c);
  if (!find(crm.contacts, c.params.id)) return notFound('Contact');
  crm.contacts = crm.contacts.filter((p) => p.id !== c.params.id);
  // Its opportunities lose their primary contact; its notes and tasks go with it.
  for (const o of crm.opportunities) if (o.primaryContactId === c.params.id) o.primaryContactId = null;
  crm.activities = crm.activities.filter((a) => a.contactId !== c.params.id);
  crm.tasks = crm.tasks.filter((t) => t.contactId !== c.params.id);
  return noContent();
}

export function listCompanies(c) {
  return ok({ companies: crmOf(c).companies });
}

function companyFields(json, before = {}) {
  const fields = { ...before };
  if ('name' in json) fields.label = text(json.name);
  if ('industry' in json) fields.industry = orNull(text(json.industry));
  if ('domain' in json) fields.websiteUrl = websiteOf(text(json.domain));
  return fields;
}

export function createCompany(c) {
  const crm = crmOf(c);
  if (!text(c.json.name)) return fail(400, 'bad_request', 'name is required');
  const company = { id: randomUUID(), industry: null, websiteUrl: null, email1: null, ...companyFields(c.json) };
  crm.companies.push(company);
  return ok({ company });
}

export function updateCompany(c) {
  const crm = crmOf(c);
  const company = find(crm.companies, c.params.id);
  if (!company) return notFound('Company');
  if ('name' in c.json && !text(c.json.name)) return fail(400, 'bad_request', 'name is required');
  Object.assign(company, companyFields(c.json));
  return ok({ company });
}

export function deleteCompany(c) {
  const crm = crmOf(c);
  if (!find(crm.companies, c.params.id)) return notFound('Company');
  crm.companies = crm.companies.filter((co) => co.id !== c.params.id);
  for (const r of [...crm.contacts, ...crm.opportunities]) if (r.companyId === c.params.id) r.companyId = null;
  return noContent();
}

export function getPipeline(c) {
  const crm = crmOf(c);
  const opportunities = crm.opportunities.map((o) => opportunityView(crm, o));
  return ok({ stages: crm.stages, opportunities, deals: structuredClone(opportunities) });
}

export function createOpportunity(c) {
  const crm = crmOf(c);
  if (!text(c.json.name)) return fail(400, 'bad_request', 'name is required');
  if (!('salesStageId' in c.json)) return fail(400, 'bad_request', 'salesStageId is required');
  const refused = checkReferences(crm, c.json);
  if (refused) return refused;
  const fields = opportunityFields(crm, c.json);
  if (fields.status) return fields;
  const opportunity = { id: randomUUID(), description: null, estimatedAmount: 0, estimatedClose: null, companyId: null, primaryContactId: null, ...fields };
  crm.opportunities.push(opportunity);
  return ok({ opportunity: opportunityView(crm, opportunity) });
}

export function updateOpportunity(c) {
  const crm = crmOf(c);
  const i = crm.opportunities.findIndex((o) => o.id === c.params.id);
  if (i < 0) return notFound('Opportunity');
  if ('name' in c.json && !text(c.json.name)) return fail(400, 'bad_request', 'name is required');
  const refused = checkReferences(crm, c.json);
  if (refused) return refused;
  const fields = opportunityFields(crm, c.json, crm.opportunities[i]);
  if (fields.status) return fields;
  crm.opportunities[i] = fields;
  return ok({ opportunity: opportunityView(crm, fields) });
}

export function deleteOpportunity(c) {
  const crm = crmOf(c);
  if (!find(crm.opportunities, c.params.id)) return notFound('Opportunity');
  crm.opportunities = crm.opportunities.filter((o) => o.id !== c.params.id);
  return noContent();
}

export function listActivities(c) {
  const contact = c.query.get('contact_id');
  const opportunity = c.query.get('opportunity_id');
  const activities = crmOf(c)
    .activities.filter((a) => (!contact || a.contactId === contact) && (!opportunity || a.opportunityId === opportunity))
    .slice()
    .reverse(); // newest first
  return ok({ activities });
}

export function createActivity(c) {
  const crm = crmOf(c);
  const body = text(c.json.body);
  if (!body) return fail(400, 'bad_request', 'body is required');
  if (!orNull(c.json.contactId) && !orNull(c.json.opportunityId)) return fail(400, 'bad_request', 'contactId or opportunityId is required');
  const refused = checkReferences(crm, { contactId: c.json.contactId });
  if (refused) return refused;
  const activity = { id: randomUUID(), type: text(c.json.type) || 'note', body, contactId: orNull(c.json.contactId), opportunityId: orNull(c.json.opportunityId), createdAt: new Date().toISOString() };
  crm.activities.push(activity);
  return ok({ activity });
}

export function listTasks(c) {
  const crm = crmOf(c);
  return ok({ tasks: crm.tasks.map((t) => taskView(crm, t)) });
}

export function createTask(c) {
  const crm = crmOf(c);
  if (!text(c.json.label)) return fail(400, 'bad_request', 'label is required');
  const refused = checkReferences(crm, { contactId: c.json.contactId });
  if (refused) return refused;
  const task = { id: randomUUID(), label: c.json.label, status: 'open', contactId: orNull(c.json.contactId), dueDate: orNull(c.json.dueDate) };
  crm.tasks.push(task);
  return ok({ task: taskView(crm, task) });
}

export function updateTask(c) {
  const crm = crmOf(c);
  const task = find(crm.tasks, c.params.id);
  if (!task) return notFound('Task');
  if (!TASK_STATUSES.includes(c.json.status)) return fail(400, 'bad_request', `status must be one of ${TASK_STATUSES.join(', ')}`);
  task.status = c.json.status;
  return ok({ task: taskView(crm, task) });
}
