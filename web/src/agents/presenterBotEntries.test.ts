import { beforeEach, describe, expect, it } from "vitest";
import type { ConversationEntry } from "../chat/conversationEntry";
import { clearBotDisplayNames } from "../chat/botNames";
import { saveBotProfile } from "../chat/botProfiles";
import {
  agentNameOf,
  botSlugFromName,
  isPresenterBotId,
  matchBotByName,
  mergeBotEntries,
  presenterBotsToEntries,
  replaceBotEntries,
  type PresenterBotFields,
} from "./presenterBotEntries";
import { builtinAgentEntry } from "../chat/sidebarEntries";

const bots: PresenterBotFields[] = [
  { id: "ostra", name: "Ostra" },
  { id: "zezi-voz", name: "Ostra" },
  { id: "seed-bot-platform", name: "Ostra" },
  { id: "b-scout", name: "Scout — finds leads", title: "", description: "Scout" },
  { id: "b-atlas", name: "Atlas", title: " Writer ", description: " Writes copy " },
  { id: "b-nova", name: "  Nova Prime " },
];

describe("presenter bot entries", () => {
  beforeEach(() => clearBotDisplayNames());

  it("every bot but the built-in agent, named, titled and described from its presenter record", () => {
    expect(presenterBotsToEntries(bots)).toEqual([
      { id: "b-scout", name: "scout", label: "Scout", kind: "bot", subtitle: "Agent", about: "finds leads", visibility: "private" },
      { id: "b-atlas", name: "atlas", label: "Atlas", kind: "bot", subtitle: "Writer", about: "Writes copy", visibility: "private" },
      { id: "b-nova", name: "nova-prime", label: "Nova Prime", kind: "bot", subtitle: "Agent", visibility: "private" },
    ]);
  });

  it("the member's overrides are laid over", () => {
    saveBotProfile("b-atlas", { name: "Atlas Ghost", title: "Ghostwriter" });
    expect(presenterBotsToEntries(bots).find((entry) => entry.id === "b-atlas")).toMatchObject({
      name: "atlas",
      label: "Atlas Ghost",
      subtitle: "Ghostwriter",
    });
  });

  it("merging keeps the given entries, adds the new bots and puts the built-in agent first", () => {
    const given: ConversationEntry[] = [
      { id: "b-scout", name: "scout", label: "Scout (relay)", kind: "bot" },
      builtinAgentEntry(),
    ];
    expect(mergeBotEntries(given, bots).map((entry) => [entry.id, entry.label])).toEqual([
      ["zezi-voz", "Ostra"],
      ["b-atlas", "Atlas"],
      ["b-nova", "Nova Prime"],
      ["b-scout", "Scout (relay)"],
    ]);
    const stream: ConversationEntry = { id: "s", name: "general", label: "general", kind: "stream" };
    expect(replaceBotEntries([given[0]!, stream], [builtinAgentEntry()]).map((entry) => entry.id)).toEqual(["s", "zezi-voz"]);
  });

  it.each([
    ["b-atlas", true],
    ["ostra", false],
    ["zezi-voz", false],
    ["b-unknown", false],
    ["", false],
  ])("isPresenterBotId(%j) is %s", (id, yes) => {
    expect(isPresenterBotId(id, bots)).toBe(yes);
  });

  it.each([
    ["scout", "Scout"],
    [" Nova-Prime ", "Nova Prime"],
    ["NOVA PRIME", "Nova Prime"],
    ["scout-finds-leads", "Scout"],
    ["helper-that-drafts-replies", "helper"],
    ["general", "general"],
    ["release-notes", "release-notes"],
  ])("matchBotByName(%j) is %j", (channel, label) => {
    expect(matchBotByName(channel, bots)).toBe(label);
  });

  it.each([
    ["  ", "Agent", "bot"],
    ["  Research   Lead ", "Research Lead", "research-lead"],
    ["“Scout”: finds leads", "Scout", "“scout”:-finds-leads"],
  ])("name %j: agentNameOf %j, botSlugFromName %j", (name, agentName, slug) => {
    expect([agentNameOf(name), botSlugFromName(name)]).toEqual([agentName, slug]);
  });
});
