// The small write rules of the personal sections: mute lists, custom emoji and mock members.
import type { CommunityMemberRow, CustomEmoji } from "../../platform/settings";

/**
 * The list with the id muted or not: muting adds it once (a stored duplicate is folded), unmuting
 * removes every copy.
 */
export function withMuted(ids: readonly string[], id: string, muted: boolean): string[] {
  const others = ids.filter((other) => other !== id);
  return muted ? [...new Set([...others, id])] : [...new Set(others)];
}

export const NEW_EMOJI = "⭐";

/**
 * The shortcode for a new entry: "custom-<k>" for the first k from the entry count plus one up that
 * no entry uses yet (after a removal, count + 1 may already be taken).
 */
export function nextCustomEmojiShortcode(entries: readonly CustomEmoji[]): string {
  const taken = new Set(entries.map((entry) => entry.shortcode));
  let k = entries.length + 1;
  while (taken.has(`custom-${k}`)) k += 1;
  return `custom-${k}`;
}

export function withNewCustomEmoji(entries: readonly CustomEmoji[]): CustomEmoji[] {
  return [...entries, { shortcode: nextCustomEmojiShortcode(entries), emoji: NEW_EMOJI }];
}

/** Removes the entry at that position (shortcodes need not be unique in a stored list). */
export function withoutEntryAt<T>(entries: readonly T[], index: number): T[] {
  return entries.filter((_, i) => i !== index);
}

/** A mock member named by the trimmed text; null for a blank name. */
export function mockMember(name: string, now: number = Date.now()): CommunityMemberRow | null {
  const trimmed = name.trim();
  return trimmed === "" ? null : { id: `member-${now}`, name: trimmed, role: "Member" };
}
