// Small rules around the live chat model: profile merging and publishing, cached rows, which
// messages count as history for notifications, and new channel ids.
import type { ProfileSettings } from "../platform/settings";
import { isMachineIdentifier, trimmedText, type MemberProfile } from "./memberLabels";

/** A random version 4 UUID: the platform's own where there is one, else drawn digit by digit. */
export function randomChannelId(): string {
  const source = typeof crypto !== "undefined" ? crypto : undefined;
  if (source && typeof source.randomUUID === "function") return source.randomUUID();
  const digit = (): number => {
    if (source && typeof source.getRandomValues === "function") return source.getRandomValues(new Uint8Array(1))[0]! & 15;
    return Math.floor(Math.random() * 16);
  };
  return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) => (c === "x" ? digit() : (digit() & 3) | 8).toString(16));
}

/** A relay profile as far as the settings' own profile is concerned. */
export interface RelayProfileFields {
  displayName?: unknown;
  email?: unknown;
}

/** The settings' profile with the relay's display name and e-mail laid over it where it has them. */
export function mergeProfiles(settings: ProfileSettings, relay: RelayProfileFields | null | undefined): ProfileSettings {
  const displayName = trimmedText(relay?.displayName) || trimmedText(settings.displayName) || "You";
  const email = trimmedText(relay?.email) || trimmedText(settings.email);
  return { ...settings, displayName, email };
}

/** The fields of a directory member that decide whether its profile is copied to the relay. */
export interface DirectoryMemberProfile {
  appStatus?: string;
  displayName?: string;
  email?: string;
}

export interface ProfileToPublishInput {
  selfPubkey: string | null | undefined;
  member: DirectoryMemberProfile | null | undefined;
  relayProfile: MemberProfile | null | undefined;
}

/** What the relay is told about the member, or null when it knows a usable name already. */
export function memberProfileToPublish({ selfPubkey, member, relayProfile }: ProfileToPublishInput): Record<string, string> | null {
  if (!trimmedText(selfPubkey) || !member || member.appStatus !== "active") return null;
  const relayName = trimmedText(relayProfile?.displayName) || trimmedText(relayProfile?.name);
  if (relayName !== "" && !isMachineIdentifier(relayName)) return null;
  const name = trimmedText(member.displayName);
  if (name === "" || isMachineIdentifier(name)) return null;
  const email = trimmedText(member.email);
  return email ? { display_name: name, name, nip05: email } : { display_name: name, name };
}

/** A copy of the cached rows once the window may show them, else nothing. */
export function cachedRowsIfReady<T>({ cached, windowReady }: { cached: readonly T[] | null | undefined; windowReady: boolean }): T[] {
  return windowReady && cached ? [...cached] : [];
}

export interface HistoricalMessageInput {
  /** Seconds, or milliseconds when 10^12 or more. */
  createdAt: number;
  /** When notifications began for this community. */
  connectedAtMs: number;
  /** The current time; the rule does not depend on it. */
  nowMs?: number;
}

/** A message written before notifications began (within a second's rounding): never notified. */
export function isHistoricalMessage({ createdAt, connectedAtMs }: HistoricalMessageInput): boolean {
  const createdMs = Number.isFinite(createdAt) && createdAt > 0 ? (createdAt < 1e12 ? createdAt * 1000 : createdAt) : 0;
  return createdMs + 999 < connectedAtMs;
}
