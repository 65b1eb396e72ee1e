// What the pairing panel says about a failure. Native failures arrive as plain texts, the browser
// client's as Error objects; both are read the same way.

export const START_FAILED_TEXT = "We couldn't start pairing. Try again.";
export const TOOK_TOO_LONG_TEXT = "Pairing took too long. Try again.";

/** The message of an error object, a text as it is, anything else as empty. */
export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  return "";
}

/** The panel's text for a failed start or a failed session. */
export function pairingErrorMessage(failure: unknown): string {
  const message = failureMessage(failure);
  if (message.toLowerCase().includes("timeout waiting for eose")) return TOOK_TOO_LONG_TEXT;
  return message === "" ? START_FAILED_TEXT : message;
}

/** The session ran out of time (the panel shows "expired", not an error). */
export function isSessionTimeout(message: unknown): boolean {
  return String(message ?? "").toLowerCase().includes("session timed out");
}
