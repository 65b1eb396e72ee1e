// The framework's page-side notification interface: permission query and request, and sending a
// notification. Loaded on demand (`import("./frameworkNotification")`) by the notification code.
import { invoke } from "./bridge";

export type NotificationPermissionState = "granted" | "denied" | "default" | "prompt";

export interface NativeNotificationOptions {
  title: string;
  body?: string;
}

/** Whether the system lets this program show notifications. */
export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke("plugin:notification|is_permission_granted")) === true;
}

/** Asks the system for permission; answers the resulting state. */
export async function requestPermission(): Promise<NotificationPermissionState> {
  return String(await invoke("plugin:notification|request_permission")) as NotificationPermissionState;
}

/** Hands a notification to the system; resolves once it took it, rejects with its error text. */
export async function sendNotification(options: NativeNotificationOptions): Promise<void> {
  await invoke("plugin:notification|notify", { options: { title: options.title, body: options.body } });
}
