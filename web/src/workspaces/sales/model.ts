// The community's CRM as the directory keeps it: the records it answers with, what the editors
// send, the query keys, and the small rules of the page (who gets the CRM, the task toggle, the
// stage move applied to a cached pipeline).
import type { DirectoryContext } from "../../directory/client";
import type { ServiceConfig } from "../../platform/serviceConfig";

// ---- records as the directory answers them ------------------------------------------------------

export interface SalesContact {
  id: string;
  /** The display name. */
  name: string;
  firstName?: string | null;
  lastName?: string | null;
  email1?: string | null;
  contactPhone1?: string | null;
  title?: string | null;
  lifecycleStage?: string | null;
  companyId?: string | null;
  companyLabel?: string | null;
}

export interface SalesCompany {
  id: string;
  label: string;
  industry?: string | null;
  websiteUrl?: string | null;
  email1?: string | null;
}

export interface SalesOpportunity {
  id: string;
  label: string;
  description?: string | null;
  salesStageId: string;
  salesStageLabel?: string | null;
  /** US dollars. */
  estimatedAmount?: number | null;
  /** A date ("YYYY-MM-DD", possibly with a time). */
  estimatedClose?: string | null;
  companyId?: string | null;
  companyLabel?: string | null;
  primaryContactId?: string | null;
  primaryContactName?: string | null;
}

export interface SalesStage {
  id: string;
  label: string;
}

export interface SalesPipeline {
  /** The board's columns, in order. */
  stages: SalesStage[];
  opportunities: SalesOpportunity[];
  /** The same records again; a stage move changes both lists. */
  deals: SalesOpportunity[];
}

export interface SalesActivity {
  id: string;
  /** "note" for the notes the page adds. */
  type: string;
  body: string;
}

export interface SalesTask {
  id: string;
  label: string;
  /** "open" or "done"; the directory may know others. */
  status: string;
  contactName?: string | null;
  dueDate?: string | null;
}

// ---- what the editors send ----------------------------------------------------------------------

export const LIFECYCLE_STAGES = ["subscriber", "lead", "mql", "sql", "opportunity", "customer", "evangelist", "other"] as const;
export const NEW_CONTACT_STAGE = "lead";

export interface ContactFields {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  title: string;
  lifecycleStage: string;
  companyId: string;
}

export interface ContactInput {
  firstName: string;
  lastName: string;
  email?: string;
  phone?: string;
  title?: string;
  lifecycleStage: string;
  companyId?: string;
}

export interface CompanyFields {
  name: string;
  industry: string;
  website: string;
}

export interface CompanyInput {
  name: string;
  industry?: string;
  /** The website as typed; the directory answers with it as `websiteUrl`. */
  domain?: string;
}

export interface OpportunityFields {
  name: string;
  description: string;
  salesStageId: string;
  /** The amount field's text. */
  amount: string;
  estimatedClose: string;
  companyId: string;
  primaryContactId: string;
}

export interface OpportunityInput {
  name: string;
  description?: string;
  salesStageId: string;
  estimatedAmount: number;
  estimatedClose?: string;
  companyId?: string;
  primaryContactId?: string;
}

export interface ActivityInput {
  type: "note";
  body: string;
  contactId: string;
}

export interface TaskFields {
  label: string;
  contactId: string;
  dueDate: string;
}

export interface TaskInput {
  label: string;
  contactId?: string;
  dueDate?: string;
}

const isBlank = (text: string) => text.trim() === "";
/** The value, unless it is blank. */
const unlessBlank = (text: string) => (isBlank(text) ? undefined : text);
/** The trimmed value, unless it is blank. */
const trimmedUnlessBlank = (text: string) => unlessBlank(text.trim());

function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

export const EMPTY_CONTACT_FIELDS: ContactFields = Object.freeze({
  firstName: "",
  lastName: "",
  email: "",
  phone: "",
  title: "",
  lifecycleStage: NEW_CONTACT_STAGE,
  companyId: "",
});

/** The editor's fields for a contact being edited. */
export function contactFieldsOf(contact: SalesContact): ContactFields {
  return {
    firstName: contact.firstName ?? "",
    lastName: contact.lastName ?? "",
    email: contact.email1 ?? "",
    phone: contact.contactPhone1 ?? "",
    title: contact.title ?? "",
    lifecycleStage: contact.lifecycleStage || NEW_CONTACT_STAGE,
    companyId: contact.companyId ?? "",
  };
}

/** A contact needs a first or a last name. */
export function contactNamed(fields: Pick<ContactFields, "firstName" | "lastName">): boolean {
  return !isBlank(fields.firstName) || !isBlank(fields.lastName);
}

export function contactInput(fields: ContactFields): ContactInput {
  return withoutUndefined({
    firstName: fields.firstName,
    lastName: fields.lastName,
    email: unlessBlank(fields.email),
    phone: unlessBlank(fields.phone),
    title: unlessBlank(fields.title),
    lifecycleStage: fields.lifecycleStage,
    companyId: unlessBlank(fields.companyId),
  });
}

export const EMPTY_COMPANY_FIELDS: CompanyFields = Object.freeze({ name: "", industry: "", website: "" });

export function companyFieldsOf(company: SalesCompany): CompanyFields {
  return { name: company.label ?? "", industry: company.industry ?? "", website: company.websiteUrl ?? "" };
}

export function companyInput(fields: CompanyFields): CompanyInput {
  return withoutUndefined({ name: fields.name.trim(), industry: trimmedUnlessBlank(fields.industry), domain: trimmedUnlessBlank(fields.website) });
}

/** The date part of a date text, as a date field takes it; empty for anything else. */
function dateFieldText(value: string | null | undefined): string {
  const match = /^\d{4}-\d{2}-\d{2}/.exec(value ?? "");
  return match ? match[0] : "";
}

/** A new opportunity starts at the first stage. */
export function newOpportunityFields(stages: readonly SalesStage[]): OpportunityFields {
  return { name: "", description: "", salesStageId: stages[0]?.id ?? "", amount: "", estimatedClose: "", companyId: "", primaryContactId: "" };
}

export function opportunityFieldsOf(opportunity: SalesOpportunity): OpportunityFields {
  const amount = opportunity.estimatedAmount;
  return {
    name: opportunity.label ?? "",
    description: opportunity.description ?? "",
    salesStageId: opportunity.salesStageId ?? "",
    amount: typeof amount === "number" && amount !== 0 && Number.isFinite(amount) ? String(amount) : "",
    estimatedClose: dateFieldText(opportunity.estimatedClose),
    companyId: opportunity.companyId ?? "",
    primaryContactId: opportunity.primaryContactId ?? "",
  };
}

/** The amount field's value: 0 when empty, else its number; null when it is no amount of at least 0. */
export function amountOf(text: string): number | null {
  if (isBlank(text)) return 0;
  const amount = Number(text);
  return Number.isFinite(amount) && amount >= 0 ? amount : null;
}

/** Whether the opportunity editor may save: a name, a stage and an amount it can send. */
export function opportunityComplete(fields: OpportunityFields): boolean {
  return !isBlank(fields.name) && fields.salesStageId !== "" && amountOf(fields.amount) !== null;
}

export function opportunityInput(fields: OpportunityFields): OpportunityInput {
  return withoutUndefined({
    name: fields.name.trim(),
    description: trimmedUnlessBlank(fields.description),
    salesStageId: fields.salesStageId,
    estimatedAmount: amountOf(fields.amount) ?? 0,
    estimatedClose: unlessBlank(fields.estimatedClose),
    companyId: unlessBlank(fields.companyId),
    primaryContactId: unlessBlank(fields.primaryContactId),
  });
}

export function activityInput(body: string, contactId: string): ActivityInput {
  return { type: "note", body: body.trim(), contactId };
}

export const EMPTY_TASK_FIELDS: TaskFields = Object.freeze({ label: "", contactId: "", dueDate: "" });

export function taskInput(fields: TaskFields): TaskInput {
  return withoutUndefined({ label: fields.label, contactId: unlessBlank(fields.contactId), dueDate: unlessBlank(fields.dueDate) });
}

/** The toggle of a task: an open one is done, anything else is open again. */
export function nextTaskStatus(status: string): "open" | "done" {
  return status === "open" ? "done" : "open";
}

// ---- money, roles, context and keys -------------------------------------------------------------

const USD = new Intl.NumberFormat(undefined, { style: "currency", currency: "USD", minimumFractionDigits: 0, maximumFractionDigits: 0 });

/** US dollars without cents, in the user's locale; no amount is zero dollars. */
export function formatUsd(amount: number | null | undefined): string {
  return USD.format(typeof amount === "number" && Number.isFinite(amount) ? amount : 0);
}

const SALES_ROLES: readonly string[] = ["admin", "builder", "sales"];

/** Whether the page offers the CRM to the role. The directory decides what the role may do. */
export function canUseSales(role: string | null | undefined): boolean {
  return typeof role === "string" && SALES_ROLES.includes(role);
}

export interface SalesClientContext extends DirectoryContext {
  /** Sent as "X-Platform-Role". */
  role: string;
}

export function salesClientContext(config: Pick<ServiceConfig, "directoryHttpUrl" | "kavelPublicHost">, role: string, pubkey?: string | null): SalesClientContext {
  const ctx: SalesClientContext = { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost, role };
  if (pubkey) ctx.pubkey = pubkey;
  return ctx;
}

/** The query keys; a key cut short covers every key that begins with it. */
export const salesKeys = {
  all: ["sales"] as const,
  contactLists: (host: string) => ["sales", "contacts", host] as const,
  contacts: (host: string, search = "", companyId = "", stage = "") => ["sales", "contacts", host, search, companyId, stage] as const,
  contact: (host: string, id: string) => ["sales", "contact", host, id] as const,
  companies: (host: string) => ["sales", "companies", host] as const,
  pipeline: (host: string) => ["sales", "pipeline", host] as const,
  opportunity: (host: string, id: string) => ["sales", "opportunity", host, id] as const,
  activities: (host: string, contactId = "", opportunityId = "") => ["sales", "activities", host, contactId, opportunityId] as const,
  contactActivities: (host: string, contactId: string) => ["sales", "activities", host, contactId] as const,
  tasks: (host: string) => ["sales", "tasks", host] as const,
};

/**
 * The pipeline with the opportunity put into another stage, in both of its lists; its label is the
 * new stage's, or stays as it was when the pipeline has no such stage.
 */
export function withOpportunityStage(pipeline: SalesPipeline, opportunityId: string, salesStageId: string): SalesPipeline {
  const stage = pipeline.stages.find((s) => s.id === salesStageId);
  const moved = (list: SalesOpportunity[]) =>
    list.map((o) => (o.id === opportunityId ? { ...o, salesStageId, salesStageLabel: stage ? stage.label : o.salesStageLabel } : o));
  return { ...pipeline, opportunities: moved(pipeline.opportunities), deals: moved(pipeline.deals) };
}

/** A contact's name for lists and pickers: the display name, else the first and last names. */
export function contactName(contact: Pick<SalesContact, "name" | "firstName" | "lastName">): string {
  const name = contact.name?.trim();
  if (name) return name;
  return [contact.firstName, contact.lastName].map((part) => part?.trim() ?? "").filter(Boolean).join(" ");
}
