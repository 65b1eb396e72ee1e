import { describe, expect, test } from "vitest";
import { deskStatusLabel, type DeskStatusLabelInputs } from "./deskStatusLabel";

const idle: DeskStatusLabelInputs = {
  localSource: false,
  isolatedHost: null,
  remoteHarness: false,
  connecting: false,
  healthLoading: false,
  working: false,
  desktopUrlPresent: false,
  harnessConnected: false,
  poolError: false,
  deskReady: false,
  deskState: "disconnected",
};
const local = { ...idle, localSource: true, isolatedHost: "desk.tavrin.test" };
const pool = { ...idle, isolatedHost: "desk.tavrin.test" };

test.each([
  ["a local source", local, "Local desk · this computer"],
  ["a pool desk", pool, "Host pool · desk.tavrin.test"],
  ["a remote harness", { ...idle, remoteHarness: true }, "Tenant desktop · noVNC via /computer-desktop"],
  ["a loopback harness", idle, "Dev harness · loopback"],
])("subtitle of %s", (_, input, subtitle) => {
  expect(deskStatusLabel(input).subtitle).toBe(subtitle);
});

describe("status, first row of the group", () => {
  test.each<[string, DeskStatusLabelInputs, string, string]>([
    ["local: health loading beats working", { ...local, healthLoading: true, working: true }, "Connecting to Local desk…", "loading"],
    ["local: working", { ...local, working: true, desktopUrlPresent: true }, "Computer working", "warn"],
    ["local: a desktop", { ...local, desktopUrlPresent: true }, "Desktop live", "ok"],
    ["local: harness only", { ...local, harnessConnected: true }, "Connected", "ok"],
    ["local: nothing", local, "Local desk not running", "bad"],
    ["pool: connecting beats an error", { ...pool, connecting: true, poolError: true }, "Connecting to Host…", "loading"],
    ["pool: an error beats working", { ...pool, poolError: true, working: true }, "Host mint failed", "bad"],
    ["pool: working", { ...pool, working: true }, "Computer working", "warn"],
    ["pool: a desktop", { ...pool, desktopUrlPresent: true }, "Desktop live", "ok"],
    ["pool: ready and connected", { ...pool, deskReady: true, harnessConnected: true }, "Connected", "ok"],
    ["pool: ready, guest down", { ...pool, deskReady: true }, "Host desk ready · guest down", "warn"],
    ["pool: checking", { ...pool, healthLoading: true }, "Checking Host…", "loading"],
    ["pool: nothing", pool, "Host disconnected", "bad"],
    ["other: checking", { ...idle, healthLoading: true, harnessConnected: true }, "Checking…", "loading"],
    ["other: working", { ...idle, harnessConnected: true, working: true }, "Computer working", "warn"],
    ["other: working without the harness", { ...idle, working: true }, "Disconnected", "bad"],
    ["other: a desktop", { ...idle, harnessConnected: true, desktopUrlPresent: true }, "Desktop live", "ok"],
    ["other: desk idle", { ...idle, harnessConnected: true, deskState: "idle" }, "Connected", "ok"],
    ["other: desk ready", { ...idle, harnessConnected: true, deskState: "ready" }, "Connected", "ok"],
    ["other: desk off", { ...idle, harnessConnected: true }, "Computer offline", "bad"],
    ["other: nothing", idle, "Disconnected", "bad"],
  ])("%s", (_, input, label, tone) => {
    expect(deskStatusLabel(input)).toMatchObject({ label, tone });
  });
});
