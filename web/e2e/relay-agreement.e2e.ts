// The page's reading of relay events against what the test tenant holds: the relay-signed group
// metadata and member lists of seeded groups and of a direct group opened with 41010, and the
// membership notices, fetched with nostr-tools and mapped by the page's own functions.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import WebSocket from "ws";
import { Relay, useWebSocketImplementation } from "nostr-tools/relay";
import { finalizeEvent, verifyEvent, type Event as NostrEvent } from "nostr-tools/pure";
import type { Filter } from "nostr-tools/filter";
import { hexToBytes } from "@noble/hashes/utils.js";
import { fixtures, type GroupInfo } from "../../test/tenant/index.mjs";
import { createTenant, type Tenant } from "./support/tenant";
import {
  KIND_GROUP_MEMBERS,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_OPEN_DM_REQUEST,
  channelFromMetadataEvent,
  memberKeysFromTags,
  tagValue,
  validateRelayEvent,
  type RelayEvent,
} from "../src/chat/events";

useWebSocketImplementation(WebSocket);

type Member = "alice" | "bob" | "carol";

const sorted = (keys: Iterable<string>) => [...keys].sort();

describe("relay events of the test tenant", () => {
  let tenant: Tenant;
  const relays: Relay[] = [];

  beforeAll(async () => {
    tenant = await createTenant();
    await tenant.makeGroup({ id: "general", name: "general", about: "Everyone", owner: "alice", members: ["bob"] });
    await tenant.makeGroup({ id: "ops", name: "Ops", visibility: "private", owner: "alice", members: { carol: "admin" } });
  });
  afterAll(async () => {
    for (const relay of relays) relay.close();
    await tenant?.close();
  });

  const sessions = new Map<Member, Promise<Relay>>();

  /** One logged-in connection per member, made on first use. */
  function login(member: Member): Promise<Relay> {
    let session = sessions.get(member);
    if (!session) {
      session = (async () => {
        const relay = new Relay(tenant.url);
        relays.push(relay);
        relay.onauth = async (template) => finalizeEvent(template, hexToBytes(fixtures[member].secretKey));
        await relay.connect();
        await tenant.connections({ pubkey: fixtures[member].publicKey, count: 1, timeoutMs: 5_000 });
        return relay;
      })();
      sessions.set(member, session);
    }
    return session;
  }

  /** The stored events of a filter as the page would accept them: shape check, then id and signature. */
  function fetchEvents(relay: Relay, filter: Filter): Promise<RelayEvent[]> {
    return new Promise((resolve) => {
      const events: RelayEvent[] = [];
      const sub = relay.subscribe([filter], {
        onevent: (event) => events.push(accepted(event)),
        oneose: () => {
          sub.close();
          resolve(events);
        },
      });
    });
  }

  function accepted(event: NostrEvent): RelayEvent {
    const check = validateRelayEvent(JSON.parse(JSON.stringify(event)));
    if (!check.accepted) throw new Error(`refused: ${JSON.stringify(event)}`);
    expect(verifyEvent({ ...check.event })).toBe(true);
    return check.event;
  }

  async function groupHeld(id: string): Promise<GroupInfo> {
    const group = (await tenant.groups()).find((g) => g.id === id);
    if (!group) throw new Error(`no group ${id}`);
    return group;
  }

  /** The relay's 39000 and 39002 of the group map to the channel and members the tenant holds. */
  async function expectGroupAgrees(relay: Relay, id: string): Promise<void> {
    const group = await groupHeld(id);
    const events = await fetchEvents(relay, { kinds: [KIND_GROUP_METADATA, KIND_GROUP_MEMBERS], "#d": [id] });
    const metadata = events.find((e) => e.kind === KIND_GROUP_METADATA);
    const members = events.find((e) => e.kind === KIND_GROUP_MEMBERS);
    if (!metadata || !members) throw new Error(`missing group events of ${id}: ${JSON.stringify(events)}`);
    expect([metadata.pubkey, members.pubkey]).toEqual([tenant.relayPubkey, tenant.relayPubkey]);
    expect(channelFromMetadataEvent(metadata)).toEqual({
      id: group.id,
      name: group.name,
      ...(group.about ? { about: group.about } : {}),
      visibility: group.visibility,
      channelType: group.channelType,
    });
    expect(sorted(memberKeysFromTags(metadata))).toEqual(sorted(Object.keys(group.members)));
    expect(sorted(memberKeysFromTags(members))).toEqual(sorted(Object.keys(group.members)));
  }

  test("seeded open and private groups", async () => {
    const alice = await login("alice");
    await expectGroupAgrees(alice, "general");
    await expectGroupAgrees(alice, "ops");
  });

  test("a direct group opened with 41010, and the notice its peer gets", async () => {
    const alice = await login("alice");
    const bob = await login("bob");
    const request = finalizeEvent(
      { kind: KIND_OPEN_DM_REQUEST, content: "", tags: [["p", fixtures.bob.publicKey]], created_at: Math.floor(Date.now() / 1000) },
      hexToBytes(fixtures.alice.secretKey),
    );
    const reply = await alice.publish(request);
    const channelId = (JSON.parse(reply.replace(/^response:/, "")) as { channel_id: string }).channel_id;
    const group = await groupHeld(channelId);
    expect(group.channelType).toBe("dm");
    await expectGroupAgrees(alice, channelId);
    await expectGroupAgrees(bob, channelId);

    const notices = await fetchEvents(bob, { kinds: [KIND_MEMBERSHIP_NOTICE], "#p": [fixtures.bob.publicKey] });
    expect(notices.map((n) => [tagValue(n.tags, "h") ?? tagValue(n.tags, "d"), memberKeysFromTags(n)])).toEqual([
      [channelId, [fixtures.bob.publicKey]],
    ]);
  });

  test("a membership notice names the channel and the member added", async () => {
    const carol = await login("carol");
    const notice = new Promise<RelayEvent>((resolve) => {
      carol.subscribe([{ kinds: [9000, KIND_MEMBERSHIP_NOTICE], "#p": [fixtures.carol.publicKey] }], {
        onevent: (event) => {
          if (event.kind === KIND_MEMBERSHIP_NOTICE) resolve(accepted(event));
        },
      });
    });
    await tenant.setMember({ group: "general", key: "carol", notice: true });
    const event = await notice;
    expect(event.pubkey).toBe(tenant.relayPubkey);
    expect([tagValue(event.tags, "h") ?? tagValue(event.tags, "d"), memberKeysFromTags(event)]).toEqual(["general", [fixtures.carol.publicKey]]);
    await expectGroupAgrees(carol, "general");
  });
});
