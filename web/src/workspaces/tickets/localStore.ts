// The tickets kept on this device while the directory cannot be reached. Each records the
// community it was filed under, so one community's offline tickets never show on another's board;
// a ticket stored before that was recorded shows on every board. Storage errors (a full quota)
// are not caught: the operation fails with the storage's own message.
import { parseJson } from "../../platform/jsonValue";
import { readStoredJson, readStoredText, storeText } from "../../platform/webStorage";
import { TICKET_NOT_FOUND_MESSAGE, type SupportTicket, type SupportTicketInput } from "./model";

export const LOCAL_TICKETS_KEY = "platform-support-tickets";

const isTicket = (value: unknown): value is SupportTicket =>
  typeof value === "object" && value !== null && typeof (value as { id?: unknown }).id === "string";

/** The stored tickets; empty when the key is missing or does not hold a JSON array. */
export function readLocalTickets(): SupportTicket[] {
  const parsed = readStoredJson("local", LOCAL_TICKETS_KEY);
  return Array.isArray(parsed) ? parsed.filter(isTicket) : [];
}

/** Replaces the stored list; a storage that is missing or refuses the write throws. */
export function writeLocalTickets(tickets: readonly SupportTicket[]): void {
  if (!storeText("local", LOCAL_TICKETS_KEY, JSON.stringify(tickets))) throw new Error("This window has no local storage to keep tickets in.");
}

/** The stored list to add to; stored text that is not a list fails, so it is not written over. */
function ticketsToAddTo(): SupportTicket[] {
  const text = readStoredText("local", LOCAL_TICKETS_KEY);
  if (text === null) return [];
  const parsed = parseJson(text);
  if (!Array.isArray(parsed)) throw new Error("The tickets kept on this device cannot be read, so this one was not saved over them.");
  return parsed.filter(isTicket);
}

const belongsTo = (ticket: SupportTicket, communityHost: string | undefined) =>
  communityHost === undefined || ticket.communityHost === undefined || ticket.communityHost === communityHost;

/** The tickets of `communityHost` (all when not given), newest first. */
export function listLocalTickets(communityHost?: string): SupportTicket[] {
  return readLocalTickets()
    .filter((t) => belongsTo(t, communityHost))
    .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

const LOCAL_ID_PREFIX = "local-";

/** "local-<ms>-<six base-36 characters>". */
export function localTicketId(now: number = Date.now()): string {
  let suffix = "";
  while (suffix.length < 6) suffix += Math.floor(Math.random() * 36).toString(36);
  return `${LOCAL_ID_PREFIX}${now}-${suffix}`;
}

/** Whether a ticket was filed on this device only (the directory did not take it). */
export function isLocalTicket(ticket: Pick<SupportTicket, "id">): boolean {
  return ticket.id.startsWith(LOCAL_ID_PREFIX);
}

/** A ticket as it stands right after being filed: open, no factory card, created and updated now. */
export function newTicket(id: string, input: SupportTicketInput, now: Date = new Date()): SupportTicket {
  const stamp = now.toISOString();
  return {
    id,
    title: input.title.trim(),
    repro: input.repro.trim(),
    severity: input.severity,
    area: input.area,
    status: "open",
    appVersion: input.appVersion ?? null,
    selectedBot: input.selectedBot ?? null,
    reporterPubkey: input.reporterPubkey ?? null,
    reporterName: input.reporterName ?? null,
    screenshotDataUrl: input.screenshotDataUrl ?? null,
    factoryCardUrl: null,
    createdAt: stamp,
    lastUpdated: stamp,
  };
}

/** Files `input` on this device under `communityHost`, first in the stored list. */
export function createLocalTicket(input: SupportTicketInput, communityHost?: string): SupportTicket {
  const now = new Date();
  const ticket = newTicket(localTicketId(now.getTime()), input, now);
  if (communityHost !== undefined) ticket.communityHost = communityHost;
  writeLocalTickets([ticket, ...ticketsToAddTo()]);
  return ticket;
}

/** Sets the status of a stored ticket of `communityHost`; null when there is none with that id. */
export function updateLocalTicketStatus(id: string, status: string, communityHost?: string): SupportTicket | null {
  const tickets = readLocalTickets();
  const ticket = tickets.find((t) => t.id === id && belongsTo(t, communityHost));
  if (!ticket) return null;
  ticket.status = status;
  ticket.lastUpdated = new Date().toISOString();
  writeLocalTickets(tickets);
  return ticket;
}

/** As updateLocalTicketStatus, failing with "Ticket not found" when there is no such ticket. */
export function requireLocalTicketStatus(id: string, status: string, communityHost?: string): SupportTicket {
  const ticket = updateLocalTicketStatus(id, status, communityHost);
  if (!ticket) throw new Error(TICKET_NOT_FOUND_MESSAGE);
  return ticket;
}
