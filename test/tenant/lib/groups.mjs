// The platform's group kinds: channels are relay groups addressed by an "h" tag, direct messages
// private two-member groups. The rules (each a field of `rules`, see DEFAULT_RULES in tenant.mjs):
//
//   9007  makes a group; a taken id is refused; its author becomes the owner. The owner's own
//         9000 "owner" right after is accepted once (it confirms what 9007 did).
//   9000  adds a member (tag "role", default "member"): anyone may join an open group as a plain
//         member (`selfJoinOpen`); everything else needs an admin role (`adminRoles`); a member
//         added again with the role they have is "duplicate: already a member".
//   9001  removes a member: oneself, or anyone by an admin.
//   41010 opens the direct channel of the author and the "p" key: the private "dm" group of both
//         keys, made when missing; the OK says response:{"channel_id":"<uuid>"}; the same request
//         sent again is "duplicate: already processed". The request itself is not stored.
//   9, 7, 5, 40003, 20009 with "h": the group must exist; a private group takes them from members
//         only; an edit (40003) only from the author of the message it names ("e").
//   After every change the relay signs the group's 39000 (metadata, one "p" per member) and
//   39002 (members with roles), and a 44100 for a member added by someone else.
import { randomUUID } from 'node:crypto';
import { tagValue } from './filters.mjs';

const HEX64 = /^[0-9a-f]{64}$/;
const GROUP_CHAT_KINDS = new Set([9, 7, 5, 40003, 20009]);

/** The group an event belongs to: "d" for the relay's group kinds 39000-39009, else "h". */
export function groupIdOf(event) {
  if (event.kind >= 39000 && event.kind <= 39009) return tagValue(event, 'd');
  return tagValue(event, 'h');
}

const isPrivate = (group) => group.visibility === 'private' || group.channelType === 'dm';

export class Groups {
  #groups = new Map();
  #processedOpenDm = new Set();

  constructor(tenant) {
    this.tenant = tenant;
  }

  get rules() {
    return this.tenant.rules;
  }

  get(id) {
    return this.#groups.get(id);
  }

  list() {
    return [...this.#groups.values()].map((g) => ({
      id: g.id,
      name: g.name,
      about: g.about,
      visibility: g.visibility,
      channelType: g.channelType,
      owner: g.owner,
      members: Object.fromEntries(g.members),
    }));
  }

  clear() {
    this.#groups.clear();
    this.#processedOpenDm.clear();
  }

  /** Whether one of `readers` (logged-in keys) may read `event`. */
  visible(event, readers) {
    const id = groupIdOf(event);
    if (!id) return true;
    const group = this.#groups.get(id);
    if (!group || !isPrivate(group)) return true;
    for (const key of readers) if (group.members.has(key)) return true;
    return false;
  }

  /** Makes or replaces a group directly (control API); returns the relay's events for it. */
  define({ id = randomUUID(), name, about = '', visibility = 'open', channelType = 'group', owner, members = {} }) {
    const group = {
      id,
      name: name ?? id,
      about,
      visibility,
      channelType,
      owner: owner ?? null,
      members: new Map(),
      ownerConfirmed: true,
    };
    if (owner) group.members.set(owner, 'owner');
    const entries = Array.isArray(members) ? members.map((k) => [k, 'member']) : Object.entries(members);
    for (const [key, role] of entries) {
      if (!HEX64.test(key)) throw new Error(`member ${JSON.stringify(key)} is not a 64-hex public key`);
      group.members.set(key, role);
    }
    this.#groups.set(id, group);
    return group;
  }

  setMember(id, key, role = 'member') {
    const group = this.#need(id);
    if (!HEX64.test(key)) throw new Error(`member ${JSON.stringify(key)} is not a 64-hex public key`);
    group.members.set(key, role);
    return group;
  }

  removeMember(id, key) {
    const group = this.#need(id);
    group.members.delete(key);
    return group;
  }

  #need(id) {
    const group = this.#groups.get(id);
    if (!group) throw new Error(`unknown group ${JSON.stringify(id)}`);
    return group;
  }

  /**
   * Decides an event of the platform's kinds. Returns null for events these rules do not cover,
   * else { ok, message, store, changed: [groups], added: [[group, key]] }.
   */
  decide(event) {
    switch (event.kind) {
      case 9007:
        return this.#create(event);
      case 9000:
        return this.#add(event);
      case 9001:
        return this.#remove(event);
      case 41010:
        return this.#openDm(event);
      default:
        if (GROUP_CHAT_KINDS.has(event.kind)) return this.#chat(event);
        return null;
    }
  }

  #isAdmin(group, key) {
    return this.rules.adminRoles.includes(group.members.get(key));
  }

  #create(event) {
    const id = tagValue(event, 'h');
    if (!id) return refuse('invalid: a group needs an "h" tag');
    if (this.#groups.has(id)) return refuse(`invalid: group id ${id} is already taken`);
    const flag = (name) => event.tags.some((t) => t[0] === name);
    const visibility = tagValue(event, 'visibility') === 'private' || flag('private') ? 'private' : 'open';
    const channelType = tagValue(event, 'channel_type') === 'dm' ? 'dm' : 'group';
    const group = {
      id,
      name: tagValue(event, 'name') ?? id,
      about: tagValue(event, 'about') ?? '',
      visibility,
      channelType,
      owner: event.pubkey,
      members: new Map([[event.pubkey, 'owner']]),
      ownerConfirmed: false,
    };
    this.#groups.set(id, group);
    return accept({ changed: [group] });
  }

  #add(event) {
    const group = this.#groups.get(tagValue(event, 'h') ?? '');
    if (!group) return refuse(unknownGroup(event));
    const key = tagValue(event, 'p');
    if (!key || !HEX64.test(key)) return refuse('invalid: "p" must be a 64-hex lower-case public key');
    const role = tagValue(event, 'role') ?? 'member';
    const current = group.members.get(key);
    const self = key === event.pubkey;
    if (current === role) {
      if (self && role === 'owner' && group.owner === key && !group.ownerConfirmed) {
        group.ownerConfirmed = true;
        return accept({});
      }
      return refuse('duplicate: already a member');
    }
    const selfJoin = self && !current && role === 'member' && !isPrivate(group) && this.rules.selfJoinOpen;
    if (!selfJoin && !this.#isAdmin(group, event.pubkey)) {
      return refuse(
        self && !current && isPrivate(group)
          ? 'restricted: this group is private; only a group admin can add members'
          : 'restricted: only a group admin can add other members or change roles',
      );
    }
    group.members.set(key, role);
    return accept({ changed: [group], added: !self && !current ? [[group, key]] : [] });
  }

  #remove(event) {
    const group = this.#groups.get(tagValue(event, 'h') ?? '');
    if (!group) return refuse(unknownGroup(event));
    const key = tagValue(event, 'p');
    if (!key || !HEX64.test(key)) return refuse('invalid: "p" must be a 64-hex lower-case public key');
    if (!group.members.has(key)) return refuse('invalid: not a member of this group');
    if (key !== event.pubkey && !this.#isAdmin(group, event.pubkey)) {
      return refuse('restricted: only a group admin can remove other members');
    }
    group.members.delete(key);
    return accept({ changed: [group] });
  }

  #openDm(event) {
    if (this.#processedOpenDm.has(event.id)) return refuse('duplicate: already processed');
    const peer = tagValue(event, 'p');
    if (!peer || !HEX64.test(peer)) return refuse('invalid: "p" must be a 64-hex lower-case public key');
    this.#processedOpenDm.add(event.id);
    const pair = new Set([event.pubkey, peer]);
    let group = [...this.#groups.values()].find(
      (g) => g.channelType === 'dm' && g.members.size === pair.size && [...pair].every((k) => g.members.has(k)),
    );
    const made = !group;
    if (!group) {
      group = {
        id: randomUUID(),
        name: 'dm',
        about: '',
        visibility: 'private',
        channelType: 'dm',
        owner: null,
        members: new Map([...pair].map((k) => [k, 'member'])),
        ownerConfirmed: true,
      };
      this.#groups.set(group.id, group);
    }
    return {
      ok: true,
      message: `response:${JSON.stringify({ channel_id: group.id })}`,
      store: false,
      changed: made ? [group] : [],
      added: made && peer !== event.pubkey ? [[group, peer]] : [],
    };
  }

  #chat(event) {
    const id = tagValue(event, 'h');
    if (!id) {
      if (event.kind === 9 || event.kind === 40003) return refuse('invalid: a chat message needs an "h" tag');
      return null; // a reaction, deletion or agent token outside the groups
    }
    const group = this.#groups.get(id);
    if (!group) return refuse(unknownGroup(event));
    if (isPrivate(group) && !group.members.has(event.pubkey)) return refuse('restricted: not a member of this group');
    if (event.kind === 40003) {
      const target = this.tenant.store.get(tagValue(event, 'e') ?? '');
      if (!target || target.kind !== 9) return refuse('invalid: the edited message is not known');
      if (target.pubkey !== event.pubkey) return refuse('restricted: only its author can edit a message');
    }
    return accept({});
  }

  /** The relay's own events describing `group` now: 39000 and 39002, unsigned. */
  metadataTemplates(group) {
    const priv = isPrivate(group);
    const meta = [['d', group.id], ['name', group.name]];
    if (group.about) meta.push(['about', group.about]);
    meta.push(['visibility', priv ? 'private' : 'open']);
    meta.push(priv ? ['private'] : ['public'], priv ? ['closed'] : ['open']);
    if (group.channelType === 'dm') meta.push(['hidden']);
    meta.push(['channel_type', group.channelType]);
    for (const key of group.members.keys()) meta.push(['p', key]);
    const members = [['d', group.id], ...[...group.members].map(([key, role]) => ['p', key, role])];
    return [
      { kind: 39000, content: '', tags: meta },
      { kind: 39002, content: '', tags: members },
    ];
  }
}

const refuse = (message) => ({ ok: false, message, store: false, changed: [], added: [] });
const accept = ({ changed = [], added = [] }) => ({ ok: true, message: '', store: true, changed, added });
const unknownGroup = (event) => `invalid: unknown group ${JSON.stringify(tagValue(event, 'h') ?? '')}`;
