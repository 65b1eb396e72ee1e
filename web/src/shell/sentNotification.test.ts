import { afterEach, describe, expect, test, vi } from "vitest";
import { defaultSettings, type AppSettings } from "../platform/settings";
import { isQuietHours, notifySent, sentNotification } from "./sentNotification";

const sendDesktopNotification = vi.hoisted(() => vi.fn(async () => true));
vi.mock("../platform/desktopNotification", () => ({ sendDesktopNotification }));

const at = (hours: number, minutes: number) => new Date(2026, 0, 5, hours, minutes);

function settingsWith(desktopEnabled: boolean, quiet = { enabled: false, start: "22:00", end: "08:00" }): AppSettings {
  const settings = defaultSettings();
  settings.notifications = { ...settings.notifications, desktopEnabled, quietHours: quiet };
  return settings;
}

afterEach(() => sendDesktopNotification.mockClear());

describe("isQuietHours", () => {
  test.each([
    ["disabled", { enabled: false, start: "22:00", end: "08:00" }, at(23, 0), false],
    ["across midnight, late", { enabled: true, start: "22:00", end: "08:00" }, at(23, 30), true],
    ["across midnight, early", { enabled: true, start: "22:00", end: "8:00" }, at(7, 59), true],
    ["across midnight, end is not inside", { enabled: true, start: "22:00", end: "08:00" }, at(8, 0), false],
    ["same day, start is inside", { enabled: true, start: " 09:30 ", end: "17:00" }, at(9, 30), true],
    ["same day, outside", { enabled: true, start: "09:30", end: "17:00" }, at(17, 0), false],
    ["equal times: all day", { enabled: true, start: "12:00", end: "12:00" }, at(3, 0), true],
    ["22:00 to 07:00 at 06:59", { enabled: true, start: "22:00", end: "07:00" }, at(6, 59), true],
    ["22:00 to 07:00 at 07:00", { enabled: true, start: "22:00", end: "07:00" }, at(7, 0), false],
    ["9:00 to 9:00 is all day", { enabled: true, start: "9:00", end: "9:00" }, at(20, 15), true],
    ["hour out of range", { enabled: true, start: "24:00", end: "08:00" }, at(1, 0), false],
    ["minutes need two digits", { enabled: true, start: "22:0", end: "08:00" }, at(23, 0), false],
    ["not a time", { enabled: true, start: "late", end: "08:00" }, at(23, 0), false],
  ])("%s", (_name, quiet, now, expected) => {
    expect(isQuietHours(quiet, now)).toBe(expected);
  });
});

describe("sent confirmation", () => {
  test("the notification carries the first 140 characters, or where it went", () => {
    const settings = settingsWith(true);
    const long = `${"😀".repeat(150)}`;
    expect(sentNotification({ targetLabel: "general", content: `  ${long} `, settings })).toEqual({
      reason: "sent",
      title: "Message sent",
      body: "😀".repeat(140),
    });
    expect(sentNotification({ targetLabel: "  ", content: " ", settings })?.body).toBe("Sent to chat");
    expect(sentNotification({ targetLabel: " design ", content: "", settings })?.body).toBe("Sent to design");
  });

  test.each<[string, AppSettings, boolean, string, number]>([
    ["shown on the desktop", settingsWith(true), true, "desktop", 1],
    ["the desktop could not show it", settingsWith(true), false, "inline", 1],
    ["desktop notifications off", settingsWith(false), true, "inline", 0],
    ["quiet hours", settingsWith(true, { enabled: true, start: "00:00", end: "00:00" }), true, "inline", 0],
  ])("notifySent: %s", async (_name, settings, shown, expected, calls) => {
    sendDesktopNotification.mockResolvedValueOnce(shown);
    await expect(notifySent({ targetLabel: "general", content: "hi", settings })).resolves.toBe(expected);
    expect(sendDesktopNotification).toHaveBeenCalledTimes(calls);
  });
});
