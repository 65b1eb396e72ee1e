// The report the error boundary appends to the program's shell error log.
import { invoke } from "./bridge";

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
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
  const message = error instanceof Error ? error.message : String(error);
  const stack = error instanceof Error ? textOf(error.stack) : "";
  const lines = [
    `--- ${now.toISOString()} ---`,
    `fallbackTitle: ${fallbackTitle}`,
    `message: ${message}`,
    "stack:",
    stack,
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
