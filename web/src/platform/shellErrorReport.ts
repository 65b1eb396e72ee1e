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

function stackOf(value: unknown): string {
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

/** Appends a report to the shell error log without waiting; a failure (always, outside the program) is dropped. */
export function writeShellErrorLog(text: string): void {
  try {
    invoke("write_shell_error_log", { text }).catch(() => {});
  } catch {
    // the log never affects what the page shows
  }
}
