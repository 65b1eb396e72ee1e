// The CRM calls of the community's directory service. They go through the directory client's one
// request function (its headers, time limit, signed authorisation and failure texts) and add the
// member's role as "X-Platform-Role". The role is information for the directory, never a right the
// page grants itself: the directory decides what the caller may see and change.
import * as v from "valibot";
import { directoryPath, directoryRequest, type DirectoryBody, type DirectoryRequestOptions } from "../../directory/client";
import { idText, maybeNullableText, readList, readRecord, textOr } from "../../platform/records";
import type {
  ActivityInput,
  CompanyInput,
  ContactInput,
  OpportunityInput,
  SalesActivity,
  SalesClientContext,
  SalesCompany,
  SalesContact,
  SalesOpportunity,
  SalesPipeline,
  SalesStage,
  SalesTask,
  TaskInput,
} from "./model";

function salesRequest(ctx: SalesClientContext, path: string, options: DirectoryRequestOptions = {}): Promise<DirectoryBody> {
  return directoryRequest(ctx, path, { ...options, headers: { ...options.headers, "X-Platform-Role": ctx.role } });
}

/** The path with the query keys whose values are given and not empty. */
function withQuery(path: string, query: Record<string, string | null | undefined>): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) if (value) params.set(key, value);
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

// The CRM's records as the page reads them: an entry without a text id is dropped; a text field
// of another type reads as "" (names and labels) or as absent, an amount of another kind as absent.
const maybeAmount = v.fallback(v.optional(v.nullable(v.pipe(v.number(), v.finite()))), undefined);

const contactSchema: v.GenericSchema<unknown, SalesContact> = v.looseObject({
  id: idText,
  name: textOr(),
  firstName: maybeNullableText,
  lastName: maybeNullableText,
  email1: maybeNullableText,
  contactPhone1: maybeNullableText,
  title: maybeNullableText,
  lifecycleStage: maybeNullableText,
  companyId: maybeNullableText,
  companyLabel: maybeNullableText,
});

const companySchema: v.GenericSchema<unknown, SalesCompany> = v.looseObject({
  id: idText,
  label: textOr(),
  industry: maybeNullableText,
  websiteUrl: maybeNullableText,
  email1: maybeNullableText,
});

const opportunitySchema: v.GenericSchema<unknown, SalesOpportunity> = v.looseObject({
  id: idText,
  label: textOr(),
  description: maybeNullableText,
  salesStageId: textOr(),
  salesStageLabel: maybeNullableText,
  estimatedAmount: maybeAmount,
  estimatedClose: maybeNullableText,
  companyId: maybeNullableText,
  companyLabel: maybeNullableText,
  primaryContactId: maybeNullableText,
  primaryContactName: maybeNullableText,
});

const stageSchema: v.GenericSchema<unknown, SalesStage> = v.looseObject({ id: idText, label: textOr() });

const activitySchema: v.GenericSchema<unknown, SalesActivity> = v.looseObject({ id: idText, type: textOr(), body: textOr() });

const taskSchema: v.GenericSchema<unknown, SalesTask> = v.looseObject({
  id: idText,
  label: textOr(),
  status: textOr(),
  contactName: maybeNullableText,
  dueDate: maybeNullableText,
});

const listIn = <T>(schema: v.GenericSchema<unknown, T>, body: DirectoryBody, key: string): T[] => readList(schema, body[key], `directory CRM ${key}`);

// A success that does not hold the record cannot be shown as saved: the editor would select or
// list something that is not there.
function recordIn<T>(schema: v.GenericSchema<unknown, T>, body: DirectoryBody, key: string): T {
  const record = readRecord(schema, body[key], `directory CRM ${key}`);
  if (record === null) throw new Error(`The directory's answer holds no ${key}`);
  return record;
}

export interface ContactQuery {
  search?: string;
  companyId?: string;
  lifecycleStage?: string;
}

export async function fetchContacts(ctx: SalesClientContext, { search, companyId, lifecycleStage }: ContactQuery = {}): Promise<SalesContact[]> {
  const path = withQuery("/contacts", { q: search?.trim(), company_id: companyId, lifecycle_stage: lifecycleStage });
  return listIn(contactSchema, await salesRequest(ctx, path), "contacts");
}

export async function fetchContact(ctx: SalesClientContext, id: string): Promise<SalesContact> {
  return recordIn(contactSchema, await salesRequest(ctx, directoryPath`/contacts/${id}`), "contact");
}

export async function createContact(ctx: SalesClientContext, input: ContactInput): Promise<SalesContact> {
  return recordIn(contactSchema, await salesRequest(ctx, "/contacts", { method: "POST", body: input }), "contact");
}

export async function updateContact(ctx: SalesClientContext, id: string, input: ContactInput): Promise<SalesContact> {
  return recordIn(contactSchema, await salesRequest(ctx, directoryPath`/contacts/${id}`, { method: "PATCH", body: input }), "contact");
}

export async function deleteContact(ctx: SalesClientContext, id: string): Promise<void> {
  await salesRequest(ctx, directoryPath`/contacts/${id}`, { method: "DELETE" });
}

export async function fetchCompanies(ctx: SalesClientContext): Promise<SalesCompany[]> {
  return listIn(companySchema, await salesRequest(ctx, "/companies"), "companies");
}

export async function createCompany(ctx: SalesClientContext, input: CompanyInput): Promise<SalesCompany> {
  return recordIn(companySchema, await salesRequest(ctx, "/companies", { method: "POST", body: input }), "company");
}

export async function updateCompany(ctx: SalesClientContext, id: string, input: CompanyInput): Promise<SalesCompany> {
  return recordIn(companySchema, await salesRequest(ctx, directoryPath`/companies/${id}`, { method: "PATCH", body: input }), "company");
}

export async function deleteCompany(ctx: SalesClientContext, id: string): Promise<void> {
  await salesRequest(ctx, directoryPath`/companies/${id}`, { method: "DELETE" });
}

export async function fetchPipeline(ctx: SalesClientContext): Promise<SalesPipeline> {
  const body = await salesRequest(ctx, "/pipeline");
  return {
    stages: listIn(stageSchema, body, "stages"),
    opportunities: listIn(opportunitySchema, body, "opportunities"),
    deals: listIn(opportunitySchema, body, "deals"),
  };
}

export async function createOpportunity(ctx: SalesClientContext, input: OpportunityInput): Promise<SalesOpportunity> {
  return recordIn(opportunitySchema, await salesRequest(ctx, "/opportunities", { method: "POST", body: input }), "opportunity");
}

export async function updateOpportunity(ctx: SalesClientContext, id: string, input: OpportunityInput): Promise<SalesOpportunity> {
  return recordIn(opportunitySchema, await salesRequest(ctx, directoryPath`/opportunities/${id}`, { method: "PATCH", body: input }), "opportunity");
}

export async function moveOpportunityStage(ctx: SalesClientContext, id: string, salesStageId: string): Promise<SalesOpportunity> {
  const body = await salesRequest(ctx, directoryPath`/opportunities/${id}`, { method: "PATCH", body: { salesStageId } });
  return recordIn(opportunitySchema, body, "opportunity");
}

export async function deleteOpportunity(ctx: SalesClientContext, id: string): Promise<void> {
  await salesRequest(ctx, directoryPath`/opportunities/${id}`, { method: "DELETE" });
}

export interface ActivityQuery {
  contactId?: string;
  opportunityId?: string;
}

export async function fetchActivities(ctx: SalesClientContext, { contactId, opportunityId }: ActivityQuery = {}): Promise<SalesActivity[]> {
  const path = withQuery("/activities", { contact_id: contactId, opportunity_id: opportunityId });
  return listIn(activitySchema, await salesRequest(ctx, path), "activities");
}

export async function createActivity(ctx: SalesClientContext, input: ActivityInput): Promise<SalesActivity> {
  return recordIn(activitySchema, await salesRequest(ctx, "/activities", { method: "POST", body: input }), "activity");
}

export async function fetchTasks(ctx: SalesClientContext): Promise<SalesTask[]> {
  return listIn(taskSchema, await salesRequest(ctx, "/tasks"), "tasks");
}

export async function createTask(ctx: SalesClientContext, input: TaskInput): Promise<SalesTask> {
  return recordIn(taskSchema, await salesRequest(ctx, "/tasks", { method: "POST", body: input }), "task");
}

export async function updateTaskStatus(ctx: SalesClientContext, id: string, status: string): Promise<SalesTask> {
  return recordIn(taskSchema, await salesRequest(ctx, directoryPath`/tasks/${id}`, { method: "PATCH", body: { status } }), "task");
}
