// Quiet hours and the confirmation of the member's own send: a desktop notification when the
// member allows them and it is not the quiet time, otherwise the channel screen's inline line.

import { sendDesktopNotification } from "../platform/desktopNotification";
import { getSettings, type AppSettings, type QuietHours } from "../platform/settings";

export const NOTIFICATION_BODY_MAX_LENGTH = 140;

export interface MessageNotification {
  reason: "dm" | "mention" | "agent" | "channel" | "needsYou" | "sent";
  title: string;
  body: string;
  channelId?: string;
  botId?: string;
}

/** Where the confirmation of a send was shown. */
export type SentConfirmation = "desktop" | "inline";

const CLOCK_TIME = /^(\d{1,2}):(\d{2})$/;

/** Minutes since midnight of "H:MM" or "HH:MM" (blanks around ignored); null when it does not parse. */
export function parseClockMinutes(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const match = CLOCK_TIME.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  return hours <= 23 && minutes <= 59 ? hours * 60 + minutes : null;
}

/**
 * Whether the quiet hours are in force at `now` (local time). Equal times mean all day; a start
 * after the end runs across midnight. Disabled or unparsable hours are never in force.
 */
export function isQuietHours(quiet: Partial<QuietHours> | null | undefined, now: Date = new Date()): boolean {
  if (!quiet?.enabled) return false;
  const start = parseClockMinutes(quiet.start);
  const end = parseClockMinutes(quiet.end);
  if (start === null || end === null) return false;
  const minutes = now.getHours() * 60 + now.getMinutes();
  if (start === end) return true;
  if (start < end) return start <= minutes && minutes < end;
  return minutes >= start || minutes < end;
}

/** The first `max` characters (code points), so an emoji is never cut in half. */
function firstCharacters(text: string, max: number): string {
  const characters = Array.from(text);
  return characters.length <= max ? text : characters.slice(0, max).join("");
}

export interface SentNotificationInput {
  targetLabel: string | null | undefined;
  content: string | null | undefined;
  /** Read from the settings store when absent. */
  settings?: Pick<AppSettings, "notifications">;
  now?: Date;
}

/** The "sent" notification, or null when desktop notifications are off or it is the quiet time. */
export function sentNotification({ targetLabel, content, settings, now }: SentNotificationInput): MessageNotification | null {
  const { notifications } = settings ?? getSettings();
  if (!notifications.desktopEnabled || isQuietHours(notifications.quietHours, now)) return null;
  const text = firstCharacters((content ?? "").trim(), NOTIFICATION_BODY_MAX_LENGTH);
  const label = (targetLabel ?? "").trim() || "chat";
  return { reason: "sent", title: "Message sent", body: text === "" ? `Sent to ${label}` : text };
}

/** Confirms a send: "desktop" when a notification was shown, else "inline" (the screen's own line). */
export async function notifySent(input: SentNotificationInput): Promise<SentConfirmation> {
  const notification = sentNotification(input);
  if (notification === null) return "inline";
  const shown = await sendDesktopNotification(notification);
  return shown ? "desktop" : "inline";
}
