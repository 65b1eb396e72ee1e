// What a ticket carries about where it was filed from, and the notice shown once it is filed.
import { getAppVersion } from "../../platform/appVersion";
import { sendDesktopNotification } from "../../platform/desktopNotification";
import { writeStoredText } from "../../platform/webStorage";
import { BUILTIN_AGENT_ID, BUILTIN_AGENT_NAME, agentSlugOrDefault } from "../../chat/agentIdentity";
import { DEFAULT_TICKET_AREA, DEFAULT_TICKET_SEVERITY, type SupportTicket } from "./model";

export interface TicketContext {
  appVersion: string;
  selectedBot: string;
}

export const FALLBACK_APP_VERSION = "0.1.4";
export const LAST_FACTORY_TICKET_KEY = "platform-last-factory-ticket-url";

/** The application's version and the bot being talked to (the built-in agent when none). */
export async function ticketContext(activeBotChannelId?: string | null): Promise<TicketContext> {
  let appVersion: string;
  try {
    appVersion = await getAppVersion();
  } catch {
    appVersion = FALLBACK_APP_VERSION;
  }
  const id = activeBotChannelId?.trim() ?? "";
  const selectedBot = id === "" || agentSlugOrDefault(id) === BUILTIN_AGENT_ID ? BUILTIN_AGENT_NAME : id;
  return { appVersion, selectedBot };
}

/** The notice's three lines: severity and area, the title, where the ticket went. */
export function ticketNoticeBody(ticket: Pick<SupportTicket, "severity" | "area" | "title" | "factoryCardUrl">): string {
  return [
    `${(ticket.severity || DEFAULT_TICKET_SEVERITY).toUpperCase()} · ${ticket.area || DEFAULT_TICKET_AREA}`,
    ticket.title,
    ticket.factoryCardUrl ? "Factory card created — open Trello for quick fix." : "Queued on factory board.",
  ].join("\n");
}

/** Tells the member the ticket was filed, and remembers its factory card for this session. */
export async function notifyTicketSubmitted(ticket: SupportTicket): Promise<void> {
  // A session store that refuses the write costs only this reminder.
  if (ticket.factoryCardUrl) writeStoredText("session", LAST_FACTORY_TICKET_KEY, ticket.factoryCardUrl);
  await sendDesktopNotification({ title: "Support ticket submitted", body: ticketNoticeBody(ticket), reason: "agent" });
}
