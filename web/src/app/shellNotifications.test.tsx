// The shell's wiring of the "needs you" notification: the mounted application with the harness's
// active bot unread raises it once, through the desktop program's notification plugin.
import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { OWN_KEY, fakeServices, type FakeServices } from "../../test/relay-model-fixture";
import type { Harness } from "../agents/useHarness";
import { AppRoot } from "./AppRoot";

let relay: FakeServices;
let harness: Harness;

vi.mock("../chat/useCommunityRelay", async (importOriginal) => {
  const real = await importOriginal<typeof import("../chat/useCommunityRelay")>();
  return { ...real, useCommunityRelay: (tenantUrl: string) => real.useCommunityRelay(tenantUrl, relay.deps) };
});
vi.mock("../agents/useHarness", async (importOriginal) => {
  const real = await importOriginal<typeof import("../agents/useHarness")>();
  return { ...real, useHarness: () => harness };
});

const REGISTRY = {
  hosts: [{ slug: "local", name: "local", host: "127.0.0.1:3999", hostOrigin: "http://127.0.0.1:3999", tenantUrl: "ws://127.0.0.1:3999" }],
  activeHostOrigin: "http://127.0.0.1:3999",
};

function harnessWith(bot: NonNullable<Harness["activeBot"]>): Harness {
  return {
    health: { app: "harness", connected: true, stub: true, computerConnected: false, unauthorized: false },
    healthLoading: false,
    computer: undefined,
    bots: [bot],
    botsLoading: false,
    activeBot: bot,
    computerControl: {},
    canSendTurn: true,
    computerState: "idle",
    sseConnected: true,
    screenshotSrc: null,
    screenshotLoading: false,
    sendTurn: () => Promise.resolve(),
    sending: false,
    sendError: null,
  };
}

let bridge: FakeBridge;

beforeEach(() => {
  localStorage.setItem("platform-host-registry", JSON.stringify(REGISTRY));
  window.history.replaceState({}, "", "#/");
  bridge = installFakeBridge({ "plugin:notification|is_permission_granted": { ok: true }, "plugin:notification|notify": { ok: null } });
  void bridge.hang("identity_get_or_create");
  relay = fakeServices();
  // The window is in the background: that is when the agent's need is told.
  vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
});

test("the harness's unread bot raises one \"needs you\" notification while the relay is connected", async () => {
  harness = harnessWith({ id: "ostra", name: "Ostra", unread: true, messages: [{ id: "m1", role: "bot", kind: "text" }] });
  const view = render(<AppRoot />);
  await screen.findByTestId("app-sidebar");
  expect(bridge.callsOf("plugin:notification|notify")).toEqual([]);

  await act(async () => relay.identity.resolve({ publicKey: OWN_KEY, created: false }));
  await waitFor(() => expect(relay.clients.length).toBeGreaterThan(0));
  act(() => relay.client().connected([{ id: "general", name: "general" }]));
  await waitFor(() => expect(bridge.callsOf("plugin:notification|notify")).toHaveLength(1));
  expect(bridge.callsOf("plugin:notification|notify")[0]?.args).toEqual({ options: { title: "Ostra needs you", body: "Ostra is waiting for your input." } });

  // The harness's next answers (new objects, the bot still unread) tell nothing more.
  harness = harnessWith({ id: "ostra", name: "Ostra", unread: true, messages: [] });
  view.rerender(<AppRoot />);
  act(() => relay.client().connected([{ id: "random", name: "random" }]));
  await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
  expect(bridge.callsOf("plugin:notification|notify")).toHaveLength(1);
});
