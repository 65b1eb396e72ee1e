import { describe, expect, test } from "vitest";
import { directoryErrorMessage, type Routine } from "../../directory/client";
import {
  InvalidCronError,
  blankSettingsDraft,
  panelDraftFor,
  panelDraftSavable,
  panelRoutineFields,
  routineBadge,
  settingsDraftFor,
  settingsRoutineFields,
  withPreset,
} from "./routineDrafts";
import { testRunGate, type TestRunDesk } from "./testRunGate";

const routine = (over: Partial<Routine> = {}): Routine => ({
  id: "r1",
  name: "Digest",
  cronExpr: "0 9 * * 1-5",
  prompt: "Summarise",
  timezone: "UTC",
  enabled: true,
  ...over,
});

describe("routine badges", () => {
  test.each([
    [{ lastStatus: "success" as const }, "Last run OK"],
    [{ lastStatus: "error" as const }, "Last run failed"],
    [{ lastStatus: "running" as const }, "Running"],
    [{ lastStatus: null }, "Scheduled"],
    [{ lastStatus: "success" as const, enabled: false }, "Paused"],
  ])("%j shows %s", (over, badge) => {
    expect(routineBadge(routine(over))).toBe(badge);
  });
});

describe("the settings form's draft", () => {
  test.each([
    ["a preset's cron opens as that preset, the text at the default", "0 * * * *", "hourly", "0 9 * * 1-5"],
    ["another cron opens as custom with its text", "5 4 * * *", "custom-cron", "5 4 * * *"],
  ])("%s", (_, cronExpr, presetId, cron) => {
    const draft = settingsDraftFor(routine({ cronExpr, timezone: "" }));
    expect([draft.presetId, draft.cron, draft.zone, draft.editingId]).toEqual([presetId, cron, "America/Detroit", "r1"]);
  });

  test("custom → weekly replaces the cron text; back to custom keeps it", () => {
    const custom = { ...withPreset(blankSettingsDraft(), "custom-cron"), cron: "5 4 * * *" };
    const weekly = withPreset(custom, "weekly");
    expect(weekly.cron).toBe("0 9 * * 1");
    expect(withPreset(weekly, "custom-cron").cron).toBe("0 9 * * 1");
  });

  test("a four-field custom cron is refused as the directory would refuse it, before any request", () => {
    const draft = { ...blankSettingsDraft(), name: "n", prompt: "p", presetId: "custom-cron" as const, cron: "0 9 * *" };
    let thrown: unknown;
    try {
      settingsRoutineFields(draft);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(InvalidCronError);
    expect((thrown as InvalidCronError).code).toBe("invalid_cron");
    expect(directoryErrorMessage(thrown, "save")).toBe("Enter a valid five-field cron expression.");
    expect(settingsRoutineFields({ ...draft, name: " n ", prompt: " p\n", cron: "0  9 * * 1-5" })).toEqual({
      name: "n",
      prompt: "p",
      cronExpr: "0  9 * * 1-5",
      timezone: "America/Detroit",
    });
  });
});

describe("the computer panel's draft", () => {
  test("a new routine is active on the default schedule with an empty custom text", () => {
    expect(panelDraftFor(null)).toEqual({
      name: "",
      instruction: "",
      kind: "schedule",
      presetId: "daily-weekdays",
      customCron: "",
      zone: "America/Detroit",
      enabled: true,
    });
  });

  test.each([
    ["blank name", { name: " " }, false],
    ["blank instruction", { instruction: "\n" }, false],
    ["a kind that is not wired", { kind: "github" as const }, false],
    ["custom with four fields", { presetId: "custom-cron" as const, customCron: "0 9 * *" }, false],
    ["custom with five", { presetId: "custom-cron" as const, customCron: "0 9 * * 2" }, true],
    ["a preset", {}, true],
  ])("save with %s: %s", (_, over, savable) => {
    expect(panelDraftSavable({ ...panelDraftFor(null), name: "n", instruction: "i", ...over })).toBe(savable);
  });

  test("saving sends trimmed texts, the resolved cron, the zone, the switch and the bot", () => {
    const draft = { ...panelDraftFor(routine({ cronExpr: "5 4 * * *", enabled: false })), name: "  Digest ", instruction: " Go \n" };
    expect(panelRoutineFields(draft, "ostra")).toEqual({
      botSlug: "ostra",
      name: "Digest",
      prompt: "Go",
      cronExpr: "5 4 * * *",
      timezone: "UTC",
      enabled: false,
    });
    expect(panelRoutineFields({ ...draft, presetId: "weekly" }, "ostra").cronExpr).toBe("0 9 * * 1");
  });
});

describe("the test run gate", () => {
  const ready: TestRunDesk = { sendReady: true, deskReady: true, sessionConnecting: false, harnessUrl: "https://h/computer" };
  test.each<[string, Partial<TestRunDesk>, string | null]>([
    ["ready", {}, null],
    ["a pool error comes first", { poolError: "Host mint failed hard", harnessUrl: "" }, "Host mint failed hard"],
    ["a blank pool error is none", { poolError: "  " }, null],
    ["no harness", { harnessUrl: " " }, "Computer desk is not ready yet — wait for an isolated pool session or check compute settings."],
    ["desk not ready", { deskReady: false }, "Computer desk is not ready yet — wait for an isolated pool session or check compute settings."],
    ["connecting", { sessionConnecting: true, sendReady: false }, "Connecting to your agent desk…"],
    ["connecting but able to send", { sessionConnecting: true }, null],
    ["desk there, harness not", { sendReady: false }, "Computer desk is not ready — wait for pool session or harness connection."],
  ])("%s", (_, over, hint) => {
    const gate = testRunGate({ ...ready, ...over });
    expect(gate.possible ? null : gate.hint).toBe(hint);
  });
});
