// What the page learns from the desk frame: the desk messages its viewer posts, and, where the
// same-origin rule lets the page read the frame's document, whether that document is a desk at all.
import { isRecord, parseJson } from "../../platform/jsonValue";

export type DeskMessageStatus = "connecting" | "connected" | "disconnected";

const STATUSES: ReadonlySet<unknown> = new Set<DeskMessageStatus>(["connecting", "connected", "disconnected"]);

/** The status of a desk message, or null for any other data. */
export function deskMessageStatus(data: unknown): DeskMessageStatus | null {
  if (!isRecord(data) || data.source !== "tavrin-desktop" || !STATUSES.has(data.status)) return null;
  return data.status as DeskMessageStatus;
}

/**
 * The origin the frame's messages arrive with: the frame URL's own, or "null" when the sandbox
 * gives the frame an opaque origin (no "allow-same-origin"). Null when the URL does not parse.
 */
export function expectedFrameOrigin(src: string, sandbox: string, pageUrl: string = window.location.href): string | null {
  if (!sandbox.split(/\s+/).includes("allow-same-origin")) return "null";
  try {
    return new URL(src, pageUrl).origin;
  } catch {
    return null;
  }
}

/**
 * A desk message counts only from the frame's own window, with the frame's origin. A message from
 * another window, one without a source, or one from whatever page the frame was navigated to on
 * another origin could otherwise make a dead desk look live and unlock the member's control.
 */
export function isFrameMessage(
  event: Pick<MessageEvent, "source" | "origin">,
  frameWindow: Window | null | undefined,
  expectedOrigin: string | null,
): boolean {
  if (frameWindow == null || event.source !== frameWindow) return false;
  return expectedOrigin !== null && event.origin === expectedOrigin;
}

// ---- the probe ----------------------------------------------------------------------------------

export type DeskProbe = "html" | "unauthorized" | "non-html" | "unknown";

const UNAUTHORIZED_WORDS = [/unauthor/i, /session[\s\S]*(expir|invalid)/i, /invalid[\s\S]*token/i];

/** A body text that says the desk refused the session. */
export function looksUnauthorized(text: string): boolean {
  if (/\b401\b/.test(text) && /unauthor/i.test(text)) return true;
  const json = parseJson(text.trim());
  if (!isRecord(json)) return false;
  if (json.status === 401 || json.code === 401) return true;
  const words = [json.error, json.message].filter((v): v is string => typeof v === "string").join(" ");
  return words !== "" && UNAUTHORIZED_WORDS.some((pattern) => pattern.test(words));
}

/** What a readable frame document shows. */
export function classifyDeskDocument(doc: Document): DeskProbe {
  if (doc.getElementById("screen") !== null || /tavrin computer/i.test(doc.title)) return "html";
  const text = (doc.body?.textContent ?? "").trim();
  if (looksUnauthorized(text)) return "unauthorized";
  const root = doc.documentElement?.nodeName.toLowerCase();
  if (text.startsWith("{") || text.startsWith("[") || (root !== undefined && root !== "html")) return "non-html";
  return "html";
}

/** Probes the frame: "unknown" when its document cannot be read (another origin, or opaque). */
export function probeDeskFrame(frame: HTMLIFrameElement | null): DeskProbe {
  let doc: Document | null;
  try {
    doc = frame?.contentDocument ?? null;
  } catch {
    return "unknown";
  }
  if (!doc) return "unknown";
  try {
    return classifyDeskDocument(doc);
  } catch {
    return "unknown";
  }
}
