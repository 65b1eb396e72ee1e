// What a failed action shows: the failure's own text where it has one.

/** The text of a failure, or the fallback when it has none. */
export function failureText(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? fallback : text;
}
