// The store the view reads: the model's data, published as a fresh value when something changed
// and heard by the listeners once per display frame. Its collections are copied on write: one a
// reader holds is copied once before it changes, one made since the last read is changed in place,
// so thousands of listing records copy a map a few times, not once each.

import type { RelayChannel } from "./events";
import type { CommunityRelay, CommunityRelayActions, Data, RelayModelDeps } from "./relayModelTypes";

type MapKey = "channelMembers" | "messagesByChannel" | "reactionsByChannel" | "userProfiles" | "presenceByPubkey";
type MapValue<K extends MapKey> = Data[K] extends ReadonlyMap<string, infer V> ? V : never;

export class ModelStore {
  /** What the next publication shows; written through `set` and the writable copies. */
  data: Data;
  private published!: CommunityRelay;
  private actions!: CommunityRelayActions;
  /** Changes were committed since `published` was made. */
  private stale = false;
  private readonly listeners = new Set<() => void>();
  private depth = 0;
  private changed = false;
  private publications = 0;
  private cancelNotify: (() => void) | null = null;
  /** Listeners are about to hear: a change now needs no frame of its own. */
  private notifying = false;
  // Collections of `data` made since the last publication: those may be changed in place.
  private fresh = new Set<unknown>();

  /** `beforeNotify` runs at the frame, just before the listeners hear. */
  constructor(
    data: Data,
    private readonly deps: Pick<RelayModelDeps, "nextFrame">,
    private readonly beforeNotify: () => void,
  ) {
    this.data = data;
  }

  /** The first publication: the data so far, with the actions; nothing counts as changed yet. */
  open(actions: CommunityRelayActions): void {
    this.actions = actions;
    this.changed = false;
    this.published = { ...this.data, ...actions };
  }

  readonly getState = (): CommunityRelay => {
    if (this.stale) {
      // From here on its collections are someone's: a change copies them first.
      this.stale = false;
      this.fresh = new Set();
      this.published = { ...this.data, ...this.actions };
    }
    return this.published;
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Runs the change as one publication (a fresh state, if anything changed); listeners hear at the next frame. */
  transact(change: () => void): void {
    this.depth += 1;
    try {
      change();
    } finally {
      this.depth -= 1;
      if (this.depth === 0 && this.changed) this.commit();
    }
  }

  private commit(): void {
    this.changed = false;
    // The fresh state is made when it is read: until then the collections written since the last
    // read are changed in place, so thousands of listing records copy a map a few times, not once each.
    this.stale = true;
    this.publications += 1;
    // Listeners hear of it at the next frame, once however many changes came in between: a
    // community's listing of thousands of records renders a few times, not once per record.
    if (this.notifying) return;
    this.cancelNotify ??= this.deps.nextFrame(() => {
      this.cancelNotify = null;
      // What the client queued for this frame goes in first: they hear it in the same frame.
      this.notifying = true;
      try {
        this.beforeNotify();
      } finally {
        this.notifying = false;
      }
      for (const listener of [...this.listeners]) listener();
    });
  }

  /** How many fresh states were published (each one a changed value). */
  version(): number {
    return this.publications;
  }

  set<K extends keyof Data>(key: K, value: Data[K]): void {
    if (Object.is(this.data[key], value)) return;
    this.data[key] = value;
    this.changed = true;
  }

  /** The data was replaced as a whole (`data` written directly): it is published as changed. */
  markChanged(): void {
    this.changed = true;
  }

  /** The collection is kept by a reader: the next change copies it first. */
  seal<T extends object>(value: T): T {
    this.fresh.delete(value);
    return value;
  }

  // Writable copies of the collections: one that was read is copied once before it changes.
  private own<T extends object>(value: T, copy: (v: T) => T): T {
    if (this.fresh.has(value)) return value;
    const next = copy(value);
    this.fresh.add(next);
    this.changed = true;
    return next;
  }

  channelsW(): RelayChannel[] {
    const next = this.own(this.data.channels as RelayChannel[], (v) => [...v]);
    this.data.channels = next;
    return next;
  }

  mapW<K extends MapKey>(key: K): Map<string, MapValue<K>> {
    const next = this.own(this.data[key] as unknown as Map<string, MapValue<K>>, (v) => new Map(v));
    (this.data as Record<K, unknown>)[key] = next;
    return next;
  }

  setW<K extends "communityMembers" | "transcriptReadyChannelIds">(key: K): Set<string> {
    const next = this.own(this.data[key] as Set<string>, (v) => new Set(v));
    this.data[key] = next;
    return next;
  }

  memberSetW(channelId: string): Set<string> {
    const members = this.mapW("channelMembers");
    const known = members.get(channelId) as Set<string> | undefined;
    const next = known ? this.own(known, (v) => new Set(v)) : this.own(new Set<string>(), (v) => v);
    members.set(channelId, next);
    return next;
  }
}
