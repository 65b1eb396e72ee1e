/**
 * Every frame of another origin that the page shows (the computer desk's viewer, a tenant's page)
 * is made with these attributes. Its sandbox never lets the frame navigate the window the app runs
 * in: neither "allow-top-navigation" nor its by-user-activation or custom-protocol forms are ever
 * set, so a frame cannot move the app to a route, query or page of its choosing, with or without a
 * click. The engine enforces this in the desktop program and in a browser alike. (The desktop
 * program also refuses such navigations of the window to app pages on its own, but it cannot refuse
 * a new fragment of the current page; the sandbox can.)
 */

/** The sandbox tokens a caller may add for a frame that needs them. */
export type FrameSandboxToken =
  | "allow-downloads"
  | "allow-forms"
  | "allow-modals"
  | "allow-orientation-lock"
  | "allow-pointer-lock"
  | "allow-popups"
  | "allow-popups-to-escape-sandbox"
  | "allow-presentation"
  | "allow-same-origin"
  | "allow-scripts"
  | "allow-storage-access-by-user-activation";

const ALLOWED: ReadonlySet<string> = new Set<FrameSandboxToken>([
  "allow-downloads",
  "allow-forms",
  "allow-modals",
  "allow-orientation-lock",
  "allow-pointer-lock",
  "allow-popups",
  "allow-popups-to-escape-sandbox",
  "allow-presentation",
  "allow-same-origin",
  "allow-scripts",
  "allow-storage-access-by-user-activation",
]);

/**
 * What a foreign page needs to run as itself: its scripts, its own origin (storage, cookies and
 * sockets of its site), its forms, and popups (which the desktop program hands to the system).
 */
export const FOREIGN_FRAME_SANDBOX: readonly FrameSandboxToken[] = [
  "allow-scripts",
  "allow-same-origin",
  "allow-forms",
  "allow-popups",
];

/**
 * The `sandbox` attribute for a frame showing `src`: the default tokens and `extra`, without
 * duplicates, without anything that would let the frame navigate the window (also when handed in
 * from untyped code), and without "allow-same-origin" when `src` is not of another origin than the
 * page (a frame of the page's own origin with scripts and its origin could lift its own sandbox).
 */
export function foreignFrameSandbox(
  src: string,
  extra: readonly FrameSandboxToken[] = [],
  pageOrigin: string = window.location.origin,
): string {
  const tokens = new Set<string>();
  for (const t of [...FOREIGN_FRAME_SANDBOX, ...extra]) {
    if (ALLOWED.has(t)) tokens.add(t);
  }
  if (!isOtherOrigin(src, pageOrigin)) tokens.delete("allow-same-origin");
  return [...tokens].join(" ");
}

/** `src` and `sandbox` for an iframe element (as React props or for `setAttribute`). */
export function foreignFrameAttributes(
  src: string,
  extra: readonly FrameSandboxToken[] = [],
): { src: string; sandbox: string } {
  return { src, sandbox: foreignFrameSandbox(src, extra) };
}

/**
 * Points an existing iframe element at `src` with the foreign-frame sandbox. The sandbox is set
 * first: it applies to the navigations that start after it is set.
 */
export function showInForeignFrame(
  frame: HTMLIFrameElement,
  src: string,
  extra: readonly FrameSandboxToken[] = [],
): void {
  frame.setAttribute("sandbox", foreignFrameSandbox(src, extra));
  frame.src = src;
}

function isOtherOrigin(src: string, pageOrigin: string): boolean {
  let url: URL;
  try {
    url = new URL(src, pageOrigin === "null" ? undefined : pageOrigin);
  } catch {
    return false;
  }
  // Opaque origins (about:, data:, blob: of the page) count as the page's own.
  return url.origin !== "null" && url.origin !== pageOrigin;
}
