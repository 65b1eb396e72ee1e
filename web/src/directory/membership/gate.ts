// The membership gate in front of the shell: which screen stands over the window, whether the join
// dialog is wanted, and when a change of community has settled or taken too long.
import { isRelayConnecting, type RelayConnectionState } from "../../chat/relayClient";
import { isPreviewIdentityRequired } from "../../platform/identity";
import { isRelayBoundElsewhere } from "../../chat/community/keys";

/** How long a community switch may take before retry and reload are offered; the root overlay's longest stay. */
export const COMMUNITY_SWITCH_TIMEOUT_MS = 15_000;

/** What the shell gathers for the gate on every render. */
export interface GateState {
  remoteTenant: boolean;
  identityReady: boolean;
  identitySettled: boolean;
  pubkey: string | null;
  identityError?: unknown;
  previewHost: boolean;
  /** The membership query. */
  loading: boolean;
  loaded: boolean;
  error?: unknown;
  dataUpdatedAt?: number;
  /** The tenant URL the membership answer was asked for. */
  tenantUrl?: string;
  hasMember: boolean;
  /** Invite code of a join link in the address. */
  code?: string | null;
  explicitJoin: boolean;
  /** The active community's tenant URL. */
  activeTenantUrl?: string;
  /** A community change is being settled. */
  pending?: boolean;
  transitionStartedAt?: number;
  connectionState?: RelayConnectionState | null;
  channelsLoading?: boolean;
  /** The tenant the relay's data belongs to. */
  boundTenantUrl?: string | null;
  rosterReadyForActiveHost?: boolean;
  channelsReadyForActiveHost?: boolean;
}

export type GateScreen = "preview-identity-required" | "loading" | "directory-error" | "invite-redeem";

const hasCode = (code: string | null | undefined) => (code ?? "").trim() !== "";
const failed = (state: Pick<GateState, "error">) => state.error !== undefined && state.error !== null;

export function shouldShowJoinFlow(code: string | null | undefined, explicitJoin: boolean, state: GateState): boolean {
  if (hasCode(code) || explicitJoin) return true;
  if (state.previewHost) return false;
  return state.remoteTenant && state.loaded && !state.hasMember;
}

/** The member must join before using the community: the join dialog cannot be dismissed. */
export function needsInvite(state: GateState, explicitJoin: boolean, code: string | null | undefined): boolean {
  return state.remoteTenant && state.loaded && !state.hasMember && !explicitJoin && !hasCode(code);
}

export function isMembershipGateBlocking(state: GateState): boolean {
  if (isPreviewIdentityRequired(state.identityError)) return true;
  if (!state.remoteTenant) return false;
  return (
    !state.identityReady ||
    (state.pubkey ?? "") === "" ||
    state.loading ||
    failed(state) ||
    (state.loaded && !state.hasMember)
  );
}

/** The membership failed and the member has not chosen to join instead. */
export function showsDirectoryError(state: Pick<GateState, "error" | "explicitJoin">): boolean {
  return failed(state) && !state.explicitJoin;
}

/**
 * The screen over the shell. `blocking` is the gate's blocking or a pending switch, `loading` the
 * membership's loading or a pending switch.
 */
export function membershipGateScreen(state: GateState & { blocking: boolean }): GateScreen | null {
  if (!state.blocking) return null;
  if (isPreviewIdentityRequired(state.identityError)) return "preview-identity-required";
  if (state.previewHost && !state.explicitJoin && state.identityReady && state.loaded && !state.hasMember)
    return "preview-identity-required";
  if ((state.pubkey ?? "") === "" || state.loading || !state.identityReady) return "loading";
  if (showsDirectoryError(state)) return "directory-error";
  if (shouldShowJoinFlow(state.code, state.explicitJoin, state)) return "invite-redeem";
  return "loading";
}

export type RelayReadiness = Pick<GateState, "activeTenantUrl" | "boundTenantUrl" | "connectionState" | "channelsLoading">;

export function isRelayReadyForTenant({ activeTenantUrl, boundTenantUrl, connectionState, channelsLoading }: RelayReadiness): boolean {
  if (isRelayBoundElsewhere(activeTenantUrl, boundTenantUrl)) return false;
  if (connectionState === null || connectionState === undefined) return true;
  if (isRelayConnecting(connectionState) || connectionState === "disconnected") return false;
  if (connectionState === "error") return true;
  return connectionState === "connected" && channelsLoading === false;
}

/**
 * A pending change of community is still running. On a local tenant there is no membership to
 * wait for, so only the relay and the readiness flags count there.
 */
export function isCommunitySwitchPending(state: GateState): boolean {
  if (state.pending !== true) return false;
  const started = state.transitionStartedAt ?? 0;
  if (state.remoteTenant) {
    if (isRelayBoundElsewhere(state.activeTenantUrl, state.tenantUrl)) return true;
    if (started > 0 && (state.dataUpdatedAt ?? 0) < started) return true;
  }
  if (!isRelayReadyForTenant(state)) return true;
  if (state.rosterReadyForActiveHost === false || state.channelsReadyForActiveHost === false) return true;
  if (!state.remoteTenant) return false;
  return !state.hasMember && !state.loaded;
}

export function hasTimedOut(startedAt: number, now: number, limit: number = COMMUNITY_SWITCH_TIMEOUT_MS): boolean {
  return startedAt > 0 && now - startedAt >= limit;
}

export interface InboxState {
  /** The inbox has no items. */
  empty: boolean;
  identityReady: boolean;
  connectionState?: RelayConnectionState | null;
  channelsLoading?: boolean;
}

/** An empty inbox shows a loading state while the identity or the relay is still on its way. */
export function isInboxWaiting({ empty, identityReady, connectionState, channelsLoading }: InboxState): boolean {
  if (!empty) return false;
  if (!identityReady) return true;
  if (isRelayConnecting(connectionState) || connectionState === "disconnected") return true;
  return connectionState === "connected" && channelsLoading === true;
}
