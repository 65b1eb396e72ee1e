// Opening addresses outside the page: in the desktop program the system's handler (the default
// browser, the mail program) gets them through the framework's URL opener.
import { invoke, isNativeShell } from "./bridge";

/**
 * Has the framework's URL opener open `url`; `openWith` names a program to use instead of the
 * system's default and is normally left out. Resolves once the opener took it; rejects with the
 * opener's text (an address outside its scope, for one).
 */
export async function openUrlExternally(url: string, openWith?: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url, with: openWith });
}

/**
 * Opens `url` outside the page without waiting: through the URL opener in the desktop program,
 * in a new browser tab otherwise (a hidden link, so the tab gets no reference to this page).
 */
export function openExternalLink(url: string): void {
  if (isNativeShell()) {
    openUrlExternally(url).catch((reason: unknown) => console.warn("could not open", url, reason));
    return;
  }
  const link = document.createElement("a");
  link.href = url;
  link.target = "_blank";
  link.rel = "noopener noreferrer";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
}
