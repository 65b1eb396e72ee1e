// Reading a server-sent event stream chunk by chunk: events end at a blank line ("\n\n"), and an
// event's value is the JSON of its first "data:" line. Each chunk is looked at once, so reading
// stays linear in the stream's length however the events are cut, and an unfinished event is
// bounded: past the limit it is dropped (and reported once) and reading goes on after the next
// blank line, so a stream that never ends an event keeps only the limit's worth in memory.
import { reportDroppedRecord } from "../platform/records";

/** The longest event kept, in characters of the stream's text. */
export const EVENT_LIMIT_CHARS = 1 << 20;

/** The rest of the event's first line that begins with "data:", without those five characters; undefined without one. */
export function eventDataLine(event: string): string | undefined {
  const start = event.startsWith("data:") ? 0 : event.indexOf("\ndata:") + 1;
  if (start === 0 && !event.startsWith("data:")) return undefined;
  const end = event.indexOf("\n", start);
  return event.slice(start + 5, end < 0 ? event.length : end);
}

export class EventStreamReader {
  readonly #source: string;
  readonly #limit: number;
  // The unfinished event's text, in the pieces it came in.
  #pending: string[] = [];
  #pendingChars = 0;
  // The text so far ends with a line feed (half of a blank line that the next chunk may finish).
  #endsWithLineFeed = false;
  // An event past the limit is being skipped up to its blank line.
  #skipping = false;

  constructor(source: string, limit = EVENT_LIMIT_CHARS) {
    this.#source = source;
    this.#limit = limit;
  }

  /** Characters of the unfinished event kept for the next chunk. */
  get heldChars(): number {
    return this.#pendingChars;
  }

  /** The values of the events this chunk finishes, in order. */
  push(chunk: string): unknown[] {
    const values: unknown[] = [];
    let from = 0;
    if (this.#endsWithLineFeed && chunk.startsWith("\n")) {
      // The blank line straddles the chunks: the event is the text before the held line feed.
      this.#finish("", true, values);
      from = 1;
    }
    for (;;) {
      const end = chunk.indexOf("\n\n", from);
      if (end < 0) break;
      this.#finish(chunk.slice(from, end), false, values);
      from = end + 2;
    }
    if (from < chunk.length) {
      this.#hold(from === 0 ? chunk : chunk.slice(from));
      this.#endsWithLineFeed = chunk.endsWith("\n");
    } else if (from > 0) {
      this.#endsWithLineFeed = false;
    }
    return values;
  }

  #hold(piece: string): void {
    if (this.#skipping) return;
    this.#pendingChars += piece.length;
    if (this.#pendingChars > this.#limit) {
      this.#drop();
      return;
    }
    this.#pending.push(piece);
  }

  #drop(): void {
    this.#pending = [];
    this.#pendingChars = 0;
    this.#skipping = true;
    reportDroppedRecord(this.#source, `an event longer than ${this.#limit} characters`);
  }

  #finish(last: string, dropHeldLineFeed: boolean, values: unknown[]): void {
    const skipped = this.#skipping || this.#pendingChars + last.length > this.#limit;
    if (skipped && !this.#skipping) this.#drop();
    let text = "";
    if (!skipped) {
      text = this.#pending.length === 0 ? last : this.#pending.join("") + last;
      if (dropHeldLineFeed) text = text.slice(0, -1);
    }
    this.#pending = [];
    this.#pendingChars = 0;
    this.#skipping = false;
    this.#endsWithLineFeed = false;
    if (skipped || text === "") return;
    const line = eventDataLine(text);
    // A comment or keep-alive carries no data.
    if (line === undefined) return;
    try {
      values.push(JSON.parse(line.trim()) as unknown);
    } catch {
      reportDroppedRecord(this.#source, "an event whose data is not JSON");
    }
  }
}
