// Whether two rows draw the same. Rows are rebuilt from the messages on every change, so the
// memoised row compares what it shows rather than object identity: a new message at the tail then
// draws only its own row.
import type { ChatRow } from "../../chat/chatRows";

function sameList<T>(a: readonly T[] | undefined, b: readonly T[] | undefined, same: (x: T, y: T) => boolean): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!same(a[i] as T, b[i] as T)) return false;
  return true;
}

function sameFields<T extends object>(a: T | undefined, b: T | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const keys = Object.keys(a) as Array<keyof T>;
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => a[key] === b[key]);
}

export function sameRow(a: ChatRow, b: ChatRow): boolean {
  if (a === b) return true;
  return (
    a.id === b.id &&
    a.text === b.text &&
    a.align === b.align &&
    a.authorId === b.authorId &&
    a.authorLabel === b.authorLabel &&
    a.avatarInitials === b.avatarInitials &&
    a.createdAt === b.createdAt &&
    a.rootId === b.rootId &&
    a.unreadable === b.unreadable &&
    sameFields(a.replyTo, b.replyTo) &&
    sameFields(a.embed, b.embed) &&
    sameList(a.reactions, b.reactions, sameFields) &&
    sameList(a.attachments, b.attachments, sameFields) &&
    sameList(a.steps, b.steps, sameFields)
  );
}
