// Reading what a community service answers into the page's typed records, the same way in every
// client: each client declares its records as valibot schemas and reads an answer with readRecord
// or readList. A record whose identifying fields are missing or of the wrong type is dropped (a
// list keeps its good entries), an optional field of the wrong type takes its default, and each
// drop is written once to the console and the shell error log. Screens only ever see well-typed
// records. A reader bound by a contract's failure texts reads with readContract instead, which
// throws the first failure's text.
import * as v from "valibot";
import { isRecord } from "./jsonValue";
import { writeShellErrorLog } from "./shellErrorReport";

/** Any valibot schema without async parts. */
export type RecordSchema = v.GenericSchema;

// ---- field kinds --------------------------------------------------------------------------------
// A default that is a list or an object is made afresh for each record (a function), so that no
// record shares one that a screen might change.

/** A text that is not blank (kept as sent). */
export const idText = v.pipe(
  v.string(),
  v.check((text) => text.trim() !== "", "is blank"),
);

/** A text, "" when missing or of another type. */
export const textOr = (fallback = "") => v.fallback(v.string(), fallback);

/** A flag, `fallback` when missing or of another type. */
export const flagOr = (fallback: boolean) => v.fallback(v.boolean(), fallback);

/** A finite number, `fallback` when missing or of another kind. */
export const numberOr = (fallback: number) => v.fallback(v.pipe(v.number(), v.finite()), fallback);

/** A finite number that may be absent: missing or of another kind reads as absent. */
export const maybeNumber = v.fallback(v.optional(v.pipe(v.number(), v.finite())), undefined);

/** True only for `true` itself; anything else, or nothing, is false. */
export const trueOnly = v.pipe(
  v.optional(v.unknown(), false),
  v.transform((value) => value === true),
);

/** A text that may be absent: missing, null or of another type reads as absent. */
export const maybeText = v.fallback(v.optional(v.string()), undefined);

/** A text or null (absent stays absent); another type reads as absent. */
export const maybeNullableText = v.fallback(v.optional(v.nullable(v.string())), undefined);

/** The texts of a list (entries of another type left out); [] when it is no list. */
export const textList = v.fallback(
  v.pipe(
    v.array(v.unknown()),
    v.transform((items) => items.filter((item): item is string => typeof item === "string")),
  ),
  () => [],
);

/** A JSON object (any keys), {} when it is none. */
export const objectOr = v.fallback(v.record(v.string(), v.unknown()), () => ({}));

/** A JSON object (not a list, not null) with the fields of `entries`. */
export const jsonObject = <E extends v.ObjectEntries>(entries: E) =>
  v.pipe(
    v.custom<Record<string, unknown>>(isRecord, "is not an object"),
    v.object(entries),
  );

/**
 * The fields of `entries` of an answer that should be a JSON object: anything else (a list, null,
 * a text) reads as an object without fields, so each field takes its default or fails as missing.
 */
export const answerFields = <E extends v.ObjectEntries>(entries: E) =>
  v.pipe(
    v.unknown(),
    v.transform((value): Record<string, unknown> => (isRecord(value) ? value : {})),
    v.object(entries),
  );

// ---- reporting drops ----------------------------------------------------------------------------

const REPORTED_LIMIT = 256;
// What has been written already, oldest first; the oldest is forgotten past the limit, so a
// service that keeps sending new garbage cannot grow it.
const reported = new Set<string>();

const kindOf = (value: unknown): string => (value === null ? "null" : Array.isArray(value) ? "list" : typeof value);

/**
 * The first issue as "path: what was wrong" ("(answer)" when it concerns the whole value): the
 * expected type and the kind of value that came, never the value itself.
 */
export function describeIssue(issues: readonly v.BaseIssue<unknown>[]): string {
  const issue = issues[0];
  if (!issue) return "unreadable";
  const path = (issue.path ?? []).map((item) => String(item.key)).join(".");
  let what = issue.message;
  if (issue.kind === "schema") what = issue.input === undefined ? "missing" : `expected ${issue.expected ?? issue.type}, got ${kindOf(issue.input)}`;
  return `${path || "(answer)"}: ${what}`;
}

/**
 * Writes, once per source and reason, that a record of `source` was dropped: to the console as a
 * warning and to the shell error log. The text names the fields, never the values' contents.
 */
export function reportDroppedRecord(source: string, reason: string, now: Date = new Date()): void {
  const key = `${source}\n${reason}`;
  if (reported.has(key)) return;
  reported.add(key);
  if (reported.size > REPORTED_LIMIT) reported.delete(reported.values().next().value as string);
  try {
    console.warn(`Dropped a malformed record from ${source}: ${reason}`);
  } catch {
    // the log below still gets it
  }
  writeShellErrorLog(`--- ${now.toISOString()} ---\ndropped: ${source}\nreason: ${reason}\n`);
}

/** Forgets what has been reported (for tests). */
export function resetDroppedRecordReports(): void {
  reported.clear();
}

// ---- reading ------------------------------------------------------------------------------------

/** The record, or null (reported) when the value does not pass the schema. */
export function readRecord<S extends RecordSchema>(schema: S, value: unknown, source: string): v.InferOutput<S> | null {
  const result = v.safeParse(schema, value);
  if (result.success) return result.output;
  reportDroppedRecord(source, describeIssue(result.issues));
  return null;
}

/**
 * The entries of a list that pass the schema; the others are dropped and reported. A value that
 * is no list reads as an empty list (reported unless it is missing).
 */
export function readList<S extends RecordSchema>(schema: S, value: unknown, source: string): v.InferOutput<S>[] {
  if (!Array.isArray(value)) {
    if (value !== undefined) reportDroppedRecord(source, "(answer): the list is not a list");
    return [];
  }
  const out: v.InferOutput<S>[] = [];
  for (const item of value) {
    const result = v.safeParse(schema, item);
    if (result.success) out.push(result.output);
    else reportDroppedRecord(source, `entry ${describeIssue(result.issues)}`);
  }
  return out;
}

/** Reads `value` by `schema` for a contract with its own failure texts: the first failure is thrown with its text. */
export function readContract<S extends RecordSchema>(schema: S, value: unknown): v.InferOutput<S> {
  const result = v.safeParse(schema, value, { abortEarly: true });
  if (!result.success) throw new Error(result.issues[0]?.message ?? "unreadable");
  return result.output;
}

/** The record with its absent (undefined) fields left out, for laying it over another. */
export function definedFields<T extends object>(record: T): Partial<T> {
  const out: Partial<T> = {};
  for (const [key, value] of Object.entries(record)) if (value !== undefined) (out as Record<string, unknown>)[key] = value;
  return out;
}
