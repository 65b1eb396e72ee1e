import { describe, expect, test } from "vitest";
import { computerDeskStatus, resolveDeskEndpoints, usesLocalDesk, type DeskStatusInputs } from "./deskEndpoints";

const POOL = { harnessUrl: "https://desk.test/s/a/harness?session_token=t", desktopUrl: "https://desk.test/s/a/desktop/vnc.html?session_token=t" };
const LOCAL = { harnessUrl: "http://127.0.0.1:8799", desktopUrl: "http://127.0.0.1:6080/vnc.html" };
const SHARED = { sharedHarnessUrl: "https://tenant.test/computer", sharedDesktopUrl: "https://tenant.test/computer-desktop/vnc.html" };

describe("resolveDeskEndpoints", () => {
  test.each([
    [
      "the local desk wins, also over a pool session",
      { usesIsolatedComputerPool: true, harnessEnabled: true, poolSession: POOL, localDesk: LOCAL },
      { ...LOCAL, harnessReady: true, requiresPoolSession: false, poolSessionReady: true },
    ],
    [
      "a local desk without its desktop URL does not count",
      { usesIsolatedComputerPool: false, harnessEnabled: false, localDesk: { harnessUrl: LOCAL.harnessUrl, desktopUrl: "" } },
      { harnessUrl: SHARED.sharedHarnessUrl, desktopUrl: SHARED.sharedDesktopUrl, harnessReady: false, requiresPoolSession: false, poolSessionReady: true },
    ],
    [
      "a usable pool session",
      { usesIsolatedComputerPool: true, harnessEnabled: true, poolSession: POOL },
      { ...POOL, harnessReady: true, requiresPoolSession: true, poolSessionReady: true },
    ],
    [
      "a pool session whose desktop lost its token",
      { usesIsolatedComputerPool: true, harnessEnabled: true, poolSession: { ...POOL, desktopUrl: "https://desk.test/s/a/desktop/vnc.html" } },
      { harnessUrl: null, desktopUrl: null, harnessReady: false, requiresPoolSession: true, poolSessionReady: false },
    ],
    [
      "no pool session yet",
      { usesIsolatedComputerPool: true, harnessEnabled: true, poolSession: undefined },
      { harnessUrl: null, desktopUrl: null, harnessReady: false, requiresPoolSession: true, poolSessionReady: false },
    ],
  ])("%s", (_, input, expected) => {
    expect(resolveDeskEndpoints({ ...SHARED, poolSession: null, ...input })).toEqual(expected);
  });
});

describe("computerDeskStatus", () => {
  const base: DeskStatusInputs = {
    poolInUse: true,
    harnessReady: true,
    poolSessionReady: true,
    poolSessionError: false,
    poolSessionQueued: false,
    poolSessionLoading: false,
    healthConnected: true,
    healthLoading: false,
    canSendTurn: true,
    botsLoading: false,
  };
  const flags = (s: ReturnType<typeof computerDeskStatus>) =>
    [s.deskReady && "ready", s.sessionConnecting && "connecting", s.sendReady && "send", s.sessionLive && "live"].filter(Boolean).join(" ");

  test.each<[string, Partial<DeskStatusInputs>, string]>([
    ["pool: a ready session", {}, "ready send live"],
    ["pool: loading", { poolSessionLoading: true, poolSessionReady: false }, "connecting"],
    ["pool: refetching a ready session", { poolSessionLoading: true }, "ready connecting"],
    ["pool: an error", { poolSessionError: true }, ""],
    ["pool: queued", { poolSessionQueued: true }, ""],
    ["pool: bots loading, no turn yet", { botsLoading: true, canSendTurn: false }, "ready send"],
    ["shared: connected and able to send", { poolInUse: false }, "ready send live"],
    ["shared: health loading", { poolInUse: false, healthLoading: true, canSendTurn: false }, "ready connecting"],
    ["shared: health not connected", { poolInUse: false, healthConnected: false, canSendTurn: false }, "ready connecting"],
    ["shared: connected, bots loading", { poolInUse: false, botsLoading: true, canSendTurn: false }, "ready connecting"],
    ["shared: harness not ready", { poolInUse: false, harnessReady: false }, ""],
    ["shared: a pool error still fails it", { poolInUse: false, poolSessionError: true }, ""],
  ])("%s: %s", (_, input, expected) => {
    expect(flags(computerDeskStatus({ ...base, ...input }))).toBe(expected);
  });
});

test.each([
  ["zezi-voz", true],
  ["seed-bot-platform", true],
  ["local-bot-7", true],
  ["Zezi-Voz", false],
  ["ostra", false],
  ["general", false],
  [null, false],
])("usesLocalDesk(%s) is %s", (id, expected) => {
  expect(usesLocalDesk(id)).toBe(expected);
});
