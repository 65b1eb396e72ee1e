// Merging incoming messages into the per-channel lists of the live chat model: each list stays
// ascending by creation time, ties by id in text order, and holds every id once.
import type { RelayMessage } from "./events";

/** The order of a channel's messages: `createdAt`, then `id` as text. */
export function compareMessages(a: RelayMessage, b: RelayMessage): number {
  if (a.createdAt !== b.createdAt) return a.createdAt - b.createdAt;
  if (a.id === b.id) return 0;
  return a.id < b.id ? -1 : 1;
}

/**
 * The list with the incoming messages whose ids it does not hold yet, in order; the list itself
 * when nothing is new. One merge pass over the list, however many messages come.
 */
export function mergeMessages(list: readonly RelayMessage[], incoming: readonly RelayMessage[]): readonly RelayMessage[] {
  if (incoming.length === 0) return list;
  const known = new Set<string>();
  for (const message of list) known.add(message.id);
  const fresh: RelayMessage[] = [];
  for (const message of incoming) {
    if (known.has(message.id)) continue;
    known.add(message.id);
    fresh.push(message);
  }
  if (fresh.length === 0) return list;
  fresh.sort(compareMessages);
  // New messages mostly come after all known ones: then the merge is an append.
  const last = list.length > 0 ? list[list.length - 1] : undefined;
  if (last === undefined || compareMessages(last, fresh[0]!) < 0) return list.concat(fresh);
  const merged: RelayMessage[] = new Array<RelayMessage>(list.length + fresh.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < list.length && j < fresh.length) {
    merged[k++] = compareMessages(list[i]!, fresh[j]!) <= 0 ? list[i++]! : fresh[j++]!;
  }
  while (i < list.length) merged[k++] = list[i++]!;
  while (j < fresh.length) merged[k++] = fresh[j++]!;
  return merged;
}

/** Incoming messages grouped by channel, in arrival order. */
export function groupByChannel(messages: readonly RelayMessage[]): Map<string, RelayMessage[]> {
  const groups = new Map<string, RelayMessage[]>();
  for (const message of messages) {
    let group = groups.get(message.channelId);
    if (!group) {
      group = [];
      groups.set(message.channelId, group);
    }
    group.push(message);
  }
  return groups;
}
