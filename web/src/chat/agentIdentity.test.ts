import { describe, expect, test } from "vitest";
import {
  BUILTIN_AGENT_NAME,
  BUILTIN_AGENT_PUBKEYS,
  LOCAL_AGENT_PUBKEY,
  TENANT_AGENT_PUBKEY,
  agentSlugOrDefault,
  builtinAgentLabelFor,
  findAgentDmEntry,
  isBuiltinAgentBotId,
  isBuiltinAgentId,
  isBuiltinAgentPubkey,
  isHex64,
  isLegacyPlatformBotId,
  isMembersAgentChannel,
  isPlatformBotChannel,
  isPlatformBotId,
  membersIncludeAgent,
  normalizeAgentDisplayName,
  setHasCaseInsensitive,
  type AgentChannelView,
} from "./agentIdentity";

const ALICE = "a1".repeat(32);
const BOB = "b2".repeat(32);

describe("agent identity", () => {
  test("the agent's keys come from the build and are 64 lower-case hex digits", () => {
    expect(BUILTIN_AGENT_PUBKEYS).toEqual([TENANT_AGENT_PUBKEY, LOCAL_AGENT_PUBKEY]);
    for (const key of BUILTIN_AGENT_PUBKEYS) expect(key).toMatch(/^[0-9a-f]{64}$/);
    expect(TENANT_AGENT_PUBKEY).not.toBe(LOCAL_AGENT_PUBKEY);
  });

  test.each([
    ["Grok helper", "Ostra"],
    ["  GROK ", "Ostra"],
    ["Platform Assistant", "Ostra"],
    ["platform bot", "Ostra"],
    ["Assistant", "Assistant"],
    ["Platform bots", "Platform bots"],
    [" Nadia ", " Nadia "],
  ])("normalizeAgentDisplayName(%j) is %j", (name, shown) => {
    expect(normalizeAgentDisplayName(name)).toBe(shown);
  });

  // id, isBuiltinAgentId, isBuiltinAgentBotId, isLegacyPlatformBotId, isPlatformBotId, agentSlugOrDefault
  test.each([
    ["ostra", true, true, false, false, "ostra"],
    [" OSTRA ", true, false, false, false, "ostra"],
    ["zezi-voz", true, true, true, false, "ostra"],
    ["seed-bot-platform", true, false, true, true, "ostra"],
    ["platform-bot", false, false, false, true, "platform-bot"],
    ["Zezi-Voz", false, false, false, false, "zezi-voz"],
    [" Helper ", false, false, false, false, "helper"],
    ["  ", false, false, false, false, "ostra"],
  ])("the id %j", (id, builtin, botId, legacy, platformBot, slug) => {
    expect([
      isBuiltinAgentId(id),
      isBuiltinAgentBotId(id),
      isLegacyPlatformBotId(id),
      isPlatformBotId(id),
      agentSlugOrDefault(id),
    ]).toEqual([builtin, botId, legacy, platformBot, slug]);
  });

  test("keys: the agent's in any case, its label, 64-hex texts, case-blind sets", () => {
    expect(isBuiltinAgentPubkey(TENANT_AGENT_PUBKEY.toUpperCase())).toBe(true);
    expect(isBuiltinAgentPubkey(LOCAL_AGENT_PUBKEY)).toBe(true);
    expect(isBuiltinAgentPubkey(ALICE)).toBe(false);
    expect(builtinAgentLabelFor(` ${LOCAL_AGENT_PUBKEY.toUpperCase()} `)).toBe(BUILTIN_AGENT_NAME);
    expect(builtinAgentLabelFor(ALICE)).toBeUndefined();
    expect([isHex64(` ${ALICE.toUpperCase()} `), isHex64(ALICE.slice(1)), isHex64(`${ALICE}0`), isHex64(`g${ALICE.slice(1)}`)]).toEqual([
      true,
      false,
      false,
      false,
    ]);
    const set = new Set(["abc", "DeF"]);
    expect([setHasCaseInsensitive(set, "ABC"), setHasCaseInsensitive(set, "def"), setHasCaseInsensitive(set, "x")]).toEqual([
      true,
      true,
      false,
    ]);
  });
});

describe("the agent's private channel", () => {
  const channels = [
    { id: "open", name: "platform-bot", visibility: "open" },
    { id: "other", name: "general", visibility: "private" },
    { id: "no-members", name: "platform-bot", visibility: "private" },
    { id: "bob-agent", name: "Platform-Bot", visibility: "private" },
    { id: "alice-agent", name: "platform-bot", visibility: "private" },
  ];
  const members = new Map<string, ReadonlySet<string>>([
    ["open", new Set([ALICE, LOCAL_AGENT_PUBKEY])],
    ["other", new Set([ALICE, LOCAL_AGENT_PUBKEY])],
    ["bob-agent", new Set([BOB, TENANT_AGENT_PUBKEY.toUpperCase()])],
    ["alice-agent", new Set([ALICE, LOCAL_AGENT_PUBKEY])],
  ]);

  test("channel and member tests", () => {
    expect(channels.map(isPlatformBotChannel)).toEqual([false, false, true, true, true]);
    expect(membersIncludeAgent(new Set([ALICE, BOB]), BOB.toUpperCase())).toBe(true);
    expect(membersIncludeAgent(new Set([ALICE, TENANT_AGENT_PUBKEY]), BOB)).toBe(true);
    expect(membersIncludeAgent(new Set([ALICE]), BOB)).toBe(false);
  });

  test("findAgentDmEntry: the first platform-bot channel that only the member and the agent are in", () => {
    expect(findAgentDmEntry(channels, members, LOCAL_AGENT_PUBKEY, BOB)?.id).toBe("bob-agent");
    expect(findAgentDmEntry(channels, members, LOCAL_AGENT_PUBKEY, ` ${ALICE.toUpperCase()} `)?.id).toBe("alice-agent");
    expect(findAgentDmEntry(channels, members, LOCAL_AGENT_PUBKEY, "c3".repeat(32))).toBeUndefined();
    expect(findAgentDmEntry(channels, new Map(), LOCAL_AGENT_PUBKEY, ALICE)).toBeUndefined();
    // Without the member's key nothing shows whose a channel is.
    expect(findAgentDmEntry(channels, members)).toBeUndefined();
    // Bob's channel of that name with Alice and the agent in it (Bob reads it too) is passed over.
    const bobMade = { id: "bob-made", name: "platform-bot", visibility: "private" };
    const withBobs = new Map([...members, ["bob-made", new Set([BOB, ALICE, LOCAL_AGENT_PUBKEY])]]);
    expect(findAgentDmEntry([bobMade, ...channels], withBobs, LOCAL_AGENT_PUBKEY, ALICE)?.id).toBe("alice-agent");
  });

  const made: AgentChannelView = { id: "m", name: "notes", visibility: "private", createdBy: ALICE };
  test.each<[string, AgentChannelView, ReadonlySet<string> | undefined, boolean]>([
    ["private, the member and the agent (keys in any case)", { id: "x", visibility: "private", memberPubkeys: [ALICE.toUpperCase(), LOCAL_AGENT_PUBKEY] }, undefined, true],
    ["a direct channel of the member alone", { id: "x", channelType: "dm", memberPubkeys: [ALICE] }, undefined, true],
    ["made by the member, others invited", { ...made, memberPubkeys: [ALICE, BOB, LOCAL_AGENT_PUBKEY] }, undefined, true],
    ["made by the member, members not known yet", made, undefined, true],
    ["made by this page, whoever else is in it", { id: "x", visibility: "private", memberPubkeys: [ALICE, BOB] }, new Set(["x"]), true],
    ["made by the member but open", { ...made, visibility: "open" }, undefined, false],
    ["made by the member, who left it", { ...made, memberPubkeys: [BOB, LOCAL_AGENT_PUBKEY] }, undefined, false],
    ["another member in it besides the agent", { id: "x", visibility: "private", memberPubkeys: [ALICE, BOB, LOCAL_AGENT_PUBKEY] }, undefined, false],
    ["made by another, members not known", { id: "x", visibility: "private", createdBy: BOB }, undefined, false],
  ])("the member's own agent channel: %s", (_case, channel, madeHere, expected) => {
    expect(isMembersAgentChannel(channel, ALICE, [LOCAL_AGENT_PUBKEY], madeHere)).toBe(expected);
    // Without the member's key no channel is shown to be the member's.
    expect(isMembersAgentChannel(channel, null, [LOCAL_AGENT_PUBKEY], madeHere)).toBe(false);
  });
});
