import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { DEFAULT_TENANT_HOST as T } from "../../platform/buildConfig";
import { registerCommunity, switchCommunity } from "../../platform/communities";
import { SEED_RELAY_CHANNEL_MAP_KEY } from "../../chat/seedRelayChannels";
import { COMMUNITY_QUERY_NAMES, useCommunityTransition, type CommunityTransitionInput } from "./useCommunityTransition";

const A = registerCommunity({ slug: "team-a", host: `team-a.${T}` });
const B = registerCommunity({ slug: "team-b", host: `team-b.${T}` });

// The gate as it reads once B's workspace has settled for a member.
const settledOn = (url: string): CommunityTransitionInput["gate"] => ({
  remoteTenant: true,
  identityReady: true,
  identitySettled: true,
  pubkey: "k",
  previewHost: false,
  loading: false,
  loaded: true,
  hasMember: true,
  dataUpdatedAt: Date.now() + 60_000,
  tenantUrl: url,
  activeTenantUrl: url,
  connectionState: "connected",
  channelsLoading: false,
  boundTenantUrl: url,
  rosterReadyForActiveHost: true,
  channelsReadyForActiveHost: true,
});

let queryClient: QueryClient;
const navigateHome = vi.fn(() => window.history.replaceState({}, "", `${window.location.pathname}${window.location.search}#/`));

function setup(initial: Partial<CommunityTransitionInput> = {}) {
  const base: CommunityTransitionInput = {
    tenantUrl: A.tenantUrl,
    queryClient,
    routeKey: "/",
    navigateHome,
    gate: { ...settledOn(A.tenantUrl), dataUpdatedAt: 0 },
    liveReady: false,
    ...initial,
  };
  const hook = renderHook((props: CommunityTransitionInput) => useCommunityTransition(props), { initialProps: base });
  return { ...hook, rerenderWith: (change: Partial<CommunityTransitionInput>) => hook.rerender({ ...base, ...change }) };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  queryClient = new QueryClient();
  for (const name of [...COMMUNITY_QUERY_NAMES, "relay-liveness"]) queryClient.setQueryData([name, "k"], { from: "A" });
  localStorage.setItem(SEED_RELAY_CHANNEL_MAP_KEY, JSON.stringify({ "seed-general": "a-general" }));
  switchCommunity(A.hostOrigin, { notify: false });
  window.history.replaceState(null, "", "/#/");
  navigateHome.mockClear();
});
afterEach(() => vi.useRealTimers());

const dataOf = (name: string) => queryClient.getQueryData([name, "k"]);

describe("a change of community inside one shell", () => {
  test("a new tenant URL: the six community queries reset by name, the seed map removed, home, pending until settled", () => {
    const { result, rerenderWith } = setup();
    expect(result.current.switchPending).toBe(false);
    act(() => {
      result.current.setExplicitJoin(true);
    });

    rerenderWith({ tenantUrl: B.tenantUrl, gate: { ...settledOn(B.tenantUrl), tenantUrl: A.tenantUrl } });
    for (const name of COMMUNITY_QUERY_NAMES) expect(dataOf(name)).toBeUndefined();
    expect(dataOf("relay-liveness")).toEqual({ from: "A" });
    expect(localStorage.getItem(SEED_RELAY_CHANNEL_MAP_KEY)).toBeNull();
    expect(navigateHome).toHaveBeenCalledTimes(1);
    expect(result.current.explicitJoin).toBe(false);
    expect(result.current.switchPending).toBe(true);
    expect(result.current.sidebarRefresh).toBe(1);

    // The membership answer now belongs to B: settled.
    rerenderWith({ tenantUrl: B.tenantUrl, gate: settledOn(B.tenantUrl) });
    expect(result.current.switchPending).toBe(false);
    expect(result.current.transitionStartedAt).toBe(0);
  });

  test("join completion: pending with a ticking clock, timed out at 15 s, retry restarts the clock and asks again", async () => {
    const reconnectRelay = vi.fn();
    const onJoinCompleted = vi.fn();
    const stale = { ...settledOn(A.tenantUrl), dataUpdatedAt: 1 };
    const { result, rerenderWith } = setup({ gate: stale, reconnectRelay, onJoinCompleted });
    window.history.replaceState(null, "", "/#/join");

    act(() => {
      result.current.completeJoin();
    });
    expect(onJoinCompleted).toHaveBeenCalledTimes(1);
    expect(navigateHome).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(SEED_RELAY_CHANNEL_MAP_KEY)).toBeNull();
    for (const name of COMMUNITY_QUERY_NAMES) expect(dataOf(name)).toBeUndefined();
    expect(result.current.switchPending).toBe(true);
    const started = result.current.transitionStartedAt;
    expect(started).toBe(Date.now());
    expect(result.current.clock).toBe(started);

    // The roster, watched as the shell watches it: its request fails once the change has begun (a
    // directory past its time limit) and is not retried by itself.
    const rosterFn = vi.fn().mockRejectedValueOnce(new Error("Directory request timed out")).mockResolvedValue([]);
    const roster = new QueryObserver(queryClient, { queryKey: ["directory-roster", "k", B.tenantUrl], queryFn: rosterFn, retry: false });
    const unsubscribe = roster.subscribe(() => {});
    await vi.waitFor(() => expect(roster.getCurrentResult().isError).toBe(true));

    act(() => {
      vi.advanceTimersByTime(14_000);
    });
    expect(result.current.clock).toBe(started + 14_000);
    expect(result.current.timedOut).toBe(false);
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(result.current.timedOut).toBe(true);

    act(() => {
      result.current.retry();
    });
    expect(reconnectRelay).toHaveBeenCalledTimes(1);
    expect(result.current.timedOut).toBe(false);
    expect(result.current.switchPending).toBe(true);
    await vi.waitFor(() => expect(roster.getCurrentResult().data).toEqual([]));
    expect(rosterFn).toHaveBeenCalledTimes(2);
    unsubscribe();

    rerenderWith({ gate: settledOn(A.tenantUrl), reconnectRelay, onJoinCompleted });
    expect(result.current.switchPending).toBe(false);
  });

  test("the workspace readiness is reported whenever it changes", () => {
    const onWorkspaceReady = vi.fn();
    const { rerenderWith } = setup({ onWorkspaceReady });
    rerenderWith({ onWorkspaceReady, liveReady: true });
    rerenderWith({ onWorkspaceReady, liveReady: true });
    expect(onWorkspaceReady.mock.calls).toEqual([[false], [true]]);
  });
});

describe("a join link in the address's query is used once", () => {
  test("dismissal drops it from the address: a later route change does not bring the dialog back", () => {
    window.history.replaceState(null, "", `/?code=abc&host=team-b.${T}&lang=en#/`);
    const { result, rerenderWith } = setup();
    expect(result.current.joinLink).toEqual({ code: "abc", host: `team-b.${T}` });

    act(() => {
      result.current.dismissJoin();
    });
    expect(result.current.joinLink).toEqual({ code: null, host: null });
    expect(window.location.search).toBe("?lang=en");
    expect(navigateHome).toHaveBeenCalledTimes(1);

    window.history.replaceState(null, "", `${window.location.search}#/settings`);
    rerenderWith({ routeKey: "/settings" });
    expect(result.current.joinLink).toEqual({ code: null, host: null });
  });

  test("join completion drops it too; a link in the hash is read again on a route change", () => {
    window.history.replaceState(null, "", `/?code=abc#/`);
    const { result, rerenderWith } = setup();
    act(() => {
      result.current.completeJoin();
    });
    expect(window.location.search).toBe("");
    window.history.replaceState(null, "", `/#/join?code=zz9`);
    rerenderWith({ routeKey: "/join" });
    expect(result.current.joinLink).toEqual({ code: "zz9", host: null });
  });
});
