// Reading a brain answer: an optional access-denied first line, then customer files in one of the
// two forms the brain writes them (blocks separated by "---" lines, or a bulleted list), and the
// prose around them. Answers can be long (thousands of files) and may carry anything a member or
// a record put into them, so every step is a single pass: patterns are anchored to one line and
// never try more than one start.

export interface CustomerFileField {
  label: string;
  value: string;
}

export interface CustomerFile {
  displayName: string;
  contactId: string;
  source?: string;
  fields: CustomerFileField[];
  summary?: string;
}

export interface ParsedBrainReply {
  files: CustomerFile[];
  /** The prose shown as the answer's bubble. */
  leftover: string;
  /** The access-denied line the answer began with. */
  denied?: string;
}

/** The field labels kept from a customer-file block, in no particular order. */
export const CUSTOMER_FILE_FIELDS: readonly string[] = Object.freeze(["Company", "Email", "Phone", "Enrollment", "Last call"]);

const BLOCK_MARKER = "Customer file · ";
const LIST_MARKER = "Customer file:";
const BLOCK_SEPARATOR = "\n---\n";
const COUNT_LINE = /^\s*\d+ matching customer files\s*/i;
const FIELD_LINE = /^(\p{L}[\p{L} ]*):\s+(\S[\s\S]*)$/u;
// "- <name> (<id>, <source>)": the name runs to the first "(", so each group has one place to end.
const LIST_ENTRY = /^- ([^(]+?) \(([^,()]+), ([^()]+)\)/;
const DETAIL_SEPARATOR = " · ";

const isBlank = (line: string) => line.trim() === "";
const isWhiteSpace = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);

/** The value of a head line "<prefix>" followed by white space and a value, or null. */
function prefixedValue(line: string, prefix: string): string | null {
  if (!line.startsWith(prefix) || !isWhiteSpace(line[prefix.length])) return null;
  const value = line.slice(prefix.length).trim();
  return value === "" ? null : value;
}

/**
 * The access-denied first line and the rest: only when the text begins with a line starting
 * "Access denied" that one or more line breaks end.
 */
export function splitAccessDenied(text: string): { denied?: string; rest: string } {
  if (!text.startsWith("Access denied")) return { rest: text };
  const end = text.indexOf("\n");
  if (end < 0) return { rest: text };
  let next = end;
  while (text[next] === "\n") next++;
  return { denied: text.slice(0, end), rest: text.slice(next) };
}

/** One block "Customer file · <name>" with its head lines and summary; null without a name or an id. */
export function parseCustomerFile(piece: string): CustomerFile | null {
  const lines = piece.trim().split("\n");
  const first = lines[0] ?? "";
  if (!first.startsWith(BLOCK_MARKER)) return null;
  const displayName = first.slice(BLOCK_MARKER.length).trim();
  let contactId = "";
  let source: string | undefined;
  const fields: CustomerFileField[] = [];
  const summary: string[] = [];
  let inHead = true;
  for (let i = 1; i < lines.length; i++) {
    const line = lines[i] as string;
    if (!inHead) {
      summary.push(line);
      continue;
    }
    if (isBlank(line)) {
      inHead = false;
      continue;
    }
    const id = prefixedValue(line, "Id:");
    if (id !== null) {
      contactId = id;
      continue;
    }
    const from = prefixedValue(line, "Source:");
    if (from !== null) {
      source = from;
      continue;
    }
    const field = FIELD_LINE.exec(line);
    if (field && CUSTOMER_FILE_FIELDS.includes(field[1] as string)) {
      fields.push({ label: field[1] as string, value: (field[2] as string).trim() });
      continue;
    }
    summary.push(line);
  }
  if (displayName === "" || contactId === "") return null;
  const text = summary.join("\n").trim();
  return { displayName, contactId, ...(source !== undefined && { source }), fields, ...(text !== "" && { summary: text }) };
}

/** The block form: a count line, then blocks separated by "---" lines; null when no block is a file. */
export function parseCustomerFileBlocks(text: string): { files: CustomerFile[]; leftover: string } | null {
  const first = text.indexOf(BLOCK_MARKER);
  if (first < 0) return null;
  const leftover = text.slice(0, first).replace(COUNT_LINE, "").trim();
  const files: CustomerFile[] = [];
  for (const piece of text.slice(first).split(BLOCK_SEPARATOR)) {
    const file = parseCustomerFile(piece);
    if (file) files.push(file);
  }
  return files.length > 0 ? { files, leftover } : null;
}

function detailField(detail: string): CustomerFileField {
  if (detail.includes("@")) return { label: "Email", value: detail };
  if (/[\d+]/.test(detail)) return { label: "Phone", value: detail };
  return { label: "Detail", value: detail };
}

/** An entry line "- <name> (<id>, <source>)", optionally followed by " · " and details. */
function parseListEntry(line: string): CustomerFile | null {
  const match = LIST_ENTRY.exec(line);
  if (!match) return null;
  const after = line.slice(match[0].length);
  if (after !== "" && !after.startsWith(DETAIL_SEPARATOR)) return null;
  // One pass over the details, without the intermediate lists a split would make for a line of
  // thousands of them.
  const fields: CustomerFileField[] = [];
  for (let from = DETAIL_SEPARATOR.length; from <= after.length; ) {
    const at = after.indexOf(DETAIL_SEPARATOR, from);
    const end = at < 0 ? after.length : at;
    const detail = after.slice(from, end).trim();
    if (detail !== "") fields.push(detailField(detail));
    from = end + DETAIL_SEPARATOR.length;
  }
  const source = (match[3] as string).trim();
  return {
    displayName: (match[1] as string).trim(),
    contactId: (match[2] as string).trim(),
    ...(source !== "" && { source }),
    fields,
  };
}

/** The list form "Customer file:" followed by entry lines; null when it holds no file or a file lacks a name or an id. */
export function parseCustomerFileList(text: string): { files: CustomerFile[]; leftover: string } | null {
  const start = text.trimStart();
  if (!start.startsWith(LIST_MARKER)) return null;
  const lines = start.slice(LIST_MARKER.length).trimStart().split("\n");
  const files: CustomerFile[] = [];
  let leftoverFrom = lines.length;
  let next = lines.length > 0 ? parseListEntry(lines[0] as string) : null;
  let i = 0;
  while (i < lines.length) {
    const file = next;
    if (!file) {
      leftoverFrom = i;
      break;
    }
    i++;
    next = i < lines.length ? parseListEntry(lines[i] as string) : null;
    const line = lines[i];
    if (line !== undefined && next === null && line.startsWith("- ")) {
      const summary = line.slice(2).trim();
      if (summary !== "") file.summary = summary;
      i++;
      next = i < lines.length ? parseListEntry(lines[i] as string) : null;
    }
    files.push(file);
    if (i < lines.length && isBlank(lines[i] as string)) {
      leftoverFrom = i + 1;
      break;
    }
  }
  if (files.length === 0 || files.some((file) => file.displayName === "" || file.contactId === "")) return null;
  return { files, leftover: lines.slice(leftoverFrom).join("\n").trim() };
}

/** The files and prose of a brain answer. */
export function parseBrainReply(text: string): ParsedBrainReply {
  const { denied, rest } = splitAccessDenied(text.replace(/\r\n/g, "\n"));
  const found = parseCustomerFileBlocks(rest) ?? parseCustomerFileList(rest);
  const reply = found ?? { files: [], leftover: rest };
  return denied === undefined ? reply : { ...reply, denied };
}
