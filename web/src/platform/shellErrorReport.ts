// The report the error boundary appends to the program's shell error log.
import { invoke } from "./bridge";

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/**
 * The thrown value as text. Anything may be thrown, also values that refuse to become text (no
 * prototype, a throwing `toString` or `message`): those are named by their kind instead.
 */
export function describeThrown(value: unknown): string {
  try {
    const text = value instanceof Error ? value.message : String(value);
    if (typeof text === "string") return text;
  } catch {
    // named by its kind below
  }
  try {
    return Object.prototype.toString.call(value);
  } catch {
    return `[${typeof value}]`;
  }
}

/** The thrown value's stack; "" when it has none or it cannot be read. */
export function stackOf(value: unknown): string {
  try {
    return value instanceof Error ? textOf(value.stack) : "";
  } catch {
    return "";
  }
}

/**
 * The report of one caught crash: seven lines, each ended by a line feed: the time in UTC with
 * milliseconds, the fallback title, the message, the stack and the component stack.
 */
export function formatShellErrorReport(
  fallbackTitle: string,
  error: unknown,
  componentInfo: { componentStack?: string | null } | null | undefined,
  now: Date = new Date(),
): string {
  const lines = [
    `--- ${now.toISOString()} ---`,
    `fallbackTitle: ${fallbackTitle}`,
    `message: ${describeThrown(error)}`,
    "stack:",
    stackOf(error),
    "componentStack:",
    textOf(componentInfo?.componentStack),
  ];
  return lines.map((line) => `${line}\n`).join("");
}

// A desk URL carries its session's token as "session_token=…" (percent-encoded when the URL sits
// inside another URL's parameter); the value ends at the next parameter, fragment or blank.
const SESSION_TOKEN = /(session_token(?:=|%3D))((?:%(?!2[36])[0-9A-Fa-f]{2}|[^&#%\s"'<>\\])*)/gi;

/** The text with every session token's value replaced, so that no log holds a working desk URL. */
export function redactSessionTokens(text: string): string {
  return text.replace(SESSION_TOKEN, "$1[redacted]");
}

/**
 * Appends a report to the shell error log without waiting, session tokens redacted; a failure
 * (always, outside the program) is dropped.
 */
export function writeShellErrorLog(text: string): void {
  try {
    invoke("write_shell_error_log", { text: redactSessionTokens(text) }).catch(() => {});
  } catch {
    // the log never affects what the page shows
  }
}
