import { describe, expect, it } from "vitest";
import { finalizeEvent, generateSecretKey, getPublicKey, verifyEvent } from "nostr-tools/pure";
import {
  KIND_AGENT_TOKEN,
  KIND_CHAT_MESSAGE,
  KIND_DELETION,
  KIND_GROUP_CREATED,
  KIND_GROUP_MEMBERS,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_MESSAGE_EDIT,
  KIND_PRESENCE,
  KIND_PRESENCE_SNAPSHOT,
  KIND_PROFILE,
  KIND_REACTION,
  channelFromCreateEvent,
  channelFromMetadataEvent,
  hasFlagTag,
  memberKeysFromTags,
  messageFromEvent,
  parsePresenceStatus,
  presenceFromEvent,
  reactionFromEvent,
  tagValue,
  tagValues,
  validateRelayEvent,
  type RelayEvent,
} from "./events";

const AUTHOR = "a".repeat(64);
const OTHER = "B".repeat(64);
const HEX_NAME = "C0FFEE".padEnd(64, "e");

function event(kind: number, tags: string[][], content = "", pubkey = AUTHOR): RelayEvent {
  return { id: "f".repeat(64), pubkey, created_at: 1_700_000_000, kind, tags, content, sig: "0".repeat(128) };
}

describe("validateRelayEvent", () => {
  const good = { id: " abc ", pubkey: ` ${AUTHOR} `, created_at: 12, kind: 9, tags: [["h", "room"]], content: "hi", sig: "s", extra: 1 };

  it.each<[string, unknown]>([
    ["not an object", "text"],
    ["a list", [good]],
    ["null", null],
    ["no kind", { ...good, kind: undefined }],
    ["a kind that is text", { ...good, kind: "9" }],
    ["an infinite kind", { ...good, kind: Infinity }],
    ["a kind 9 without any h or d tag and no content", { ...good, content: 5, tags: [["p", AUTHOR], ["h", "  "]] }],
    ["a kind 9 whose tags are not a list", { ...good, pubkey: "", tags: "h" }],
    ["another kind without content", { ...good, kind: 7, content: null }],
    ["another kind without author", { ...good, kind: 7, pubkey: "   " }],
    ["a kind 9 without id", { ...good, id: "  " }],
    ["a kind 9 with an id that is not text", { ...good, id: 7 }],
  ])("refuses %s", (_name, value) => {
    expect(validateRelayEvent(value)).toEqual({ accepted: false });
  });

  it.each<[string, unknown, object]>([
    ["numeric content, keeping the id", { ...good, content: 5 }, { id: " abc ", channelId: "room", createdAt: 12 }],
    ["no author, a d tag, no id", { ...good, id: "", pubkey: "", tags: [["d", " x "]] }, { id: "unreadable- x -12", channelId: " x ", createdAt: 12 }],
    ["no content, the first usable tag, no time", { ...good, id: undefined, content: undefined, created_at: "soon", tags: ["h", ["h"], ["h", 3], ["d", "second"], ["h", "third"]] }, { id: "unreadable-second-0", channelId: "second", createdAt: 0 }],
  ])("gives the placeholder for %s", (_name, value, placeholder) => {
    expect(validateRelayEvent(value)).toEqual({ accepted: false, placeholder });
  });

  it("accepts exactly the seven fields, trimmed and with tags normalised", () => {
    const check = validateRelayEvent({ ...good, tags: [["h", 5], "plain", ["p"], 3, ["e", "x", null, "root"]] });
    expect(check).toEqual({
      accepted: true,
      event: { id: "abc", pubkey: AUTHOR, created_at: 12, kind: 9, tags: [["h", ""], ["p"], ["e", "x", "", "root"]], content: "hi", sig: "s" },
    });
  });

  it("accepts other kinds without id, tags, time or signature", () => {
    expect(validateRelayEvent({ kind: 20001, pubkey: AUTHOR, content: "online", tags: {} })).toEqual({
      accepted: true,
      event: { id: "", pubkey: AUTHOR, created_at: 0, kind: 20001, tags: [], content: "online", sig: "" },
    });
  });

  it("passes every kind the page reads, signed by nostr-tools, field for field", () => {
    const secret = generateSecretKey();
    const pubkey = getPublicKey(secret);
    const templates: Array<[number, string[][], string]> = [
      [KIND_PROFILE, [], JSON.stringify({ name: "ann" })],
      [KIND_DELETION, [["e", "1".repeat(64)], ["h", "room"]], ""],
      [KIND_REACTION, [["e", "1".repeat(64)], ["h", "room"], ["k", "9"]], "+"],
      [KIND_CHAT_MESSAGE, [["h", "room"], ["imeta", "url https://m.io/a.png", "m image/png"]], "hello\n![image](https://m.io/a.png)"],
      [KIND_GROUP_MEMBER_ADDED, [["h", "room"], ["p", pubkey], ["role", "member"]], ""],
      [KIND_GROUP_CREATED, [["h", "room"], ["name", "Room"], ["visibility", "open"]], ""],
      [KIND_PRESENCE, [["status", "away"]], "away"],
      [KIND_AGENT_TOKEN, [["h", "room"], ["author", "Agent"]], "tok"],
      [KIND_GROUP_METADATA, [["d", "room"], ["name", "Room"], ["private"], ["p", pubkey]], ""],
      [KIND_GROUP_MEMBERS, [["d", "room"], ["p", pubkey]], ""],
      [KIND_MESSAGE_EDIT, [["h", "room"], ["e", "1".repeat(64)]], "edited"],
      [KIND_PRESENCE_SNAPSHOT, [["p", pubkey], ["status", "online"]], '{"status":"online"}'],
      [KIND_MEMBERSHIP_NOTICE, [["h", "room"], ["p", pubkey]], ""],
    ];
    for (const [kind, tags, content] of templates) {
      const signed = finalizeEvent({ kind, tags, content, created_at: 1_700_000_000 }, secret);
      const wire: unknown = JSON.parse(JSON.stringify(signed));
      const check = validateRelayEvent(wire);
      expect(check.accepted, `kind ${kind}`).toBe(true);
      if (!check.accepted) continue;
      expect(check.event).toEqual(wire);
      expect(Object.keys(check.event).sort()).toEqual(["content", "created_at", "id", "kind", "pubkey", "sig", "tags"]);
      expect(verifyEvent({ ...check.event }), `kind ${kind}`).toBe(true);
    }
  });
});

describe("tag lookups", () => {
  const tags = [["name", ""], ["name", "first"], ["name", "second"], ["p"], ["p", "x"], ["private", " TRUE "], ["hidden", "0"], ["flag"]];

  it("take the first non-empty value, and all of them in order", () => {
    expect(tagValue(tags, "name")).toBe("first");
    expect(tagValue(tags, "about")).toBeUndefined();
    expect(tagValues(tags, "name")).toEqual(["first", "second"]);
    expect(tagValues(tags, "p")).toEqual(["x"]);
  });

  it.each([
    ["private", true],
    ["flag", true],
    ["hidden", false],
    ["missing", false],
  ])("flag tag %s is %s", (name, expected) => {
    expect(hasFlagTag(tags, name)).toBe(expected);
  });

  it.each([[""], ["1"], ["true"], [" True "]])("a flag written %j counts", (value) => {
    expect(hasFlagTag([["hidden", value]], "hidden")).toBe(true);
  });
});

describe("channelFromMetadataEvent", () => {
  it.each<[string, string[][], object | undefined]>([
    ["an open group by d tag", [["d", "g1"], ["name", "General"], ["about", "Talk"], ["visibility", "open"]], { id: "g1", name: "General", about: "Talk", visibility: "open" }],
    ["h before d", [["d", "g2"], ["h", "g1"], ["name", "x"]], { id: "g1", name: "x" }],
    ["a 64-hex name is a private DM", [["h", "g"], ["name", HEX_NAME]], { id: "g", name: HEX_NAME, visibility: "private", channelType: "dm" }],
    ["a name of dm", [["h", "g"], ["name", " DM "]], { id: "g", name: " DM ", visibility: "private", channelType: "dm" }],
    ["a t tag of dm", [["h", "g"], ["name", "Ann"], ["t", "DM"]], { id: "g", name: "Ann", visibility: "private", channelType: "dm" }],
    ["a hidden flag", [["h", "g"], ["name", "Ann"], ["hidden"]], { id: "g", name: "Ann", visibility: "private", channelType: "dm" }],
    ["a private flag alone", [["h", "g"], ["name", "Ops"], ["private", "1"]], { id: "g", name: "Ops", visibility: "private" }],
    ["visibility wins over the flags", [["h", "g"], ["name", "Ops"], ["visibility", "open"], ["hidden"]], { id: "g", name: "Ops", visibility: "open", channelType: "dm" }],
    ["a declared group wins over DM signs", [["h", "g"], ["name", HEX_NAME], ["channel_type", "group"]], { id: "g", name: HEX_NAME, channelType: "group" }],
    ["channel-type is read too", [["h", "g"], ["name", "Ops"], ["channel-type", "dm"]], { id: "g", name: "Ops", visibility: "private", channelType: "dm" }],
    ["an unknown type falls back to the signs", [["h", "g"], ["name", "Ops"], ["channel_type", "stream"]], { id: "g", name: "Ops" }],
    ["no name but typed dm is DM", [["d", "g"], ["channel_type", "dm"]], { id: "g", name: "DM", visibility: "private", channelType: "dm" }],
    ["no name, hidden", [["d", "g"], ["hidden", "true"]], { id: "g", name: "DM", visibility: "private", channelType: "dm" }],
    ["no name, no DM signs", [["d", "g"], ["about", "x"]], undefined],
    ["no name, typed group", [["d", "g"], ["channel_type", "group"]], undefined],
    ["no id", [["name", "General"]], undefined],
  ])("%s", (_name, tags, expected) => {
    expect(channelFromMetadataEvent(event(KIND_GROUP_METADATA, tags))).toEqual(expected);
  });

  it("reads only group metadata", () => {
    expect(channelFromMetadataEvent(event(KIND_GROUP_CREATED, [["h", "g"], ["name", "x"]]))).toBeUndefined();
  });
});

describe("channelFromCreateEvent", () => {
  it.each<[string, string[][], object | undefined]>([
    ["without visibility: open group, its maker's key", [["h", "g"], ["name", "General"]], { id: "g", name: "General", visibility: "open", channelType: "group", createdBy: AUTHOR }],
    ["private with about", [["h", "g"], ["name", "Ops"], ["visibility", "private"], ["about", "ops"]], { id: "g", name: "Ops", about: "ops", visibility: "private", channelType: "group", createdBy: AUTHOR }],
    ["a DM name", [["h", "g"], ["name", HEX_NAME]], { id: "g", name: HEX_NAME, visibility: "open", channelType: "dm", createdBy: AUTHOR }],
    ["a hidden flag", [["h", "g"], ["name", "x"], ["hidden"]], { id: "g", name: "x", visibility: "private", channelType: "dm", createdBy: AUTHOR }],
    ["no name", [["h", "g"]], undefined],
    ["a d tag is not enough", [["d", "g"], ["name", "x"]], undefined],
  ])("%s", (_name, tags, expected) => {
    expect(channelFromCreateEvent(event(KIND_GROUP_CREATED, tags))).toEqual(expected);
  });
});

describe("messages and reactions", () => {
  it("maps a chat message with an h tag", () => {
    const tags = [["d", "other"], ["h", "room"], ["e", "x", "", "reply"]];
    expect(messageFromEvent(event(KIND_CHAT_MESSAGE, tags, "hi", OTHER))).toEqual({
      id: "f".repeat(64), channelId: "room", pubkey: OTHER, content: "hi", createdAt: 1_700_000_000, tags,
    });
    expect(messageFromEvent(event(KIND_CHAT_MESSAGE, [["d", "room"]], "hi"))).toBeUndefined();
    expect(messageFromEvent(event(KIND_REACTION, [["h", "room"]], "hi"))).toBeUndefined();
  });

  it.each<[string, string[][], string, object | undefined]>([
    ["an emoji", [["e", "m1"], ["h", "room"], ["k", "9"]], "🔥", { content: "🔥", targetEventId: "m1", channelId: "room" }],
    ["empty content is the like", [["h", "room"], ["e", ""], ["e", "m2"]], "", { content: "+", targetEventId: "m2", channelId: "room" }],
    ["no e tag", [["h", "room"]], "+", undefined],
    ["no h tag", [["e", "m1"]], "+", undefined],
  ])("reaction: %s", (_name, tags, content, expected) => {
    const reaction = reactionFromEvent(event(KIND_REACTION, tags, content));
    if (expected === undefined) expect(reaction).toBeUndefined();
    else expect(reaction).toEqual({ id: "f".repeat(64), pubkey: AUTHOR, createdAt: 1_700_000_000, ...expected });
  });
});

describe("presence", () => {
  it.each<[string | undefined, string | undefined]>([
    ["online", "online"],
    [" away ", "away"],
    ["offline", "offline"],
    ["busy", undefined],
    ["Online", undefined],
    ['{"status":"away"}', "away"],
    [' {"status":"offline","at":1} ', "offline"],
    ['{"status":"busy"}', undefined],
    ["{not json", undefined],
    ["[\"online\"]", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("parsePresenceStatus(%j) is %j", (text, expected) => {
    expect(parsePresenceStatus(text)).toBe(expected);
  });

  const subjectTags = [["p", ` ${OTHER} `], ["status", "away"]];

  it.each<[string, RelayEvent, boolean, object | undefined]>([
    ["a snapshot names another member", event(KIND_PRESENCE_SNAPSHOT, subjectTags, "online"), false, { pubkey: OTHER.toLowerCase(), status: "online" }],
    ["a live event speaks for its author", event(KIND_PRESENCE, subjectTags, "online"), false, { pubkey: AUTHOR, status: "online" }],
    ["a trusted live event speaks for its p tag", event(KIND_PRESENCE, subjectTags, "online"), true, { pubkey: OTHER.toLowerCase(), status: "online" }],
    ["the status tag when the content is none", event(KIND_PRESENCE, subjectTags, "busy"), false, { pubkey: AUTHOR, status: "away" }],
    ["JSON content", event(KIND_PRESENCE, [], '{"status":"offline"}'), false, { pubkey: AUTHOR, status: "offline" }],
    ["a snapshot without a usable p tag", event(KIND_PRESENCE_SNAPSHOT, [["p", "  "], ["status", "online"]], ""), false, { pubkey: AUTHOR, status: "online" }],
    ["the author key lower-cased", event(KIND_PRESENCE, [], "away", ` ${OTHER} `), false, { pubkey: OTHER.toLowerCase(), status: "away" }],
    ["no status anywhere", event(KIND_PRESENCE, [["status", "busy"]], "busy"), false, undefined],
    ["no author", event(KIND_PRESENCE, [], "online", " "), false, undefined],
    ["another kind", event(KIND_CHAT_MESSAGE, [["h", "x"]], "online"), false, undefined],
  ])("%s", (_name, input, trust, expected) => {
    expect(presenceFromEvent(input, trust)).toEqual(expected);
  });
});

describe("memberKeysFromTags", () => {
  it("gives every non-empty p value lower-cased", () => {
    expect(memberKeysFromTags(event(KIND_GROUP_MEMBERS, [["d", "g"], ["p", OTHER], ["p", ""], ["e", "x"], ["p", AUTHOR, "admin"]]))).toEqual([
      OTHER.toLowerCase(),
      AUTHOR,
    ]);
  });
});
