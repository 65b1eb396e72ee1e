// What the shell knows about the active community's relay content and readiness: plain
// predicates, read on every render.
import type { RosterMember } from "../memberLabels";
import { isRelayBoundElsewhere, sameTenantHost } from "./keys";
import { getCachedRoster, getCachedRosterForHost } from "./rosterCache";
import { getCommunitySnapshot, hasRelayRows } from "./snapshots";

export interface LiveRelayContentInput {
  connected: boolean;
  pubkey: string | null | undefined;
  /** Relay channels listed. */
  liveChannelCount: number;
  /** Channels whose member lists are known. */
  memberChannelCount: number;
}

/** Connected with an own key, or an own key and at least one listed channel or member list. */
export function hasLiveRelayContent({ connected, pubkey, liveChannelCount, memberChannelCount }: LiveRelayContentInput): boolean {
  if ((pubkey ?? "").trim() === "") return false;
  return connected || liveChannelCount > 0 || memberChannelCount > 0;
}

export interface RosterReadiness {
  sessionKey: string | null;
  tenantUrl: string;
  /** The roster hook's rows (it falls back to the roster cache itself); null or undefined while unknown. */
  roster: readonly RosterMember[] | null | undefined;
  remoteTenant: boolean;
}

/** A local tenant always; else a roster given, cached for this member, or cached for the host. */
export function isRosterReadyForHost({ sessionKey, tenantUrl, roster, remoteTenant }: RosterReadiness): boolean {
  if (!remoteTenant) return true;
  if (roster !== null && roster !== undefined) return true;
  return getCachedRoster(sessionKey) !== null || getCachedRosterForHost(tenantUrl) !== null;
}

export interface ChannelReadiness {
  sessionKey: string | null;
  activeUrl: string;
  boundUrl: string | null | undefined;
  channelsLoading: boolean;
}

/** The relay is bound to the active host and its channels are listed, or the session's snapshot has rows. */
export function areChannelsReadyForHost({ sessionKey, activeUrl, boundUrl, channelsLoading }: ChannelReadiness): boolean {
  if (!sameTenantHost(activeUrl, boundUrl)) return false;
  return !channelsLoading || hasRelayRows(getCommunitySnapshot(sessionKey));
}

export interface LiveReadiness {
  activeUrl: string;
  boundUrl: string | null | undefined;
  identitySettled: boolean;
  rosterReady: boolean;
  channelsReady: boolean;
}

export function isLiveReadyForHost({ activeUrl, boundUrl, identitySettled, rosterReady, channelsReady }: LiveReadiness): boolean {
  return identitySettled && sameTenantHost(activeUrl, boundUrl) && rosterReady && channelsReady;
}

export interface MaskInput {
  activeUrl: string;
  boundUrl: string | null | undefined;
  liveReady: boolean;
  /** The channels are ready (live, or from the session's snapshot). */
  hasLastGood: boolean;
}

/** The sidebar hides channels, people and bots: the relay holds another community, or nothing is ready. */
export function shouldMaskConversations({ activeUrl, boundUrl, liveReady, hasLastGood }: MaskInput): boolean {
  if ((boundUrl ?? "") !== "" && isRelayBoundElsewhere(activeUrl, boundUrl)) return true;
  return !liveReady && !hasLastGood;
}

export type CommunityCachePolicy = "hold" | "restore" | "reset";

export interface CachePolicyInput {
  previousSessionKey: string | null;
  nextSessionKey: string | null;
  hasLiveRows: boolean;
  hasSettledCachedRows: boolean;
}

/**
 * What the relay state does when its session changes: keep what it shows, restore the next
 * session's snapshot, or start empty. Going from a known session to none starts empty: the rows
 * held belong to the previous community.
 */
export function communityCachePolicy({
  previousSessionKey,
  nextSessionKey,
  hasLiveRows,
  hasSettledCachedRows,
}: CachePolicyInput): CommunityCachePolicy {
  if (nextSessionKey === null) return previousSessionKey === null ? "hold" : "reset";
  if (nextSessionKey === previousSessionKey && hasLiveRows) return "hold";
  return hasSettledCachedRows ? "restore" : "reset";
}
