// Desktop notifications: the permission, asked once and remembered for the page's lifetime, and
// the two ways of showing one (the framework's notification plugin, the browser's notifications).
import { isNativeShell } from "./bridge";

/**
 * Whether notifications may be shown, and whether that was asked. Set only by
 * ensureNotificationPermission and by whatever raises the page's notifications.
 */
export const notificationPermissionCache = {
  notificationPermissionGranted: false,
  notificationPermissionChecked: false,
};

/** Sets both remembered flags to `granted`. */
export function rememberNotificationPermission(granted: boolean): void {
  notificationPermissionCache.notificationPermissionGranted = granted;
  notificationPermissionCache.notificationPermissionChecked = granted;
}

export interface NotificationContent {
  title: string;
  body: string;
}

/** The native permission: already granted, else asked for; false on any failure. */
export async function nativeNotificationPermission(): Promise<boolean> {
  try {
    const plugin = await import("./frameworkNotification");
    if (await plugin.isPermissionGranted()) return true;
    return (await plugin.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

function browserNotifications(): typeof Notification | undefined {
  return typeof window !== "undefined" && typeof window.Notification === "function" ? window.Notification : undefined;
}

/** The browser's permission: as it stands, or asked for when undecided; false on any failure. */
export async function browserNotificationPermission(): Promise<boolean> {
  const api = browserNotifications();
  if (!api) return false;
  try {
    if (api.permission === "granted") return true;
    if (api.permission === "denied") return false;
    return (await api.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

/**
 * Whether notifications may be shown: at once when already known to be; otherwise asked (the
 * native permission first in the desktop build, the browser's when that is refused) and
 * remembered.
 */
export async function ensureNotificationPermission(): Promise<boolean> {
  const cache = notificationPermissionCache;
  if (cache.notificationPermissionGranted && cache.notificationPermissionChecked) return true;
  let granted = false;
  if (isNativeShell()) granted = await nativeNotificationPermission();
  if (!granted) granted = await browserNotificationPermission();
  rememberNotificationPermission(granted);
  return granted;
}

/** Hands a notification to the framework's plugin; true once it took it. */
export async function sendNativeNotification({ title, body }: NotificationContent): Promise<boolean> {
  try {
    const plugin = await import("./frameworkNotification");
    await plugin.sendNotification({ title, body });
    return true;
  } catch {
    return false;
  }
}

/** Shows a browser notification when the browser allows it; true when it was shown. */
export function sendBrowserNotification({ title, body }: NotificationContent): boolean {
  const api = browserNotifications();
  if (!api || api.permission !== "granted") return false;
  try {
    new api(title, { body });
    return true;
  } catch {
    return false;
  }
}
