import { describe, expect, test } from "vitest";
import {
  agentMatchesPubkey,
  agentPubkeyMap,
  agentsInConversation,
  agentsMentionedIn,
  handOffTags,
  handedToText,
  isPresenterPlane,
  mentionedAgent,
  pseudoPubkey,
  showsTurnOwnerBar,
  turnOwnerKey,
  turnOwnerTags,
  type ShellAgent,
  type TurnOwner,
} from "./turnOwner";

const key = (digit: string) => digit.repeat(64);
const agent = (id: string, label: string, pubkey = "", extra: Partial<ShellAgent> = {}): ShellAgent => ({ id, label, pubkey, plane: "host", ...extra });

const ostra = agent("zezi-voz", "Ostra", key("1"), { aliases: [key("2")] });
const rev = agent("rev", "Rev", key("3"));
const reviewer = agent("reviewer-2", "Reviewer-2", key("4"));
const sales = agent("sales", "Sales", key("5"));
const salesLead = agent("sales-lead", "Sales Lead", key("6"));
const agents = [ostra, rev, reviewer, sales, salesLead];

const ids = (list: readonly ShellAgent[]) => list.map((a) => a.id);
const message = (content: string, tags: string[][] = []) => ({ content, tags });

describe("keys", () => {
  test("pseudoPubkey replaces what is not hex by a, lowers and pads to 64", () => {
    expect(pseudoPubkey("bot-7F")).toBe(`baaa7f${"a".repeat(58)}`);
    expect(pseudoPubkey("x".repeat(80))).toBe("a".repeat(64));
  });

  test.each([
    ["own key in upper case with blanks", ostra, ` ${key("1").toUpperCase()} `, true],
    ["an alias", ostra, key("2"), true],
    ["another key", ostra, key("9"), false],
    ["empty", ostra, "", false],
    ["the stand-in of a keyless agent", agent("bot-7F", "Seven"), pseudoPubkey("bot-7F"), true],
  ])("agentMatchesPubkey: %s", (_name, who, pubkey, expected) => {
    expect(agentMatchesPubkey(who, pubkey)).toBe(expected);
  });

  test("turnOwnerKey lowers and trims the host only; agentPubkeyMap lowers keys", () => {
    expect(turnOwnerKey(" Chat.Example.COM ", "Chan-1")).toBe("chat.example.com::Chan-1");
    expect(agentPubkeyMap([agent("a", "A", ` ${key("B")} `)]).get("a")).toBe(key("b"));
  });
});

describe("agents in a conversation", () => {
  test("each agent once, matched by key or alias, sorted by label", () => {
    const members = [key("4"), key("2"), key("1"), key("0"), key("3")];
    expect(ids(agentsInConversation(agents, members))).toEqual(["zezi-voz", "rev", "reviewer-2"]);
  });

  test.each([
    [2, "stream", undefined, true],
    [2, "stream", "dm", false],
    [2, "person", "group", true],
    [2, "person", "private", false],
    [1, "stream", "group", false],
  ])("showsTurnOwnerBar(%i, %s, %s) is %s", (count, kind, type, expected) => {
    expect(showsTurnOwnerBar(count, kind, type)).toBe(expected);
  });
});

describe("mentions", () => {
  test.each([
    ["@Rev please look", ["rev"]],
    ["@Reviewer-2 please look", ["reviewer-2"]],
    ["@rev, then @OSTRA", ["rev", "zezi-voz"]],
    ["mail me at ann@Rev", []],
    ["@Revamp the page", []],
    ["@Rev-team", []],
    ["@Sales Lead take this", ["sales-lead"]],
    ["@Sales then @Sales Lead", ["sales", "sales-lead"]],
    ["@Ostra twice @Ostra and @Rev", ["zezi-voz", "rev"]],
    ["no mention", []],
  ])("%s", (text, expected) => {
    expect(ids(agentsMentionedIn(text, agents))).toEqual(expected);
  });

  test("a label with pattern characters is matched as written", () => {
    const odd = agent("odd", "C++ (beta)", key("7"));
    expect(ids(agentsMentionedIn("ask @c++ (beta) now", [odd]))).toEqual(["odd"]);
    expect(agentsMentionedIn("ask @cxx (beta) now", [odd])).toEqual([]);
  });
});

describe("mentionedAgent", () => {
  const two = [ostra, rev];
  const override: TurnOwner = { ...rev, label: "Old label", source: "handoff" };

  test.each<[string, Parameters<typeof mentionedAgent>, string | null, string | null]>([
    ["the last agent named in the draft wins over everything", ["@Rev then @Ostra", override, [], two], "zezi-voz", "mention"],
    ["the override while its agent is present, with its source", ["", override, [message("@Ostra")], two], "rev", "handoff"],
    ["an override whose agent left is ignored", ["", { ...sales, source: "handoff" }, [], two], null, null],
    ["one agent alone", ["", null, [], [rev]], "rev", "sole"],
    ["no agents", ["@Rev", null, [], []], null, null],
    ["the newest tagged message", ["", null, [message("", [["agent-owner", key("3")]]), message("", [["agent-owner", key("2")]])], two], "zezi-voz", "derived"],
    ["a hand-off tag", ["", null, [message("Handed to Rev.", [["p", key("3")], ["agent-owner", key("3")], ["handoff", key("3")]])], two], "rev", "handoff"],
    ["a tag naming no agent is passed over", ["", null, [message("@Rev"), message("", [["agent-owner", key("9")]])], two], "rev", "mention"],
    ["the newest message mentioning an agent", ["", null, [message("@Rev"), message("@Ostra and @Rev")], two], "rev", "mention"],
    ["nothing to go by", ["plain", null, [message("hello")], two], null, null],
  ])("%s", (_name, args, id, source) => {
    const owner = mentionedAgent(...args);
    expect(owner?.id ?? null).toBe(id);
    expect(owner?.source ?? null).toBe(source);
  });

  test("the override takes the agent's current label", () => {
    expect(mentionedAgent("", override, [], [ostra, rev])?.label).toBe("Rev");
  });
});

describe("tags and texts", () => {
  test("owner and hand-off tags carry the lower-case key", () => {
    const upper = agent("r", "Reviewer", ` ${key("C")} `, { plane: "presenter" });
    expect(turnOwnerTags(upper)).toEqual([["p", key("c")], ["agent-owner", key("c")]]);
    expect(turnOwnerTags(null)).toEqual([]);
    expect(turnOwnerTags(agent("k", "Keyless"))).toEqual([]);
    expect(handOffTags(upper)).toEqual([["p", key("c")], ["agent-owner", key("c")], ["handoff", key("c")]]);
    expect(handedToText(upper)).toBe("Handed to Reviewer.");
    expect([isPresenterPlane(upper), isPresenterPlane(rev), isPresenterPlane(null)]).toEqual([true, false, false]);
  });
});
