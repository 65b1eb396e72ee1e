import { describe, expect, test, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { trySpawnComputerUseDriver } from "../platform/serviceConfig";
import { useLocalComputerDriver, useRouteActiveChannel, useTeammateRoute, type TeammateRouteInput } from "./shellEffects";

vi.mock("../platform/serviceConfig", async (original) => ({
  ...(await original<typeof import("../platform/serviceConfig")>()),
  trySpawnComputerUseDriver: vi.fn(() => Promise.resolve(null)),
}));

const TEAMMATE = "tenant-member-" + "b".repeat(64);

describe("the route's channel becomes the relay's active channel", () => {
  test.each([
    ["#/channels/general", "general"],
    ["#/channels/abc%20d?x=1", "abc d"],
    ["#/channels/already", null],
    ["#/channels/" + TEAMMATE, null],
    ["#/channels/zezi-voz", null],
    ["#/channels/seed-bot-platform", null],
    ["#/settings", null],
  ])("%s", (hash, expected) => {
    window.history.replaceState({}, "", hash);
    const setActiveChannelId = vi.fn();
    renderHook(() => useRouteActiveChannel(hash, { activeChannelId: "already", setActiveChannelId }));
    expect(setActiveChannelId.mock.calls).toEqual(expected === null ? [] : [[expected]]);
  });
});

describe("a teammate route", () => {
  function setup(resolve: TeammateRouteInput["resolve"], routeChannelId: string | null = TEAMMATE) {
    const onResolved = vi.fn();
    const onFailed = vi.fn();
    const hook = renderHook((props: { routeChannelId: string | null; connected: boolean }) =>
      useTeammateRoute({ ...props, resolve, onResolved, onFailed }), { initialProps: { routeChannelId, connected: true } });
    return { ...hook, onResolved, onFailed };
  }

  test("is replaced by its direct channel", async () => {
    const { onResolved, onFailed } = setup(() => Promise.resolve("dm-1"));
    await act(async () => undefined);
    expect(onResolved.mock.calls).toEqual([["dm-1"]]);
    expect(onFailed).not.toHaveBeenCalled();
  });

  test("a failure names its text, or the fallback", async () => {
    const first = setup(() => Promise.reject(new Error("Invalid teammate id")));
    const second = setup(() => Promise.reject(new Error("")));
    await act(async () => undefined);
    expect(first.onFailed.mock.calls).toEqual([["Invalid teammate id"]]);
    expect(second.onFailed.mock.calls).toEqual([["Could not open direct message"]]);
  });

  test("a result that comes after the route changed is dropped", async () => {
    let answer: (id: string) => void = () => undefined;
    const { rerender, onResolved } = setup(() => new Promise((resolve) => (answer = resolve)));
    rerender({ routeChannelId: "general", connected: true });
    await act(async () => answer("dm-late"));
    expect(onResolved).not.toHaveBeenCalled();
  });

  test("disconnected it waits (the entry resolves to itself), and tries again once connected", async () => {
    const resolve = vi.fn((id: string) => Promise.resolve(resolve.mock.calls.length > 1 ? "dm-2" : id));
    const { rerender, onResolved } = setup(resolve);
    await act(async () => undefined);
    expect(onResolved).not.toHaveBeenCalled();
    rerender({ routeChannelId: TEAMMATE, connected: false });
    rerender({ routeChannelId: TEAMMATE, connected: true });
    await act(async () => undefined);
    expect(onResolved.mock.calls).toEqual([["dm-2"]]);
  });

  test("any other route asks nothing", () => {
    const resolve = vi.fn(() => Promise.resolve("x"));
    setup(resolve, "general");
    expect(resolve).not.toHaveBeenCalled();
  });
});

test("the local computer-use driver is started once, when first wanted, however often it is wanted again", () => {
  const spawn = vi.mocked(trySpawnComputerUseDriver);
  spawn.mockClear();
  const { rerender } = renderHook((wanted: boolean) => useLocalComputerDriver(wanted), { initialProps: false });
  expect(spawn).not.toHaveBeenCalled();
  for (const wanted of [true, false, true, true]) rerender(wanted);
  expect(spawn).toHaveBeenCalledTimes(1);
});
