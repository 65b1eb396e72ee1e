// The owner the member chose (or sent to) in each conversation, for the page's whole life: a
// community switch keeps it, since the key carries the community's host.
import { useSyncExternalStore } from "react";
import { turnOwnerKey, type TurnOwner } from "../turnOwner";

const overrides = new Map<string, TurnOwner>();
const listeners = new Set<() => void>();
let version = 0;

function keyOf(communityHost: string | null | undefined, channelId: string | null | undefined): string | null {
  const host = (communityHost ?? "").trim();
  const channel = channelId ?? "";
  return host === "" || channel === "" ? null : turnOwnerKey(host, channel);
}

/** The stored owner; null for a blank host or without a channel. */
export function getTurnOwnerOverride(communityHost: string | null | undefined, channelId: string | null | undefined): TurnOwner | null {
  const key = keyOf(communityHost, channelId);
  return key === null ? null : (overrides.get(key) ?? null);
}

/** Stores the owner and gives it back; a blank host or channel stores nothing. */
export function setTurnOwnerOverride(communityHost: string | null | undefined, channelId: string | null | undefined, owner: TurnOwner): TurnOwner {
  const key = keyOf(communityHost, channelId);
  if (key === null) return owner;
  overrides.set(key, owner);
  version += 1;
  for (const listener of [...listeners]) listener();
  return owner;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Goes up with every stored override: the owner on screen is worked out again. */
export function useTurnOwnerOverrideVersion(): number {
  return useSyncExternalStore(subscribe, () => version);
}

/** Forgets every override (tests). */
export function clearTurnOwnerOverrides(): void {
  overrides.clear();
  version += 1;
  for (const listener of [...listeners]) listener();
}
