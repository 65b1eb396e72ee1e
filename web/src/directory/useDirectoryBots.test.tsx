import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../platform/communities";
import * as client from "./client";
import { clearBotDisplayNames, knownBotDisplayName } from "../chat/botNames";
import { saveBotProfile } from "../chat/botProfiles";
import { forgetSentBotRenames, pendingBotRenames, useDirectoryBots } from "./useDirectoryBots";

const KEY = "c".repeat(64);
const home = activeCommunity().hostOrigin;

afterEach(() => {
  switchCommunity(home);
  forgetSentBotRenames();
  clearBotDisplayNames();
});

function wrapper() {
  const queryClient = new QueryClient();
  return ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

const OSTRA = { id: "bot-ostra", slug: "ostra", displayName: "Ostra" };

describe("the directory's bots", () => {
  it("renames to share: this community's real names the directory does not show yet, by canonical id", () => {
    registerAndActivateCommunity({ slug: "botsco" });
    saveBotProfile("zezi-voz", { name: "Captain" });
    saveBotProfile("b-scout", { name: "Scout" });
    saveBotProfile("b-alias", { name: "platform-bot" });
    saveBotProfile("b-blank", { title: "Writer" });
    expect(pendingBotRenames([OSTRA, { id: "b-scout", slug: "scout", displayName: "Scout" }])).toEqual([{ botId: "ostra", name: "Captain" }]);
    switchCommunity(home);
    expect(pendingBotRenames([OSTRA])).toEqual([]);
  });

  it("feeds the name cache and sends a rename once; a failed one is tried again on the next run", async () => {
    const community = registerAndActivateCommunity({ slug: "renameco" });
    saveBotProfile("zezi-voz", { name: "Captain" });
    vi.spyOn(client, "fetchDirectoryBots").mockResolvedValue([OSTRA, { id: "b-2", slug: "scribe", displayName: "Scribe" }]);
    const put = vi.spyOn(client, "putBotDisplayName").mockRejectedValueOnce(new Error("admin_required")).mockResolvedValue({});

    const first = renderHook(() => useDirectoryBots(KEY, community.tenantUrl), { wrapper: wrapper() });
    await waitFor(() => expect(put).toHaveBeenCalledTimes(1));
    expect(knownBotDisplayName("scribe")).toBe("Scribe");
    expect(put.mock.calls[0]?.slice(1)).toEqual(["ostra", "Captain"]);
    first.unmount();

    const second = renderHook(() => useDirectoryBots(KEY, community.tenantUrl), { wrapper: wrapper() });
    await waitFor(() => expect(put).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(knownBotDisplayName("zezi-voz")).toBe("Captain"));
    second.unmount();

    renderHook(() => useDirectoryBots(KEY, community.tenantUrl), { wrapper: wrapper() });
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(put).toHaveBeenCalledTimes(2);
  });

  it("asks nothing without a key or on a local tenant", async () => {
    const fetchBots = vi.spyOn(client, "fetchDirectoryBots");
    renderHook(() => useDirectoryBots(null, "wss://acme.tavrin.test"), { wrapper: wrapper() });
    renderHook(() => useDirectoryBots(KEY, "ws://127.0.0.1:3000"), { wrapper: wrapper() });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(fetchBots).not.toHaveBeenCalled();
  });
});
