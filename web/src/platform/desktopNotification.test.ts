import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeAnswer } from "../../test/fake-bridge";
import { sendDesktopNotification } from "./desktopNotification";
import { notificationPermissionCache, rememberNotificationPermission } from "./notifications";

function stubBrowser(permission: NotificationPermission) {
  const shown: string[] = [];
  const api = Object.assign(
    function FakeNotification(title: string, options?: NotificationOptions) {
      shown.push(`${title}|${options?.body}`);
    },
    { permission, requestPermission: vi.fn(async () => permission) },
  );
  vi.stubGlobal("Notification", api);
  return shown;
}

const GRANTED = "plugin:notification|is_permission_granted";
const NOTIFY = "plugin:notification|notify";
const notice = { title: "Filed", body: "one\ntwo", reason: "agent" };

beforeEach(() => rememberNotificationPermission(true));
afterEach(() => vi.unstubAllGlobals());

test.each<[string, Record<string, FakeAnswer>, NotificationPermission, boolean, number, number]>([
  ["native ok", { [GRANTED]: { ok: true }, [NOTIFY]: { ok: null } }, "granted", true, 1, 0],
  ["native fails, browser shows it", { [GRANTED]: { ok: true }, [NOTIFY]: { err: "no daemon" } }, "granted", true, 1, 1],
  ["native refused, browser shows it", { [GRANTED]: { ok: false }, "plugin:notification|request_permission": { ok: "denied" } }, "granted", true, 0, 1],
  ["both fail", { [GRANTED]: { err: "no server" } }, "denied", false, 0, 0],
])("desktop build: %s", async (_, answers, browser, shown, nativeCalls, browserShown) => {
  rememberNotificationPermission(!shown);
  const bridge = installFakeBridge(answers);
  const browserList = stubBrowser(browser);
  expect(await sendDesktopNotification(notice)).toBe(shown);
  expect(bridge.callsOf(NOTIFY).map((c) => c.args)).toEqual(
    Array.from({ length: nativeCalls }, () => ({ options: { title: "Filed", body: "one\ntwo" } })),
  );
  expect(browserList).toHaveLength(browserShown);
  expect(notificationPermissionCache).toEqual({ notificationPermissionGranted: shown, notificationPermissionChecked: shown });
});

test.each<[NotificationPermission, boolean]>([
  ["granted", true],
  ["denied", false],
])("plain browser, permission %s", async (permission, shown) => {
  rememberNotificationPermission(false);
  const list = stubBrowser(permission);
  expect(await sendDesktopNotification(notice)).toBe(shown);
  expect(list).toEqual(shown ? ["Filed|one\ntwo"] : []);
});
