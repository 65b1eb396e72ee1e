import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { DEFAULT_TENANT_HOST as T } from "../../platform/buildConfig";
import { activeCommunity, registerCommunity, subscribeHostRegistry, switchCommunity } from "../../platform/communities";
import { knownBotDisplayName, rememberBotDisplayName } from "../../chat/botNames";
import { notifiedIdsFor } from "../../chat/notifiedIds";
import { SEED_RELAY_CHANNEL_MAP_KEY } from "../../chat/seedRelayChannels";
import { CommunitySwitchProvider, type CommunitySwitch } from "./CommunitySwitchProvider";
import { onCommunityCachesCleared } from "../../chat/community/caches";

const A = registerCommunity({ slug: "team-a", host: `team-a.${T}` });
const B = registerCommunity({ slug: "team-b", host: `team-b.${T}` });

let events: string[];
let api: CommunitySwitch;
let queryClient: QueryClient;

// A stand-in shell: says when it mounts and goes, and which community it saw.
function Shell({ epoch, onReady }: { epoch: number; onReady: (ready: boolean) => void }) {
  useEffect(() => {
    const host = activeCommunity().host;
    events.push(`mount ${epoch} ${host}`);
    return () => void events.push(`unmount ${epoch} queries:${queryClient.getQueryCache().getAll().length}`);
  }, [epoch]);
  return (
    <button data-testid="shell" onClick={() => onReady(true)}>
      shell {epoch}
    </button>
  );
}

function renderProvider() {
  return render(
    <CommunitySwitchProvider queryClient={queryClient}>
      {(switchApi) => {
        api = switchApi;
        return <Shell key={switchApi.shellEpoch} epoch={switchApi.shellEpoch} onReady={switchApi.reportCommunityWorkspaceReady} />;
      }}
    </CommunitySwitchProvider>,
  );
}

let removeClearer: () => void;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
  events = [];
  queryClient = new QueryClient();
  queryClient.setQueryData(["community-membership", "k", A.tenantUrl], { appStatus: "active" });
  switchCommunity(A.hostOrigin, { notify: false });
  removeClearer = onCommunityCachesCleared(() => void events.push("caches cleared"));
});
afterEach(() => {
  removeClearer();
  vi.useRealTimers();
});

describe("switching community from the root", () => {
  test("old shell gone before the caches clear, new epoch on the next frame, overlay names the new host until ready", () => {
    renderProvider();
    const registryChanges = vi.fn();
    const unsubscribe = subscribeHostRegistry(registryChanges);
    localStorage.setItem(SEED_RELAY_CHANNEL_MAP_KEY, JSON.stringify({ "seed-general": "a-general" }));
    notifiedIdsFor("k").add("m1");
    rememberBotDisplayName("helper", "A's Helper");
    events = [];
    window.history.replaceState({ view: "channel" }, "", "/?code=X1&host=team-b." + T + "&keep=1#/channel/abc");

    act(() => void api.requestCommunitySwitch(B.hostOrigin));
    // No shell at all while switching; the caches were emptied after the old shell went.
    expect(screen.queryByTestId("shell")).toBeNull();
    expect(events).toEqual(["unmount 0 queries:1", "caches cleared"]);
    expect(queryClient.getQueryCache().getAll()).toHaveLength(0);
    expect(localStorage.getItem(SEED_RELAY_CHANNEL_MAP_KEY)).toBeNull();
    expect(notifiedIdsFor("k").size).toBe(0);
    expect(knownBotDisplayName("helper")).toBeUndefined();
    expect(screen.getByTestId("community-switch-loading").textContent).toContain(`Opening team-b.${T}…`);
    expect(screen.getByTestId("community-switch-loading").textContent).toContain("Connecting to community");
    // Home, with the join link's keys gone from the query.
    expect(window.location.search).toBe("?keep=1");
    expect(window.location.hash).toBe("#/");
    expect(window.history.state).toEqual({});
    // The registry's readers have not heard of it yet: the old shell never renders against B.
    expect(registryChanges).not.toHaveBeenCalled();

    act(() => {
      vi.advanceTimersToNextFrame();
    });
    expect(api.shellEpoch).toBe(1);
    expect(events).toEqual(["unmount 0 queries:1", "caches cleared", `mount 1 team-b.${T}`]);
    expect(registryChanges).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("community-switch-loading")).toBeTruthy();

    act(() => {
      screen.getByTestId("shell").click();
    });
    expect(screen.queryByTestId("community-switch-loading")).toBeNull();
    unsubscribe();
  });

  test("without a ready report the overlay ends after 15 s; a false report changes nothing", () => {
    renderProvider();
    act(() => void api.requestCommunitySwitch(B.hostOrigin));
    act(() => {
      vi.advanceTimersToNextFrame();
    });
    act(() => {
      api.reportCommunityWorkspaceReady(false);
    });
    act(() => {
      vi.advanceTimersByTime(14_900);
    });
    expect(screen.queryByTestId("community-switch-loading")).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(screen.queryByTestId("community-switch-loading")).toBeNull();
    expect(screen.getByTestId("shell").textContent).toBe("shell 1");
  });

  test("the active community again still remounts the shell and empties the queries; a new request while waiting starts over", () => {
    renderProvider();
    act(() => void api.requestCommunitySwitch(A.hostOrigin));
    act(() => {
      vi.advanceTimersToNextFrame();
    });
    expect(api.shellEpoch).toBe(1);
    expect(queryClient.getQueryCache().getAll()).toHaveLength(0);
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    act(() => void api.requestCommunitySwitch(B.hostOrigin));
    expect(screen.queryByTestId("shell")).toBeNull();
    act(() => {
      vi.advanceTimersToNextFrame();
    });
    expect(api.shellEpoch).toBe(2);
    // The 15 s count started again with the second request.
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(screen.queryByTestId("community-switch-loading")).not.toBeNull();
  });

  test("an origin not registered on this device fails and changes nothing", () => {
    renderProvider();
    window.history.replaceState(null, "", "/#/channel/abc");
    expect(() => act(() => void api.requestCommunitySwitch("https://unknown.example.net"))).toThrow(
      "Community is not registered on this device.",
    );
    expect(screen.getByTestId("shell").textContent).toBe("shell 0");
    expect(screen.queryByTestId("community-switch-loading")).toBeNull();
    expect(activeCommunity().hostOrigin).toBe(A.hostOrigin);
    expect(window.location.hash).toBe("#/channel/abc");
    expect(queryClient.getQueryCache().getAll()).toHaveLength(1);
  });
});
