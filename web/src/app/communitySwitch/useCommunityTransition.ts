// The shell's side of a change of community made inside one shell (a join, a join link): the join
// link and the explicit join, the pending change with its one-second clock, its end, its retry and
// its time-out, and the workspace readiness reported to the root.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { QueryClient } from "@tanstack/react-query";
import { clearSeedRelayChannelMap } from "../../chat/seedRelayChannels";
import { hasTimedOut, isCommunitySwitchPending, type GateState } from "../../directory/membership/gate";
import { NO_JOIN_LINK, readJoinLinkFromLocation, type JoinLink } from "../../directory/membership/joinLinks";
import { replaceAddressWithoutJoinLink } from "./address";

/** The queries that belong to one community and are asked again after a change of community. */
export const COMMUNITY_QUERY_NAMES = [
  "community-membership",
  "directory-roster",
  "presenter-bots",
  "presenter-health",
  "computer-pool-session",
  "harness-health",
] as const;

const CLOCK_TICK_MS = 1_000;

export interface CommunityTransitionInput {
  /** The active community's tenant URL. */
  tenantUrl: string;
  queryClient: QueryClient;
  /** Any text that changes with the route: the join link is read again before paint. */
  routeKey: string;
  /** Navigate home, replacing the history entry. */
  navigateHome: () => void;
  /** Membership, relay and readiness, as the gate reads them. */
  gate: Omit<GateState, "pending" | "transitionStartedAt" | "code" | "explicitJoin">;
  /** The workspace of the active community is ready (`isLiveReadyForHost`). */
  liveReady: boolean;
  onWorkspaceReady?: (ready: boolean) => void;
  reconnectRelay?: () => void;
  /** Extra work of a completed join (closing the bot profile editor, clearing the conversation error). */
  onJoinCompleted?: () => void;
}

export interface CommunityTransition {
  joinLink: JoinLink;
  explicitJoin: boolean;
  setExplicitJoin: (value: boolean) => void;
  switchPending: boolean;
  transitionStartedAt: number;
  clock: number;
  timedOut: boolean;
  sidebarRefresh: number;
  completeJoin: () => void;
  dismissJoin: () => void;
  retry: () => void;
}

export function useCommunityTransition(input: CommunityTransitionInput): CommunityTransition {
  const { tenantUrl, queryClient, routeKey, liveReady } = input;
  const [joinLink, setJoinLink] = useState<JoinLink>(() => readJoinLinkFromLocation());
  const [explicitJoin, setExplicitJoin] = useState(false);
  const [switchPending, setSwitchPending] = useState(false);
  const [transitionStartedAt, setTransitionStartedAt] = useState(0);
  const [clock, setClock] = useState(0);
  const [sidebarRefresh, setSidebarRefresh] = useState(0);

  // The callbacks of the latest render, for effects and actions that must not re-run on them.
  const latest = useRef(input);
  useLayoutEffect(() => {
    latest.current = input;
  });

  const resetCommunityQueries = useCallback(() => {
    for (const name of COMMUNITY_QUERY_NAMES) void queryClient.resetQueries({ queryKey: [name] });
  }, [queryClient]);
  // Asks the shown community's queries again: one that failed while the change ran (a directory
  // request past its time limit) is never retried by itself, and the change would wait for it.
  const refetchCommunityQueries = useCallback(() => {
    for (const name of COMMUNITY_QUERY_NAMES) void queryClient.refetchQueries({ queryKey: [name], type: "active" });
  }, [queryClient]);

  // The join link is read again before paint on every route change (the first read is the state's).
  const readRoute = useRef(routeKey);
  useLayoutEffect(() => {
    if (readRoute.current === routeKey) return;
    readRoute.current = routeKey;
    setJoinLink(readJoinLinkFromLocation());
  }, [routeKey]);

  // A new tenant URL after the first render: a change of community inside this shell.
  const [seenTenantUrl, setSeenTenantUrl] = useState(tenantUrl);
  if (seenTenantUrl !== tenantUrl) {
    setSeenTenantUrl(tenantUrl);
    setTransitionStartedAt((current) => (current > 0 ? current : Date.now()));
    setClock(() => Date.now());
    setSwitchPending(true);
    setExplicitJoin(false);
    setSidebarRefresh((n) => n + 1);
  }
  // Its work outside this hook's state. The seed channel map names the previous community's
  // channels, so it goes too.
  const previousTenantUrl = useRef(tenantUrl);
  useEffect(() => {
    if (previousTenantUrl.current === tenantUrl) return;
    previousTenantUrl.current = tenantUrl;
    clearSeedRelayChannelMap();
    latest.current.navigateHome();
    resetCommunityQueries();
  }, [tenantUrl, resetCommunityQueries]);

  // The clock ticks every second while a change with a start time is pending (every start sets it to now).
  useEffect(() => {
    if (!switchPending || transitionStartedAt <= 0) return;
    const timer = setInterval(() => setClock(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, [switchPending, transitionStartedAt]);

  useEffect(() => {
    latest.current.onWorkspaceReady?.(liveReady);
  }, [liveReady]);

  // A pending change ends in the render that finds it settled.
  if (
    switchPending &&
    !isCommunitySwitchPending({ ...input.gate, pending: true, transitionStartedAt, code: joinLink.code, explicitJoin })
  ) {
    setSwitchPending(false);
    setTransitionStartedAt(0);
  }

  const completeJoin = useCallback(() => {
    setTransitionStartedAt(Date.now());
    setClock(Date.now());
    setSwitchPending(true);
    setExplicitJoin(false);
    setJoinLink({ ...NO_JOIN_LINK });
    replaceAddressWithoutJoinLink();
    clearSeedRelayChannelMap();
    latest.current.onJoinCompleted?.();
    latest.current.navigateHome();
    resetCommunityQueries();
    setSidebarRefresh((n) => n + 1);
  }, [resetCommunityQueries]);

  const dismissJoin = useCallback(() => {
    setExplicitJoin(false);
    setJoinLink({ ...NO_JOIN_LINK });
    replaceAddressWithoutJoinLink();
    latest.current.navigateHome();
  }, []);

  const retry = useCallback(() => {
    setTransitionStartedAt(Date.now());
    setClock(Date.now());
    latest.current.reconnectRelay?.();
    refetchCommunityQueries();
  }, [refetchCommunityQueries]);

  return {
    joinLink,
    explicitJoin,
    setExplicitJoin,
    switchPending,
    transitionStartedAt,
    clock,
    timedOut: hasTimedOut(transitionStartedAt, clock),
    sidebarRefresh,
    completeJoin,
    dismissJoin,
    retry,
  };
}
