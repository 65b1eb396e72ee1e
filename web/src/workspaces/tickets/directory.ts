// The ticket calls of the community's directory service, on the page's own fetch. When the
// directory cannot be reached every call works on the copy kept on this device instead; a
// directory that answers and refuses a new ticket (a 4xx answer) fails the creation with its text
// and nothing is kept locally, since that ticket would otherwise be shown as filed and then be
// gone from the board at the next refresh.
import { DIRECTORY_TIMEOUT_MS, DirectoryError, directoryBase, directoryHeaders, directoryPathId, readDirectoryResponse, type DirectoryBody } from "../../directory/client";
import * as v from "valibot";
import { idText, maybeText, readList, readRecord, textOr } from "../../platform/records";
import { withTimeLimit } from "../../platform/timeLimit";
import { createLocalTicket, listLocalTickets, requireLocalTicketStatus } from "./localStore";
import type { SupportTicket, SupportTicketInput, TicketsClientContext } from "./model";

async function ticketRequest(ctx: TicketsClientContext, path: string, method: string, body?: object): Promise<DirectoryBody> {
  const headers = { ...directoryHeaders(ctx, { sendPubkey: false }), "X-Platform-Role": ctx.role };
  return withTimeLimit(ctx.timeoutMs ?? DIRECTORY_TIMEOUT_MS, async (signal) => {
    const response = await fetch(`${directoryBase(ctx)}${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    return readDirectoryResponse(response);
  });
}

const textOrNull = v.fallback(v.nullable(v.string()), null);

// A ticket without a text id is dropped; texts of another type read as "" (or null where a ticket
// may lack them).
const ticketSchema: v.GenericSchema<unknown, SupportTicket> = v.looseObject({
  id: idText,
  title: textOr(),
  repro: textOr(),
  severity: textOr(),
  area: textOr(),
  status: textOr(),
  appVersion: textOrNull,
  selectedBot: textOrNull,
  reporterPubkey: textOrNull,
  reporterName: textOrNull,
  screenshotDataUrl: textOrNull,
  factoryCardUrl: textOrNull,
  createdAt: textOr(),
  lastUpdated: textOr(),
  communityHost: maybeText,
});

// A success whose body lacks the ticket is as unreadable as one that is not JSON.
function ticketOf(body: DirectoryBody): SupportTicket {
  const ticket = readRecord(ticketSchema, body.ticket, "directory ticket");
  if (ticket === null) throw new Error("The directory's answer holds no ticket");
  return ticket;
}

/** Whether the directory answered and refused (4xx), as opposed to not being reachable. */
export function isDirectoryRefusal(error: unknown): boolean {
  return error instanceof DirectoryError && error.status !== undefined && error.status >= 400 && error.status < 500;
}

/** The directory's tickets, or this device's tickets of the community when that fails. */
export async function fetchSupportTickets(ctx: TicketsClientContext): Promise<SupportTicket[]> {
  try {
    const body = await ticketRequest(ctx, "/support-tickets", "GET");
    if (!Array.isArray(body.tickets)) throw new Error("The directory's answer holds no ticket list");
    return readList(ticketSchema, body.tickets, "directory tickets");
  } catch {
    return listLocalTickets(ctx.communityHost);
  }
}

/** Files a ticket with the directory; kept on this device when the directory cannot be reached. */
export async function createSupportTicket(ctx: TicketsClientContext, input: SupportTicketInput): Promise<SupportTicket> {
  try {
    return ticketOf(await ticketRequest(ctx, "/support-tickets", "POST", input));
  } catch (error) {
    if (isDirectoryRefusal(error)) throw error;
    return createLocalTicket(input, ctx.communityHost);
  }
}

/** Moves a ticket; on this device's copy when the directory fails ("Ticket not found" when it has none). */
export async function updateSupportTicketStatus(ctx: TicketsClientContext, ticketId: string, status: string): Promise<SupportTicket> {
  try {
    return ticketOf(await ticketRequest(ctx, `/support-tickets/${directoryPathId(ticketId)}`, "PATCH", { status }));
  } catch {
    return requireLocalTicketStatus(ticketId, status, ctx.communityHost);
  }
}
