// The one way the page raises a desktop notification: the program's own in the desktop build,
// with the browser's as the fallback there; the browser's in a plain browser.
import { isNativeShell } from "./bridge";
import {
  browserNotificationPermission,
  ensureNotificationPermission,
  nativeNotificationPermission,
  rememberNotificationPermission,
  sendBrowserNotification,
  sendNativeNotification,
} from "./notifications";

export interface DesktopNotification {
  title: string;
  body: string;
  /** Why it is raised (never shown); callers pick a sound by it. */
  reason: string;
}

/** Shows a notification; true when one was shown. Never fails. */
export async function sendDesktopNotification({ title, body }: DesktopNotification): Promise<boolean> {
  if (!isNativeShell()) {
    return (await ensureNotificationPermission()) && sendBrowserNotification({ title, body });
  }
  let shown = (await nativeNotificationPermission()) && (await sendNativeNotification({ title, body }));
  if (!shown) shown = (await browserNotificationPermission()) && sendBrowserNotification({ title, body });
  rememberNotificationPermission(shown);
  return shown;
}
