import { describe, expect, it } from "vitest";
import type { ConversationEntry } from "./conversationEntry";
import type { PresenceStatus, RelayChannel } from "./events";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "./agentIdentity";
import type { MemberProfile, RosterMember } from "./memberLabels";
import {
  buildSidebarEntries,
  isInternalChannelName,
  memberRoleLabel,
  mergePeopleEntries,
  tenantMemberPubkeyFromEntryId,
  type SidebarEntriesOptions,
} from "./sidebarEntries";

const key = (fill: string, end = "") => (fill.repeat(64) + end).slice(end.length);
const OWN = key("0", "1");
const ALICE = key("a", "1");
const BOB = key("b", "2");
const CAROL = key("c", "3");
const DAVE = key("d", "4");
// Two different people whose keys share the first 8 and the last 4 digits.
const EVE_ONE = `abcdef01${"1".repeat(52)}beef`;
const EVE_TWO = `abcdef01${"2".repeat(52)}beef`;

const open = (id: string, name: string): RelayChannel => ({ id, name, visibility: "open", channelType: "group" });
const dm = (id: string, name = "dm"): RelayChannel => ({ id, name, visibility: "private", channelType: "dm" });
const privateChannel = (id: string, name: string): RelayChannel => ({ id, name, visibility: "private" });

const channels: RelayChannel[] = [
  open("general-5", "General"),
  open("general-3", "general"),
  open("huddle", "Huddle-7"),
  open("verify", "#relay-verify-2"),
  open("release", "release-proof"),
  open("proofing", "proofing"),
  open("bot-stream", "Platform-Bot"),
  { id: "group-private", name: "leads", visibility: "private", channelType: "group" },
  dm("dm-agent"),
  dm("dm-alice"),
  dm("dm-alice-again"),
  privateChannel("private-bob", "bob-chat"),
  privateChannel("private-carol", "carol-chat"),
  dm("dm-dave", DAVE.toUpperCase()),
  dm("dm-eve-1"),
  dm("dm-eve-2"),
];

const members = (...keys: string[]) => new Set(keys);
const channelMembers = new Map<string, ReadonlySet<string>>([
  ["general-5", members(OWN, ALICE, BOB, CAROL, DAVE)],
  ["general-3", members(OWN, ALICE, BOB)],
  ["group-private", members(OWN, ALICE)],
  ["dm-agent", members(OWN, TENANT_AGENT_PUBKEY, LOCAL_AGENT_PUBKEY)],
  ["dm-alice", members(OWN.toUpperCase(), ` ${ALICE.toUpperCase()} `)],
  ["dm-alice-again", members(ALICE, OWN)],
  ["private-bob", members(OWN, BOB)],
  ["private-carol", members(OWN, CAROL)],
  ["dm-eve-1", members(OWN, EVE_ONE)],
  ["dm-eve-2", members(OWN, EVE_TWO)],
]);

const directoryMembers: RosterMember[] = [
  { pubkey: ALICE, displayName: "Alice", email: "alice@example.com", appRole: "admin" },
  { pubkey: EVE_ONE, displayName: "Eve One" },
];
const userProfiles = new Map<string, MemberProfile>([[CAROL, { displayName: "Carol", nip05: "carol@relay.example" }]]);
const presenceByPubkey = new Map<string, PresenceStatus>([[ALICE, "online"]]);

const community: SidebarEntriesOptions = {
  connected: true,
  selfPubkey: OWN,
  channelMembers,
  directoryMembers,
  userProfiles,
  presenceByPubkey,
};

describe("buildSidebarEntries over a small community", () => {
  const entries = buildSidebarEntries(channels, community);
  const ofKind = (kind: string) => entries.filter((entry) => entry.kind === kind);

  it("lists streams, then people, then the built-in agent", () => {
    expect(entries.map((entry) => entry.kind)).toEqual([
      ...ofKind("stream").map(() => "stream"),
      ...ofKind("person").map(() => "person"),
      "bot",
    ]);
    expect(ofKind("bot")).toEqual([
      { id: "zezi-voz", name: "platform-bot", label: "Ostra", kind: "bot", visibility: "private" },
    ]);
  });

  it.each<[string, (e: ConversationEntry[]) => unknown, unknown]>([
    ["of General (5 members) and general (3) the smaller stays", (e) => e.filter((x) => /general/i.test(x.name)).map((x) => x.id), ["general-3"]],
    ["internal and agent channels are hidden; proofing and a private group are shown, sorted by name", (e) => e.map((x) => x.name), ["general", "leads", "proofing"]],
    ["a stream carries its channel's fields", (e) => e[0], { id: "general-3", name: "general", label: "general", kind: "stream", visibility: "open", channelType: "group" }],
  ])("streams: %s", (_case, pick, expected) => {
    expect(pick(ofKind("stream"))).toEqual(expected);
  });

  it.each<[string, (e: ConversationEntry[]) => unknown, unknown]>([
    [
      "one row per person, sorted by label; the agent-only DM and the non-human private channel give none",
      (e) => e.map((x) => [x.id, x.label]),
      [
        ["dm-alice", "Alice"],
        ["private-carol", "Carol"],
        ["dm-eve-1", "Eve One"],
        ["dm-dave", "Member"],
        ["dm-eve-2", "Member"],
      ],
    ],
    [
      "the party in lower case, with role, presence and the DM shape",
      (e) => e[0],
      { id: "dm-alice", name: ALICE, label: "Alice", subtitle: "admin", kind: "person", visibility: "private", channelType: "dm", presence: "online" },
    ],
    ["a key-named DM without members is that key's person", (e) => e.find((x) => x.id === "dm-dave")?.name, DAVE],
    ["presence defaults to offline", (e) => e.map((x) => x.presence), ["online", "offline", "offline", "offline", "offline"]],
    ["the NIP-05 address is the subtitle without a role", (e) => e[1]?.subtitle, "carol@relay.example"],
    ["a full key is never taken for a known key with its fingerprint", (e) => e.filter((x) => x.id.startsWith("dm-eve")).map((x) => x.name), [EVE_ONE, EVE_TWO]],
  ])("people: %s", (_case, pick, expected) => {
    expect(pick(ofKind("person"))).toEqual(expected);
  });

  it.each<[string, Partial<SidebarEntriesOptions>, RelayChannel[], string[]]>([
    ["no own key: streams only", { selfPubkey: "  " }, channels, ["stream", "stream", "stream"]],
    ["connected with a key and nothing listed: the agent only", { channelMembers: new Map() }, [], ["bot"]],
    ["not connected, a key and a listed channel: live", { connected: false }, [open("g", "general")], ["stream", "bot"]],
    ["not connected, a key, nothing listed: streams of nothing", { connected: false, channelMembers: new Map() }, [], []],
    ["no member data: no people", { channelMembers: undefined }, channels, ["stream", "stream", "stream", "bot"]],
  ])("live content: %s", (_case, change, list, kinds) => {
    expect(buildSidebarEntries(list, { ...community, ...change }).map((entry) => entry.kind)).toEqual(kinds);
  });
});

describe("one stream per name", () => {
  it.each<[string, RelayChannel[], [string, number][], string]>([
    ["both counts known: fewer members, the earlier on a tie", [open("a", "dev"), open("b", "Dev ")], [["a", 2], ["b", 2]], "a"],
    ["a relay channel over a seed placeholder", [open("seed-dev", "dev"), open("r-dev", "dev")], [], "r-dev"],
    ["a relay channel over a local one, whatever the order", [open("r-dev", "dev"), open("local-dev-1", "dev")], [], "r-dev"],
    ["then the one with a member count", [open("a", "dev"), open("b", "dev")], [["a", 4]], "a"],
    ["else the later one", [open("a", "dev"), open("b", "dev")], [], "b"],
  ])("%s", (_case, list, counts, kept) => {
    const map = new Map(counts.map(([id, n]) => [id, new Set(Array.from({ length: n }, (_, i) => key("e", String(i))))]));
    const streams = buildSidebarEntries(list, { connected: false, channelMembers: map });
    expect(streams.map((entry) => entry.id)).toEqual([kept]);
  });
});

describe("mergePeopleEntries", () => {
  const KIM = `1a2b3c4d${"5".repeat(52)}9f8e`;
  const teammate: ConversationEntry = { id: `tenant-member-${KIM}`, name: KIM, label: "Kim", subtitle: "builder", kind: "person" };
  const direct: ConversationEntry = { id: "dm-kim", name: KIM, label: "Kim Lee", kind: "person", presence: "online" };
  const shortened: ConversationEntry = { id: "dm-kim-short", name: "1a2b3c4d…9f8e", label: "1a2b3c4d…9f8e", kind: "person" };

  it("one person seen as a teammate, a full key and a shortened key is one row", () => {
    expect(mergePeopleEntries([teammate, direct, shortened])).toEqual([
      { id: "dm-kim", name: KIM, label: "Kim Lee", subtitle: "builder", kind: "person", presence: "online" },
    ]);
  });

  it.each([
    [[shortened, direct, teammate]],
    [[direct, shortened, teammate]],
    [[shortened, teammate, direct]],
  ])("in any order one row named by the full key (%#)", (list) => {
    const merged = mergePeopleEntries(list);
    expect(merged).toHaveLength(1);
    expect(merged[0]?.name).toBe(KIM);
    expect(merged[0]?.label).not.toMatch(/…/);
  });

  const person = (id: string, name: string, label: string, extra: Partial<ConversationEntry> = {}): ConversationEntry => ({
    id,
    name,
    label,
    kind: "person",
    ...extra,
  });
  it.each<[string, ConversationEntry[], ConversationEntry[]]>([
    [
      "a teammate keeps its readable label over a newcomer's identifier",
      [person(`tenant-member-${KIM}`, KIM, "Kim", { subtitle: "sales" }), person("dm", KIM, "1a2b3c4d…9f8e", { presence: "away" })],
      [person("dm", KIM, "Kim", { subtitle: "sales", presence: "away" })],
    ],
    [
      "a readable newcomer replaces an identifier label, keeping the full-key name",
      [person("a", KIM, KIM), person("b", "1a2b3c4d…9f8e", "Kim")],
      [person("b", KIM, "Kim")],
    ],
    [
      "a cut-short label gives way, the old subtitle as fallback",
      [person("a", "Kim 1a2b3c4d…9f8e", "Kim 1a2b3c4d…9f8e", { subtitle: "old" }), person("b", "1a2b3c4d9f8e", "Kimberly")],
      [person("a", "Kim 1a2b3c4d…9f8e", "Kimberly", { subtitle: "old" })],
    ],
    [
      "two readable entries: the first stays",
      [person("a", KIM, "Kim"), person("b", KIM, "Kimberly", { subtitle: "new" })],
      [person("a", KIM, "Kim")],
    ],
    [
      "different names without fingerprints are different people, sorted by label",
      [person("a", "zed", "Zed"), person("b", "amy", "Amy")],
      [person("b", "amy", "Amy"), person("a", "zed", "Zed")],
    ],
  ])("%s", (_case, list, expected) => {
    expect(mergePeopleEntries(list)).toEqual(expected);
  });
});

describe("names and roles", () => {
  it.each([
    ["Huddle-7", true],
    ["huddle", true],
    ["#relay-verify-2", true],
    [" Relay-Verify ", true],
    ["release-proof", true],
    ["two-person-proof", true],
    ["a-proof-b", true],
    ["proofing", false],
    ["huddles", false],
    ["general", false],
  ])("isInternalChannelName(%j) is %s", (name, internal) => {
    expect(isInternalChannelName(name)).toBe(internal);
  });

  it.each([
    [`tenant-member-${ALICE.toUpperCase()}`, ALICE],
    ["tenant-member-", undefined],
    [ALICE, undefined],
  ])("tenantMemberPubkeyFromEntryId(%j)", (id, pubkey) => {
    expect(tenantMemberPubkeyFromEntryId(id)).toBe(pubkey);
  });

  it.each<[string, RosterMember | undefined, MemberProfile | undefined, string | undefined]>([
    ["the role", { pubkey: BOB, appRole: "support", email: "bob@example.com" }, undefined, "support"],
    ["an identifier role gives way to the e-mail", { pubkey: BOB, appRole: BOB, email: "bob@example.com" }, undefined, "bob@example.com"],
    ["an identifier mailbox gives way to NIP-05", { pubkey: BOB, email: `${BOB}@example.com` }, { nip05: "bob@relay.example" }, "bob@relay.example"],
    ["an identifier NIP-05 gives nothing", undefined, { nip05: `${BOB.slice(0, 12)}@relay.example` }, undefined],
    ["nothing known gives nothing", undefined, undefined, undefined],
  ])("memberRoleLabel: %s", (_case, member, profile, label) => {
    const profiles = new Map(profile ? [[BOB, profile]] : []);
    expect(memberRoleLabel(BOB.toUpperCase(), member ? [member] : [], profiles)).toBe(label);
  });
});
