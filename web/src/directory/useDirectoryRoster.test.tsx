import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { expect, test, vi } from "vitest";
import { registerAndActivateCommunity } from "../platform/communities";
import { resolveServiceConfig } from "../platform/serviceConfig";
import { communitySessionKey } from "../chat/community/keys";
import { getCachedRoster } from "../chat/community/rosterCache";
import * as client from "./client";
import { useDirectoryRoster } from "./useDirectoryRoster";

const KEY = "c".repeat(64);

function wrapper() {
  const queryClient = new QueryClient();
  return ({ children }: { children: ReactNode }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

test("live rows are shown and kept for the session; a failed roster falls back to them, asked once", async () => {
  registerAndActivateCommunity({ slug: "rosterco" });
  const tenantUrl = resolveServiceConfig().tenantUrl;
  const sessionKey = communitySessionKey(KEY, tenantUrl);
  const member = { pubkey: "d".repeat(64), email: "ana@ex.com", displayName: "Ana", appRole: "admin", appStatus: "active" };
  const fetchRoster = vi.spyOn(client, "fetchRoster").mockResolvedValueOnce([member]);
  const first = renderHook(() => useDirectoryRoster(KEY), { wrapper: wrapper() });
  await waitFor(() => expect(first.result.current.data).toEqual([member]));
  expect(first.result.current.live).toBe(true);
  expect(getCachedRoster(sessionKey)).toEqual([member]);

  fetchRoster.mockRejectedValue(new Error("Directory unreachable"));
  const second = renderHook(() => useDirectoryRoster(KEY), { wrapper: wrapper() });
  await waitFor(() => expect(second.result.current.isError).toBe(true));
  expect(second.result.current.data).toEqual([member]);
  expect(second.result.current.live).toBe(false);
  expect(fetchRoster).toHaveBeenCalledTimes(2);
});

test("nothing is asked before the identity settles, and without cached rows there are none", () => {
  registerAndActivateCommunity({ slug: "unseenco" });
  const fetchRoster = vi.spyOn(client, "fetchRoster");
  const { result } = renderHook(() => useDirectoryRoster(KEY, false), { wrapper: wrapper() });
  expect(fetchRoster).not.toHaveBeenCalled();
  expect(result.current.data).toBeUndefined();
});
