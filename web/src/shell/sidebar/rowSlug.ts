/** A row's test id suffix: the label in lower case, each run of whitespace as one "-". */
export function rowSlug(label: string): string {
  return label.toLowerCase().replace(/\s+/g, "-");
}

/** The avatar letter of a row. */
export function avatarLetter(label: string): string {
  return Array.from(label.trim())[0]?.toUpperCase() ?? "?";
}
