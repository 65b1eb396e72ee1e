// The shell's view of the active community, in the order its services must be obtained (their
// effects run in this order): the router and service URLs, the settings, the relay with presence,
// the membership and its gate, the roster, the readiness of the workspace and the transition of a
// change of community inside this shell.
import { useMemo } from "react";
import type { RelayConnectionState } from "../chat/relayClient";
import type { CommunityRelay } from "../chat/relayModel";
import { useDirectoryBots } from "../directory/useDirectoryBots";
import { useCommunityRelay } from "../chat/useCommunityRelay";
import { usePresencePublisher } from "../chat/usePresencePublisher";
import type { Member } from "../directory/client";
import {
  effectiveAppRole,
  isActiveMember,
  isMembershipGateBlocking,
  membershipGateScreen,
  needsInvite,
  shouldShowJoinFlow,
  useCommunityMembership,
  type CommunityMembership,
  type GateScreen,
  type GateState,
} from "../directory/membership";
import { useDirectoryRoster } from "../directory/useDirectoryRoster";
import { PREVIEW_IDENTITY_REQUIRED_MESSAGE, PreviewIdentityRequiredError, isPreviewHost } from "../platform/identity";
import type { ServiceConfig } from "../platform/serviceConfig";
import { useSettings, useUpdateSettings, type AppSettings, type SettingsChange } from "../platform/settings";
import { areChannelsReadyForHost, isLiveReadyForHost, isRosterReadyForHost, shouldMaskConversations } from "../chat/community/communityReadiness";
import { communitySessionKey, useCommunityTransition, useServiceConfig, type CommunityTransition } from "./communitySwitch";
import { useHashRouter, type HashRouter } from "../platform/hashRouter";
import { appQueryClient } from "../shell/queryClient";
import { useRelayLiveness } from "../workspaces/brain/liveness";

export interface ShellGate {
  /** The gate's inputs as its rules read them, the transition's included. */
  state: GateState;
  /** The gate stands in front of the shell, or a change of community is being settled. */
  blocking: boolean;
  screen: GateScreen | null;
  /** The join dialog is wanted (a join link, the join view, or not a member). */
  joinWanted: boolean;
  /** The member must join: the dialog cannot be dismissed. */
  inviteRequired: boolean;
}

export interface ShellCommunity {
  router: HashRouter;
  config: ServiceConfig | null;
  /** The active community's relay URL, "" without one. */
  tenantUrl: string;
  settings: AppSettings;
  updateSettings: (change: SettingsChange) => AppSettings;
  /** The relay's liveness answer, undefined before the first. */
  relayLiveness: boolean | undefined;
  /** The first liveness answer is awaited. */
  relayLivenessLoading: boolean;
  relay: CommunityRelay;
  connected: boolean;
  membership: CommunityMembership;
  member: Member | null;
  roster: ReturnType<typeof useDirectoryRoster>;
  /** The directory's bots (their names are remembered for the whole page). */
  directoryBots: ReturnType<typeof useDirectoryBots>;
  sessionKey: string | null;
  liveReady: boolean;
  /** The sidebar shows no conversations: the relay's data may not be this community's yet. */
  masked: boolean;
  transition: CommunityTransition;
  gate: ShellGate;
  effectiveRole: string;
}

export interface ShellCommunityInput {
  onCommunityWorkspaceReady?: (ready: boolean) => void;
  /** Extra work of a completed join (closing the profile editor, clearing the conversation error). */
  onJoinCompleted?: () => void;
}

/**
 * The relay keeps the identity's failure as text; the gate tells the preview host's refusal from
 * other failures by its kind, so that text becomes that error again.
 */
export function identityErrorOf(text: string | null | undefined): Error | undefined {
  if (text === null || text === undefined) return undefined;
  return text === PREVIEW_IDENTITY_REQUIRED_MESSAGE ? new PreviewIdentityRequiredError(text) : new Error(text);
}

export function useShellCommunity({ onCommunityWorkspaceReady, onJoinCompleted }: ShellCommunityInput): ShellCommunity {
  // 1. The route, the service URLs, the settings (the join link lives in the transition below).
  const router = useHashRouter();
  const config = useServiceConfig();
  const tenantUrl = config?.tenantUrl ?? "";
  const remoteTenant = config?.remoteTenant ?? false;
  const settings = useSettings();
  const updateSettings = useUpdateSettings();

  // 2. The relay's liveness (the sidebar's status word and the settings view).
  const liveness = useRelayLiveness(config);

  // 3. The relay of the active community, and the member's presence on it.
  const relay = useCommunityRelay(tenantUrl);
  usePresencePublisher(relay);
  const connected = relay.connectionState === "connected";
  const pubkey = relay.publicKey;

  // 4. The membership, once the identity has settled.
  const membership = useCommunityMembership(pubkey, relay.identitySettled, tenantUrl);
  const hasMember = isActiveMember(membership.member);

  // 5. The roster and the readiness of the workspace.
  const roster = useDirectoryRoster(pubkey, relay.identitySettled);
  const directoryBots = useDirectoryBots(pubkey, tenantUrl);
  const sessionKey = communitySessionKey(pubkey, tenantUrl);
  const boundUrl = relay.boundTenantUrl;
  // Someone who is not (yet) a member has no roster to wait for: the directory refuses it to them,
  // and a change of community that waited for one would never end (a join link to a community
  // they have not joined would stay on "Connecting to community" instead of asking for the invite).
  const outsider = remoteTenant && membership.loaded && !hasMember && !membership.error;
  const rosterReady = outsider || isRosterReadyForHost({ sessionKey, tenantUrl, roster: roster.data, remoteTenant });
  const channelsReady = areChannelsReadyForHost({ sessionKey, activeUrl: tenantUrl, boundUrl, channelsLoading: relay.channelsLoading });
  const liveReady = isLiveReadyForHost({ activeUrl: tenantUrl, boundUrl, identitySettled: relay.identitySettled, rosterReady, channelsReady });
  const masked = shouldMaskConversations({ activeUrl: tenantUrl, boundUrl, liveReady, hasLastGood: channelsReady });

  const baseGate = useMemo(
    () => ({
      remoteTenant,
      identityReady: relay.identityReady,
      identitySettled: relay.identitySettled,
      pubkey,
      identityError: identityErrorOf(relay.identityError),
      previewHost: isPreviewHost(),
      loading: membership.loading,
      loaded: membership.loaded,
      error: membership.error ?? undefined,
      dataUpdatedAt: membership.dataUpdatedAt,
      tenantUrl: membership.tenantUrl,
      hasMember,
      activeTenantUrl: tenantUrl,
      connectionState: relay.connectionState as RelayConnectionState,
      channelsLoading: relay.channelsLoading,
      boundTenantUrl: boundUrl,
      rosterReadyForActiveHost: rosterReady,
      channelsReadyForActiveHost: channelsReady,
    }),
    [
      remoteTenant,
      relay.identityReady,
      relay.identitySettled,
      pubkey,
      relay.identityError,
      membership.loading,
      membership.loaded,
      membership.error,
      membership.dataUpdatedAt,
      membership.tenantUrl,
      hasMember,
      tenantUrl,
      relay.connectionState,
      relay.channelsLoading,
      boundUrl,
      rosterReady,
      channelsReady,
    ],
  );

  const { navigate, pathname, route } = router;
  const transition = useCommunityTransition({
    tenantUrl,
    queryClient: appQueryClient,
    routeKey: `${pathname}?${JSON.stringify(route)}`,
    navigateHome: () => navigate("home", { replace: true }),
    gate: baseGate,
    liveReady,
    onWorkspaceReady: onCommunityWorkspaceReady,
    reconnectRelay: () => void relay.reconnect(),
    onJoinCompleted,
  });

  const code = transition.joinLink.code;
  const explicitJoin = transition.explicitJoin || (code ?? "").trim() !== "" || route.view === "join";
  const state: GateState = {
    ...baseGate,
    code,
    explicitJoin,
    pending: transition.switchPending,
    transitionStartedAt: transition.transitionStartedAt,
  };
  const blocking = isMembershipGateBlocking(state) || transition.switchPending;
  const gate: ShellGate = {
    state,
    blocking,
    screen: membershipGateScreen({ ...state, blocking, loading: membership.loading || transition.switchPending }),
    joinWanted: shouldShowJoinFlow(code, explicitJoin, state),
    inviteRequired: needsInvite(state, explicitJoin, code),
  };

  return {
    router,
    config,
    tenantUrl,
    settings,
    updateSettings,
    relayLiveness: liveness.data,
    relayLivenessLoading: liveness.isLoading,
    relay,
    connected,
    membership,
    member: membership.member,
    roster,
    directoryBots,
    sessionKey,
    liveReady,
    masked,
    transition,
    gate,
    effectiveRole: effectiveAppRole(membership.member?.appRole, settings.developerRole, tenantUrl),
  };
}
