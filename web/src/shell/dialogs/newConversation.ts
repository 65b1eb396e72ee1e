// The rules of the new-message and new-bot screens, apart from their drawing: what the "To:" text
// offers, what Enter and Send do.
import { isPrivilegedRole } from "../roles";

export const DEFAULT_NEW_BOT_NAME = "New Bot";
export const CREATE_BOT_FAILED = "Could not create bot";

/** Local part, "@", domain, ".", ending; no blanks and no second "@". */
export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

interface Labelled {
  label: string;
}

const sameLabel = (option: Labelled, text: string) => option.label.trim().toLowerCase() === text.trim().toLowerCase();

/** The suggestion whose label is the text, in any letter case. */
export function suggestionNamed<T extends Labelled>(suggestions: readonly T[], text: string): T | undefined {
  return suggestions.find((option) => sameLabel(option, text));
}

export interface InviteOffer {
  role: string | null | undefined;
  chosen: boolean;
  suggestions: readonly Labelled[];
  text: string;
}

/** "Invite new user" is offered to admins and builders while no person is chosen or named exactly. */
export function offersInvite({ role, chosen, suggestions, text }: InviteOffer): boolean {
  return isPrivilegedRole(role) && !chosen && suggestionNamed(suggestions, text) === undefined;
}

/** The entry's text: the typed name after it, unless blank or an address (that fills the form). */
export function inviteEntryText(text: string): string {
  const typed = text.trim();
  return typed === "" || isEmailAddress(typed) ? "Invite new user" : `Invite new user: ${typed}`;
}

/** Whom "Send" writes to: the chosen person, else the only suggestion left; none without a message. */
export function messageRecipient<T>(chosen: T | null, suggestions: readonly T[], message: string): T | null {
  if (message.trim() === "") return null;
  return chosen ?? (suggestions.length === 1 ? (suggestions[0] ?? null) : null);
}

/** "Create new Bot" is offered while no bot is chosen and none is named by the text. */
export function offersBotCreation(chosen: boolean, suggestions: readonly Labelled[], text: string): boolean {
  return !chosen && suggestionNamed(suggestions, text) === undefined;
}

export function createBotEntryText(text: string): string {
  const typed = text.trim();
  return typed === "" ? "Create new Bot" : `Create new Bot: ${typed}`;
}

export type NewBotEnter<T> = { open: T } | { create: true } | null;

/**
 * Enter in "To:": the chosen bot, else the only suggestion, else the bot the text names exactly
 * (what creating would open), else a creation.
 */
export function newBotEnter<T extends Labelled>(chosen: T | null, suggestions: readonly T[], text: string): NewBotEnter<T> {
  if (chosen) return { open: chosen };
  const only = suggestions.length === 1 ? suggestions[0] : undefined;
  const named = only ?? suggestionNamed(suggestions, newBotName(text));
  return named ? { open: named } : { create: true };
}

/** The name a new bot gets: the typed text, trimmed, or "New Bot". */
export function newBotName(text: string): string {
  return text.trim() || DEFAULT_NEW_BOT_NAME;
}
