import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import * as client from "../../directory/client";
import { getHostRegistry, registerCommunity, switchCommunityNotify } from "../../platform/communities";
import { CommunitySwitcher } from "./CommunitySwitcher";
import { runUnlessHandled } from "./useRegisteredHostMemberships";

const KEY = "e".repeat(64);
const member = (appStatus: string): client.Member => ({ pubkey: KEY, email: "", displayName: "Me", appRole: "admin", appStatus });

function mount(props: Parameters<typeof CommunitySwitcher>[0]) {
  const queryClient = new QueryClient();
  return render(
    <QueryClientProvider client={queryClient}>
      <CommunitySwitcher {...props} />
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
  mount({ pubkey: KEY });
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

test("choosing another community asks the shell first; the add entry opens hosted communities", async () => {
  const alpha = registerCommunity({ slug: "alpha", name: "Alpha", host: "alpha.example.test" });
  const loco = registerCommunity({ slug: "loco", name: "Loco", host: "127.0.0.1:4100" });
  switchCommunityNotify(alpha.hostOrigin);
  vi.spyOn(client, "fetchMyMembership").mockResolvedValue(member("active"));
  const onSwitch = vi.fn().mockReturnValueOnce(true).mockReturnValueOnce(undefined);
  const onAdd = vi.fn();
  mount({ pubkey: KEY, onSwitchCommunity: onSwitch, onOpenHostedCommunities: onAdd });
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-option-loco"));
  expect(onSwitch).toHaveBeenCalledWith(loco.hostOrigin);
  expect(getHostRegistry().activeHostOrigin).toBe(alpha.hostOrigin);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  const active = await screen.findByTestId("community-switcher-option-alpha");
  expect(active.getAttribute("data-active")).toBe("true");
  fireEvent.click(active);
  expect(onSwitch).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-option-loco"));
  await waitFor(() => expect(getHostRegistry().activeHostOrigin).toBe(loco.hostOrigin));

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.mouseDown(document.body);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-add"));
  expect(onAdd).toHaveBeenCalledTimes(1);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();
});

test.each([
  [true, false],
  ["true", true],
  [1, true],
  [undefined, true],
])("runUnlessHandled with a handler answering %j runs the action: %j", (answer, runs) => {
  const action = vi.fn();
  runUnlessHandled("x", action, () => answer);
  expect(action).toHaveBeenCalledTimes(runs ? 1 : 0);
});
