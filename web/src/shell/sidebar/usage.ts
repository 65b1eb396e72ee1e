// The AI usage session of this window (session storage, so it lasts as long as the window) and
// the texts of usage figures.
import { readStoredText, writeStoredText } from "../../platform/webStorage";

export const AI_SESSION_STARTED_AT_KEY = "platform-ai-session-started-at";
export const AI_SESSION_DRAINED_PERCENT_KEY = "platform-ai-session-drained-percent";

/** The stored start of the usage session (ms since the epoch); when there is none usable, `now` is stored and returned. */
export function aiSessionStartedAt(now: number = Date.now()): number {
  const stored = readStoredText("session", AI_SESSION_STARTED_AT_KEY);
  const value = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  if (Number.isFinite(value) && value > 0) return value;
  writeStoredText("session", AI_SESSION_STARTED_AT_KEY, String(now));
  return now;
}

/** How much of the session budget is drained: 0 to 100, one decimal; 0 when nothing usable is stored. */
export function aiSessionDrainedPercent(): number {
  const stored = readStoredText("session", AI_SESSION_DRAINED_PERCENT_KEY);
  const value = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  if (!Number.isFinite(value) || value < 0) return 0;
  return Math.min(100, Math.round(value * 10) / 10);
}

/** "—" for a missing or non-finite value, else the whole percent. */
export function formatPercent(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "—";
  return `${Math.round(value)}%`;
}

/** Dollars rounded to cents: "$12" when the cents are zero, else "$12.50"; "$0" for a non-finite value. */
export function formatSpendUsd(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "$0";
  const cents = Math.round(value * 100);
  return cents % 100 === 0 ? `$${cents / 100}` : `$${(cents / 100).toFixed(2)}`;
}

/** "<spent>/<cap>", or "<spent>/Unlimited" when unlimited or without a cap. */
export function formatSpendOfCap(spent: number | null | undefined, cap?: number | null, unlimited = true): string {
  const capped = !unlimited && typeof cap === "number" && Number.isFinite(cap);
  return `${formatSpendUsd(spent)}/${capped ? formatSpendUsd(cap) : "Unlimited"}`;
}
