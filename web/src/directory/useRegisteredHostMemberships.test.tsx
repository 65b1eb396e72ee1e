import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import * as client from "./client";
import { registerCommunity, switchCommunityNotify } from "../platform/communities";
import { useHostRegistry } from "../shell/communitySwitch/hooks";
import { CommunitySwitcher } from "../shell/sidebar/CommunitySwitcher";
import { useRegisteredHostMemberships } from "./useRegisteredHostMemberships";

const KEY = "e".repeat(64);
const member = (appStatus: string): client.Member => ({ pubkey: KEY, email: "", displayName: "Me", appRole: "admin", appStatus });

/** The switcher fed as the shell feeds it. */
function FedSwitcher({ pubkey }: { pubkey: string }) {
  const communities = useRegisteredHostMemberships(pubkey, useHostRegistry().hosts);
  return <CommunitySwitcher communities={communities} />;
}

function mount(pubkey: string) {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <FedSwitcher pubkey={pubkey} />
    </QueryClientProvider>,
  );
}

test("remote communities appear once active there; failed, pending and inactive ones never; local ones always", async () => {
  registerCommunity({ slug: "loco", name: "Loco", host: "127.0.0.1:4100" });
  registerCommunity({ slug: "alpha", name: "Alpha", host: "alpha.example.test" });
  registerCommunity({ slug: "gamma", name: "Gamma", host: "gamma.example.test" });
  const beta = registerCommunity({ slug: "beta", name: "Beta", host: "beta.example.test" });
  switchCommunityNotify(beta.hostOrigin);
  let answerAlpha: (m: client.Member) => void = () => {};
  const fetch = vi.spyOn(client, "fetchMyMembership").mockImplementation((ctx) => {
    if (ctx.communityHost === "alpha.example.test") return new Promise((resolve) => (answerAlpha = resolve));
    if (ctx.communityHost === "gamma.example.test") return Promise.resolve(member("suspended"));
    return Promise.reject(new client.DirectoryError("Directory unreachable", { status: 503 }));
  });
  mount(KEY);
  expect(screen.getByTestId("community-switcher-current").textContent).toContain("Beta");
  expect(screen.getByTestId("community-switcher-host").textContent).toBe("beta.example.test");
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  expect(screen.getByTestId("community-switcher-option-loco")).toBeTruthy();
  expect(screen.queryByTestId("community-switcher-option-alpha")).toBeNull();
  answerAlpha(member("active"));
  await screen.findByTestId("community-switcher-option-alpha");
  expect(screen.queryByTestId("community-switcher-option-beta")).toBeNull();
  expect(screen.queryByTestId("community-switcher-option-gamma")).toBeNull();
  expect(screen.queryByTestId("community-switcher-add")).toBeNull();
  const asked = fetch.mock.calls.map(([ctx]) => [ctx.communityHost, ctx.directoryHttpUrl, ctx.pubkey]);
  expect(asked).toContainEqual(["alpha.example.test", "https://alpha.example.test/directory", KEY]);
  expect(asked.map(([host]) => host)).not.toContain("127.0.0.1:4100");
});
