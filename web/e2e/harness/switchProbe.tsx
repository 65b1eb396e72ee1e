// A test-only minimal shell under the community switch provider: the real registry hooks, a relay
// client of the active community, the membership query, a roster query, the readiness rules, the
// transition hook and the gate screens. Browser tests switch communities through its buttons and
// read what it shows.
import { useEffect, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider, useQuery } from "@tanstack/react-query";
import { appQueryClient } from "../../src/shell/queryClient";
import { useHashRouter } from "../../src/shell/hashRouter";
import { getOrCreateIdentity, isPreviewHost, signEvent } from "../../src/platform/identity";
import { RelayClient, type RelayConnectionState } from "../../src/chat/relayClient";
import type { RelayChannel } from "../../src/chat/events";
import { directoryContextFor, fetchRoster } from "../../src/directory/client";
import {
  CommunitySwitchOverlay,
  JoinCommunityDialog,
  MembershipErrorScreen,
  PreviewIdentityRequiredScreen,
  isActiveMember,
  isMembershipGateBlocking,
  membershipGateScreen,
  needsInvite,
  shouldShowJoinFlow,
  useCommunityMembership,
} from "../../src/directory/membership";
import {
  CommunitySwitchProvider,
  communitySessionKey,
  storeRosterRows,
  useCommunityTransition,
  useHostRegistry,
  useServiceConfig,
} from "../../src/shell/communitySwitch";
import {
  areChannelsReadyForHost,
  isLiveReadyForHost,
  isRosterReadyForHost,
  shouldMaskConversations,
} from "../../src/shell/communityReadiness";

interface RelayView {
  connectionState: RelayConnectionState | null;
  channels: RelayChannel[];
  channelsLoading: boolean;
  boundTenantUrl: string;
}

// One relay client per tenant URL (and per reconnect); what it shows belongs to that URL.
function useProbeRelay(tenantUrl: string, ready: boolean) {
  const [attempt, setAttempt] = useState(0);
  const [view, setView] = useState<RelayView>({ connectionState: null, channels: [], channelsLoading: true, boundTenantUrl: "" });
  useEffect(() => {
    if (!ready || tenantUrl === "") return;
    const client = new RelayClient(tenantUrl, signEvent, {
      onConnectionState: (connectionState) =>
        setView((v) => ({ ...v, connectionState, boundTenantUrl: tenantUrl, ...(connectionState === "connected" ? { channelsLoading: true, channels: [] } : {}) })),
      onChannel: (channel) => setView((v) => ({ ...v, channels: [...v.channels.filter((c) => c.id !== channel.id), channel] })),
      onChannelsEose: () => setView((v) => ({ ...v, channelsLoading: false })),
    });
    client.connect().catch(() => {});
    return () => client.disconnect();
  }, [tenantUrl, ready, attempt]);
  return { ...view, reconnect: () => setAttempt((n) => n + 1) };
}

interface ShellProps {
  epoch: number;
  onRequestCommunitySwitch: (hostOrigin: string) => true;
  onCommunityWorkspaceReady: (ready: boolean) => void;
}

function ProbeShell({ epoch, onRequestCommunitySwitch, onCommunityWorkspaceReady }: ShellProps) {
  const router = useHashRouter();
  const registry = useHostRegistry();
  const config = useServiceConfig();
  const tenantUrl = registry.activeTenantUrl;
  const remoteTenant = config?.remoteTenant ?? false;
  const [identity, setIdentity] = useState<{ pubkey: string | null; settled: boolean; error?: unknown }>({ pubkey: null, settled: false });
  useEffect(() => {
    let live = true;
    getOrCreateIdentity().then(
      (info) => live && setIdentity({ pubkey: info.publicKey, settled: true }),
      (error: unknown) => live && setIdentity({ pubkey: null, settled: true, error }),
    );
    return () => {
      live = false;
    };
  }, []);
  const { pubkey } = identity;
  const relay = useProbeRelay(tenantUrl, pubkey !== null);
  const membership = useCommunityMembership(pubkey, identity.settled, tenantUrl);
  const hasMember = isActiveMember(membership.member);
  const roster = useQuery({
    queryKey: ["directory-roster", pubkey, tenantUrl],
    queryFn: () => fetchRoster(directoryContextFor(pubkey, tenantUrl)),
    enabled: remoteTenant && hasMember,
    retry: false,
  });
  const sessionKey = communitySessionKey(pubkey, tenantUrl);
  useEffect(() => {
    if (roster.data) storeRosterRows(sessionKey, roster.data);
  }, [roster.data, sessionKey]);

  const rosterReady = isRosterReadyForHost({ sessionKey, tenantUrl, roster: roster.data, remoteTenant });
  const channelsReady = areChannelsReadyForHost({ sessionKey, activeUrl: tenantUrl, boundUrl: relay.boundTenantUrl, channelsLoading: relay.channelsLoading });
  const liveReady = isLiveReadyForHost({ activeUrl: tenantUrl, boundUrl: relay.boundTenantUrl, identitySettled: identity.settled, rosterReady, channelsReady });
  const masked = shouldMaskConversations({ activeUrl: tenantUrl, boundUrl: relay.boundTenantUrl, liveReady, hasLastGood: channelsReady });

  const gate = useMemo(
    () => ({
      remoteTenant,
      identityReady: identity.settled && pubkey !== null,
      identitySettled: identity.settled,
      pubkey,
      identityError: identity.error,
      previewHost: isPreviewHost(),
      loading: membership.loading,
      loaded: membership.loaded,
      error: membership.error,
      dataUpdatedAt: membership.dataUpdatedAt,
      tenantUrl: membership.tenantUrl,
      hasMember,
      activeTenantUrl: tenantUrl,
      connectionState: relay.connectionState,
      channelsLoading: relay.channelsLoading,
      boundTenantUrl: relay.boundTenantUrl,
      rosterReadyForActiveHost: rosterReady,
      channelsReadyForActiveHost: channelsReady,
    }),
    [remoteTenant, identity, pubkey, membership, hasMember, tenantUrl, relay, rosterReady, channelsReady],
  );
  const home = () => router.navigate("home", { replace: true });
  const transition = useCommunityTransition({
    tenantUrl,
    queryClient: appQueryClient,
    routeKey: `${router.pathname}?${JSON.stringify(router.route)}`,
    navigateHome: home,
    gate,
    liveReady,
    onWorkspaceReady: onCommunityWorkspaceReady,
    reconnectRelay: relay.reconnect,
    refetchMembership: membership.refetch,
  });
  const code = transition.joinLink.code;
  const explicitJoin = transition.explicitJoin || (code ?? "") !== "" || router.route.view === "join";
  const state = { ...gate, code, explicitJoin, pending: transition.switchPending, transitionStartedAt: transition.transitionStartedAt };
  const blocking = isMembershipGateBlocking(state) || transition.switchPending;
  const screen = membershipGateScreen({ ...state, blocking, loading: membership.loading || transition.switchPending });
  const host = config?.kavelPublicHost ?? "";
  const reload = () => window.location.reload();
  const joinWanted = shouldShowJoinFlow(code, explicitJoin, state);
  const dialog = (
    <JoinCommunityDialog
      pubkey={pubkey ?? ""}
      initialCode={code ?? ""}
      initialHost={transition.joinLink.host ?? ""}
      dismissible={!needsInvite(state, explicitJoin, code)}
      onComplete={transition.completeJoin}
      onDismiss={transition.dismissJoin}
    />
  );

  return (
    <div data-testid="probe-shell" data-epoch={epoch} data-community={host}>
      <nav>
        {registry.hosts.map((h) => (
          <button key={h.hostOrigin} data-testid={`switch-to-${h.slug}`} onClick={() => onRequestCommunitySwitch(h.hostOrigin)}>
            {h.name}
          </button>
        ))}
      </nav>
      {masked ? (
        <div data-testid="probe-masked" />
      ) : (
        <ul data-testid="probe-channels">
          {relay.channels.map((c) => (
            <li key={c.id} data-testid="probe-channel">
              {c.name}
            </li>
          ))}
        </ul>
      )}
      {liveReady ? <div data-testid="probe-workspace-ready" /> : null}
      {joinWanted && pubkey !== null && !blocking ? dialog : null}
      {screen === "loading" ? (
        <CommunitySwitchOverlay communityHost={host} reconnecting={transition.switchPending} timedOut={transition.timedOut} onRetry={transition.retry} onReload={reload} />
      ) : null}
      {screen === "preview-identity-required" ? (
        <PreviewIdentityRequiredScreen communityHost={host} message={identity.error instanceof Error ? identity.error.message : null} onRetry={reload} />
      ) : null}
      {screen === "invite-redeem" ? dialog : null}
      {screen === "directory-error" ? (
        <MembershipErrorScreen
          communityHost={host}
          message={membership.error?.message || "Directory request failed"}
          onRetry={membership.refetch}
          onJoinWithInvite={() => {
            transition.setExplicitJoin(true);
            router.navigate("join");
          }}
        />
      ) : null}
    </div>
  );
}

function SwitchProbe() {
  return (
    <QueryClientProvider client={appQueryClient}>
      <CommunitySwitchProvider queryClient={appQueryClient}>
        {({ requestCommunitySwitch, shellEpoch, reportCommunityWorkspaceReady }) => (
          <ProbeShell
            key={shellEpoch}
            epoch={shellEpoch}
            onRequestCommunitySwitch={requestCommunitySwitch}
            onCommunityWorkspaceReady={reportCommunityWorkspaceReady}
          />
        )}
      </CommunitySwitchProvider>
    </QueryClientProvider>
  );
}

export function mountSwitchProbe(): void {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(<SwitchProbe />);
}
