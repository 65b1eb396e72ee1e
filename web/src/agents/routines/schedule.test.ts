import { describe, expect, test } from "vitest";
import {
  ROUTINE_ZONES,
  SCHEDULE_PRESETS,
  TRIGGER_KINDS,
  isFiveFieldCron,
  presetIdForCron,
  resolveCron,
  scheduleLabel,
  triggerLabel,
  zoneTestId,
} from "./schedule";

describe("the schedule vocabulary", () => {
  test("presets, zones and kinds come in their fixed order, the defaults first, only a schedule wired", () => {
    expect(SCHEDULE_PRESETS.map((p) => [p.id, p.cron])).toEqual([
      ["daily-weekdays", "0 9 * * 1-5"],
      ["daily", "0 9 * * *"],
      ["weekly", "0 9 * * 1"],
      ["hourly", "0 * * * *"],
      ["every-15m", "*/15 * * * *"],
      ["custom-cron", ""],
    ]);
    expect(ROUTINE_ZONES.map((z) => z.id)).toEqual(["America/Detroit", "America/New_York", "America/Chicago", "America/Denver", "America/Los_Angeles", "UTC"]);
    expect(TRIGGER_KINDS.map((k) => [k.kind, k.available])).toEqual([
      ["schedule", true],
      ["sentry", false],
      ["github", false],
      ["webhook", false],
      ["message", false],
    ]);
    expect(TRIGGER_KINDS.filter((k) => !k.available).every((k) => k.note?.startsWith("Coming soon — "))).toBe(true);
  });

  test.each([
    ["0 9 * * 1-5", true],
    ["0  9 * * 1-5", true],
    ["  0\t9 *\n* 1-5  ", true],
    ["0 9 * *", false],
    ["0 9 * * 1 2", false],
    ["", false],
    ["   ", false],
    ["a b c d e", true],
  ])("isFiveFieldCron(%j) is %s", (text, five) => {
    expect(isFiveFieldCron(text)).toBe(five);
  });

  test.each([
    ["0 * * * *", "hourly"],
    [" 0 9 * * 1 ", "weekly"],
    ["*/15 * * * *", "every-15m"],
    ["5 4 * * *", "custom-cron"],
    // Only the exact text of a preset is that preset.
    ["0  9 * * 1-5", "custom-cron"],
    ["", "custom-cron"],
  ])("presetIdForCron(%j) is %s", (cron, id) => {
    expect(presetIdForCron(cron)).toBe(id);
  });

  test.each([
    ["weekly", "5 4 * * *", "0 9 * * 1"],
    ["custom-cron", "  5 4 * * * ", "5 4 * * *"],
    ["no-such-preset", " 1 2 3 4 5 ", "1 2 3 4 5"],
  ])("resolveCron(%s, %j) is %j", (preset, text, cron) => {
    expect(resolveCron(preset, text)).toBe(cron);
  });

  test.each([
    ["daily-weekdays", "", "America/Detroit", "On a schedule · Daily (weekdays 9:00) · Eastern (Detroit)"],
    ["custom-cron", " 5 4 * * * ", "UTC", "On a schedule · Custom cron (5 4 * * *) · UTC"],
    ["custom-cron", "  ", "America/Los_Angeles", "On a schedule · Custom cron · Pacific (Los Angeles)"],
    ["fortnightly", "", "Europe/Oslo", "On a schedule · fortnightly · Europe/Oslo"],
  ])("scheduleLabel(%s, %j, %s)", (preset, text, zone, label) => {
    expect(scheduleLabel(preset, text, zone)).toBe(label);
    expect(triggerLabel("schedule", preset, text, zone)).toBe(label);
  });

  test("a kind other than a schedule is labelled by its name; the zone test id replaces every slash", () => {
    expect(triggerLabel("github", "weekly", "", "UTC")).toBe("GitHub");
    expect(zoneTestId("America/Los_Angeles")).toBe("routine-trigger-timezone-America-Los_Angeles");
    expect(zoneTestId("America/Argentina/Buenos_Aires")).toBe("routine-trigger-timezone-America-Argentina-Buenos_Aires");
  });
});
