import { describe, expect, test } from "vitest";
import type { ConversationEntry } from "../chat/conversationEntry";
import {
  authorLabelFor,
  channelAuthorLabeller,
  channelLabelsFor,
  communityUsersFor,
  headerFallbackTitle,
  mentionCandidatesFor,
  relayStatusWord,
  sidebarListsFor,
  type SidebarBotChannels,
} from "./shellLabels";
import type { RelayChannel } from "../chat/events";
import { shellAgentPubkeys, shellAgents } from "../agents/bots";

const KEY = "a".repeat(64);
const ME = "e".repeat(64);

describe("relayStatusWord", () => {
  test.each([
    ["connected", undefined, false, "up"],
    ["connecting", undefined, false, "…"],
    ["authenticating", undefined, false, "…"],
    ["error", "socket closed", false, "error"],
    ["error", " ", false, "down"],
    ["disconnected", undefined, false, "down"],
    ["connected", undefined, true, "…"],
  ])("%s (%s, liveness loading %s) is %s", (state, detail, loading, word) => {
    expect(relayStatusWord(state, detail, loading)).toBe(word);
  });
});

describe("authorLabelFor", () => {
  test.each<[string, string, string | null, string]>([
    ["a readable label", "Bob Stone", null, "Bob Stone"],
    ["an identifier gives way to the agent's label", KEY.slice(0, 12), "Reviewer", "Reviewer"],
    ["Member gives way to the agent's label", "Member", "Reviewer", "Reviewer"],
    ["Member stays when no agent has a label", "Member", null, "Member"],
    ["an identifier is never shown", KEY, "  ", "Member"],
    ["nothing at all", "", null, "Member"],
  ])("%s", (_name, model, agent, expected) => {
    expect(authorLabelFor(KEY, () => model, () => agent)).toBe(expected);
  });
});

describe("the channel screen's author labels", () => {
  test("a presenter bot with no relay profile shows its name; a member's own label stays; an unknown key is a Member", () => {
    const BOT = "5a1e5".padEnd(64, "c");
    const agents = shellAgents({ tenantUrl: "wss://acme.tavrin.test", presenterBots: [{ id: "closer", name: "Deal Closer", pubkey: BOT }] });
    const labels: Record<string, string> = { [ME]: "You" };
    const label = channelAuthorLabeller(agents, (key) => labels[key] ?? "Member");
    expect([label(BOT.toUpperCase()), label(ME), label(KEY)]).toEqual(["Deal Closer", "You", "Member"]);
  });
});

describe("headerFallbackTitle", () => {
  const labels: Record<string, string> = { [KEY]: "Dave Ross", [ME]: "You" };
  const authorLabel = (key: string) => labels[key] ?? KEY;
  test.each<[string, Partial<Parameters<typeof headerFallbackTitle>[0]>, string | null]>([
    ["the first other member", { members: [ME, KEY] }, "Dave Ross"],
    ["an other member named only by a key, then the person entry", { members: [ME, "f".repeat(64)], entry: { id: "dm", name: KEY, label: "Dave", kind: "person" } }, "Dave"],
    ["a stream without members", { members: [], entry: { id: "general", name: "general", label: "general", kind: "stream" } }, null],
    ["no entry", { members: [] }, null],
  ])("%s", (_name, input, expected) => {
    expect(headerFallbackTitle({ entry: null, members: [], ownPubkey: ME, authorLabel, ...input })).toBe(expected);
  });
});

describe("communityUsersFor", () => {
  const base = {
    authorLabel: (key: string) => (key === KEY ? "Dave Ross" : "You"),
    rosterRole: (key: string) => (key === KEY ? " support " : null),
    peopleEntries: [{ id: "dm-1", name: KEY, label: "Dave Ross", subtitle: "" }],
    ownPubkey: ME,
    ownLabel: "You",
  };
  test("the live channel's members with their roster role, else Member", () => {
    expect(communityUsersFor({ ...base, members: [KEY, ME] })).toEqual([
      { name: "Dave Ross", role: "support" },
      { name: "You", role: "Member" },
    ]);
  });
  test("a channel without members lists the people with oneself first, carrying the membership role", () => {
    expect(communityUsersFor({ ...base, members: [], membershipRole: "sales" })).toEqual([
      { name: "You", role: "sales" },
      { name: "Dave Ross", role: "Member" },
    ]);
  });
});

test("mention candidates: the people, then the merged bots with the shell's agent keys", () => {
  const scout = { id: "scout", name: "Scout", pubkey: KEY.toUpperCase() };
  const lists = sidebarListsFor(
    { streamEntries: [], peopleEntries: [{ id: "dm-1", name: "dm-1", label: "Dave", kind: "person" }], botEntries: [{ id: "ghost", name: "ghost", label: "Ghost", kind: "bot" }] },
    [scout],
    false,
    { channels: [], channelMembers: new Map(), ownPubkey: ME, communityHost: "tavrin.test" },
  );
  const keys = shellAgentPubkeys(shellAgents({ tenantUrl: "wss://relay.example", presenterBots: [scout] }));
  // The model's bot has no agent key: it is offered without one.
  expect(mentionCandidatesFor(lists.people, lists.bots, keys)).toEqual([
    { id: "dm-1", label: "Dave", kind: "person" },
    { id: "ghost", label: "Ghost", kind: "agent" },
    { id: "scout", label: "Scout", kind: "agent", pubkey: KEY },
  ]);
});

test("channel labels: a person under its entry id and its relay channel, a stream unless already named", () => {
  const labels = channelLabelsFor(
    [{ id: "tenant-member-x", label: "Dave" }],
    [{ id: "general", label: "#general" }, { id: "dm-x", label: "dm" }],
    (id) => (id === "tenant-member-x" ? "dm-x" : undefined),
  );
  expect(labels).toEqual({ "tenant-member-x": "Dave", "dm-x": "Dave", general: "#general" });
});

describe("sidebarListsFor", () => {
  const BOB = "b".repeat(64);
  const entry = (id: string, kind: ConversationEntry["kind"], label = id, name = id): ConversationEntry => ({ id, name, label, kind });
  const model = { streamEntries: [entry("scout", "stream"), entry("general", "stream")], peopleEntries: [entry("dm", "person")], botEntries: [entry("zezi-voz", "bot", "Ostra")] };
  const group = (id: string, name: string, createdBy: string): RelayChannel => ({ id, name, visibility: "private", channelType: "group", createdBy });
  const relayOf = (channels: RelayChannel[], members: [string, string[]][] = []): SidebarBotChannels => ({
    channels,
    channelMembers: new Map(members.map(([id, keys]) => [id, new Set(keys)])),
    ownPubkey: ME,
    communityHost: "tavrin.test",
  });
  const ownScout = relayOf([group("scout", "scout", ME)], [["scout", [ME]]]);

  test("masked: nothing at all, search included", () => {
    expect(sidebarListsFor(model, [], true, ownScout)).toEqual({ streams: [], people: [], bots: [], search: [] });
  });

  test("the member's own channel named after a presenter bot takes the bot's name; the bot joins the bots and the search", () => {
    const lists = sidebarListsFor(model, [{ id: "bot-7", name: "Scout" }], false, ownScout);
    expect(lists.streams.map((e) => e.label)).toEqual(["Scout", "general"]);
    expect(lists.bots.map((e) => e.id)).toEqual(["zezi-voz", "bot-7"]);
    expect(lists.search.map((e) => e.id)).toEqual(["scout", "general", "dm", "zezi-voz", "bot-7"]);
  });

  test("without presenter bots a stream keeps its label, even one that reads like a description", () => {
    const lists = sidebarListsFor({ ...model, streamEntries: [entry("scout-that-finds-leads", "stream")] }, [], false, relayOf([]));
    expect(lists.streams.map((e) => e.label)).toEqual(["scout-that-finds-leads"]);
  });

  // Bob made a private "ledger-scout" with id "0" and added the member; the member made one too.
  const ledger = { id: "ledger", name: "Ledger Scout", pubkey: KEY };
  const lookAlike = relayOf(
    [group("0", "ledger-scout", BOB), group("c-own", "ledger-scout", ME), { id: "c-open", name: "ledger-scout", visibility: "open", channelType: "group" }],
    [
      ["0", [BOB, ME]],
      ["c-own", [ME, KEY]],
      ["c-open", [BOB, ME, KEY]],
    ],
  );
  test.each([
    ["another member's private look-alike with the member in it", "0", "ledger-scout"],
    ["an open channel of the bot's name", "c-open", "ledger-scout"],
    ["the channel the member made for the bot", "c-own", "Ledger Scout"],
  ])("%s (%s): labelled %j", (_, id, label) => {
    const stream = { ...entry(id, "stream", "ledger-scout", "ledger-scout"), unreadCount: 1 };
    const lists = sidebarListsFor({ ...model, streamEntries: [stream] }, [ledger], false, lookAlike);
    expect(lists.streams).toEqual([{ ...stream, label }]);
  });
});
