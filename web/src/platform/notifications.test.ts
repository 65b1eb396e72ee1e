import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge, type FakeAnswer } from "../../test/fake-bridge";
import {
  browserNotificationPermission,
  ensureNotificationPermission,
  nativeNotificationPermission,
  notificationPermissionCache,
  rememberNotificationPermission,
  sendBrowserNotification,
  sendNativeNotification,
} from "./notifications";

// A browser notification interface with a given permission and answer to a request.
function stubBrowser(permission: NotificationPermission, request: NotificationPermission | Error = permission) {
  const shown: Array<{ title: string; options?: NotificationOptions }> = [];
  const api = Object.assign(
    function FakeNotification(this: unknown, title: string, options?: NotificationOptions) {
      shown.push({ title, options });
    },
    {
      permission,
      requestPermission: vi.fn(async () => {
        if (request instanceof Error) throw request;
        return request;
      }),
    },
  );
  vi.stubGlobal("Notification", api);
  return { api, shown };
}

const GRANTED = "plugin:notification|is_permission_granted";
const REQUEST = "plugin:notification|request_permission";

beforeEach(() => rememberNotificationPermission(false));
afterEach(() => vi.unstubAllGlobals());

describe("permissions", () => {
  test.each<[string, Record<string, FakeAnswer>, boolean, number]>([
    ["already granted", { [GRANTED]: { ok: true } }, true, 0],
    ["granted when asked", { [GRANTED]: { ok: false }, [REQUEST]: { ok: "granted" } }, true, 1],
    ["refused when asked", { [GRANTED]: { ok: false }, [REQUEST]: { ok: "denied" } }, false, 1],
    ["a failing query", { [GRANTED]: { err: "notification: no server" } }, false, 0],
  ])("native: %s", async (_, answers, granted, requests) => {
    const bridge = installFakeBridge(answers);
    expect(await nativeNotificationPermission()).toBe(granted);
    expect(bridge.callsOf(REQUEST)).toHaveLength(requests);
  });

  test.each<[string, NotificationPermission, NotificationPermission | Error, boolean, number]>([
    ["granted", "granted", "granted", true, 0],
    ["denied is not asked again", "denied", "granted", false, 0],
    ["undecided, then granted", "default", "granted", true, 1],
    ["undecided, then dismissed", "default", "default", false, 1],
    ["a failing request", "default", new Error("not allowed"), false, 1],
  ])("browser: %s", async (_, permission, request, granted, requests) => {
    const { api } = stubBrowser(permission, request);
    expect(await browserNotificationPermission()).toBe(granted);
    expect(api.requestPermission).toHaveBeenCalledTimes(requests);
  });

  test("browser: no notification interface", async () => {
    vi.stubGlobal("Notification", undefined);
    expect(await browserNotificationPermission()).toBe(false);
    expect(sendBrowserNotification({ title: "t", body: "b" })).toBe(false);
  });

  test("ensure: the desktop build asks natively first and remembers a grant", async () => {
    const bridge = installFakeBridge({ [GRANTED]: { ok: true } });
    const { api } = stubBrowser("default", "granted");
    expect(await ensureNotificationPermission()).toBe(true);
    expect(notificationPermissionCache).toEqual({ notificationPermissionGranted: true, notificationPermissionChecked: true });
    expect(api.requestPermission).not.toHaveBeenCalled();
    // Known now: nothing is asked again.
    expect(await ensureNotificationPermission()).toBe(true);
    expect(bridge.callsOf(GRANTED)).toHaveLength(1);
  });

  test("ensure: a native refusal falls back to the browser's permission", async () => {
    installFakeBridge({ [GRANTED]: { ok: false }, [REQUEST]: { ok: "denied" } });
    stubBrowser("granted");
    expect(await ensureNotificationPermission()).toBe(true);
  });

  test("ensure: a plain browser asks the browser alone; a refusal leaves both flags false and is asked again", async () => {
    const { api } = stubBrowser("default", "denied");
    expect(await ensureNotificationPermission()).toBe(false);
    expect(notificationPermissionCache).toEqual({ notificationPermissionGranted: false, notificationPermissionChecked: false });
    expect(await ensureNotificationPermission()).toBe(false);
    expect(api.requestPermission).toHaveBeenCalledTimes(2);
  });
});

describe("sending", () => {
  test("native: handed to the plugin, or false on its failure", async () => {
    const bridge = installFakeBridge({ "plugin:notification|notify": { ok: null } });
    expect(await sendNativeNotification({ title: "New message", body: "hi" })).toBe(true);
    expect(bridge.callsOf("plugin:notification|notify")[0]!.args).toEqual({ options: { title: "New message", body: "hi" } });
    bridge.answer("plugin:notification|notify", { err: "notification: org.freedesktop.DBus.Error.ServiceUnknown" });
    expect(await sendNativeNotification({ title: "t", body: "b" })).toBe(false);
    bridge.uninstall();
    expect(await sendNativeNotification({ title: "t", body: "b" })).toBe(false);
  });

  test("browser: shown only with permission; a throwing constructor gives false", () => {
    expect(sendBrowserNotification({ title: "t", body: "b" })).toBe(false);
    const { shown } = stubBrowser("granted");
    expect(sendBrowserNotification({ title: "Ticket", body: "queued" })).toBe(true);
    expect(shown).toEqual([{ title: "Ticket", options: { body: "queued" } }]);
    vi.stubGlobal(
      "Notification",
      Object.assign(
        function Throwing() {
          throw new TypeError("Illegal constructor");
        },
        { permission: "granted" },
      ),
    );
    expect(sendBrowserNotification({ title: "t", body: "b" })).toBe(false);
  });
});
