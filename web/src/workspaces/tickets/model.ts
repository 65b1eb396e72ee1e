// Support tickets: the record, its enumerations, the screenshot limits, the query key and the
// context the directory calls run in.
import type { ServiceConfig } from "../../platform/serviceConfig";

export interface SupportTicket {
  id: string;
  title: string;
  /** Reproduction steps. */
  repro: string;
  severity: string;
  area: string;
  status: string;
  appVersion: string | null;
  selectedBot: string | null;
  reporterPubkey: string | null;
  reporterName: string | null;
  /** A data URL, or null. */
  screenshotDataUrl: string | null;
  /** The card of this ticket on the external factory board, as the directory names it. */
  factoryCardUrl: string | null;
  /** ISO-8601 in UTC with milliseconds. */
  createdAt: string;
  lastUpdated: string;
  /** On tickets kept on this device: the community host they were filed under. */
  communityHost?: string;
}

/** What the panel submits; `title` and `repro` trimmed and not empty. */
export interface SupportTicketInput {
  title: string;
  repro: string;
  severity: string;
  area: string;
  appVersion: string | null;
  selectedBot: string | null;
  reporterPubkey?: string;
  reporterName?: string;
  screenshotDataUrl?: string;
}

export type TicketStatus = "open" | "in_progress" | "done";

/** The kanban columns, in order. */
export const TICKET_STATUSES: readonly { id: TicketStatus; label: string }[] = Object.freeze([
  { id: "open", label: "Open" },
  { id: "in_progress", label: "In progress" },
  { id: "done", label: "Done" },
]);

export const TICKET_SEVERITIES: readonly { id: string; label: string; className: string }[] = Object.freeze([
  { id: "critical", label: "Critical", className: "text-destructive" },
  { id: "high", label: "High", className: "text-orange-500" },
  { id: "medium", label: "Medium", className: "text-amber-500" },
  { id: "low", label: "Low", className: "text-muted-foreground" },
]);
export const DEFAULT_TICKET_SEVERITY = "medium";

export const TICKET_AREAS: readonly { id: string; label: string; hint: string }[] = Object.freeze([
  { id: "shell", label: "Desktop & settings", hint: "Sidebar, themes, settings panes, window chrome" },
  { id: "chat", label: "Channels & messaging", hint: "Chat threads, search, notifications, DMs" },
  { id: "bot", label: "Bot desk & routines", hint: "Ostra desk, computer-use, routines, agents" },
  { id: "host", label: "Relay & infrastructure", hint: "Connectivity, directory, harness, pool routing" },
  { id: "other", label: "Other", hint: "Does not fit the areas above" },
]);
export const DEFAULT_TICKET_AREA = "shell";

/** The text colour of a severity; an unknown one is muted. */
export function severityClassName(severity: string): string {
  return TICKET_SEVERITIES.find((s) => s.id === severity)?.className ?? "text-muted-foreground";
}

/** The label of an area; an unknown id is shown as it is. */
export function areaLabel(area: string): string {
  return TICKET_AREAS.find((a) => a.id === area)?.label ?? area;
}

export const SCREENSHOT_MAX_BYTES = 5_000_000;
export const SCREENSHOT_TARGET_LENGTH = 1_200_000;
export const SCREENSHOT_MAX_SIDE = 2_560;
export const SCREENSHOT_MIN_SIDE = 1_280;
export const SCREENSHOT_FORMATS: readonly string[] = Object.freeze(["image/webp", "image/jpeg"]);
export const SCREENSHOT_QUALITIES: readonly number[] = Object.freeze([0.86, 0.74, 0.62, 0.5]);

export const SCREENSHOT_TOO_LARGE_MESSAGE = "Screenshot must be under 5 MB.";

export class TicketScreenshotTooLargeError extends Error {
  constructor() {
    super(SCREENSHOT_TOO_LARGE_MESSAGE);
    this.name = "TicketScreenshotTooLargeError";
  }
}

export const TICKET_NOT_FOUND_MESSAGE = "Ticket not found";

export const supportTicketKeys = {
  all: ["support-tickets"] as const,
  list: (communityHost: string) => ["support-tickets", communityHost] as const,
};

export interface TicketsClientContext {
  directoryHttpUrl: string;
  /** The active community's host, sent as "X-Community-Host" and recorded on offline tickets. */
  communityHost: string;
  /** The member's effective role, sent as "X-Platform-Role". */
  role: string;
  /** Time limit of each call in ms; 15 s when not given. */
  timeoutMs?: number;
}

export function ticketsClientContext(config: Pick<ServiceConfig, "directoryHttpUrl" | "kavelPublicHost">, role: string): TicketsClientContext {
  return { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost, role };
}
