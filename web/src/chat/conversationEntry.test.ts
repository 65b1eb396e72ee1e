import { describe, expect, it } from "vitest";
import { isAgentAliasOrMachineId, isBuiltinAgentAlias, slugifyBotName } from "./conversationEntry";

describe("agent aliases and bot slugs", () => {
  it.each([
    ["Research Bot #2", "research-bot-2"],
    ["  --Ünïcode--  ", "n-code"],
    ["***", "bot"],
    ["", "bot"],
  ])("slugifyBotName(%j) is %j", (name, slug) => {
    expect(slugifyBotName(name)).toBe(slug);
  });

  it.each<[string, boolean, boolean]>([
    [" Platform-Bot ", true, true],
    ["ostra", true, true],
    ["a".repeat(64), false, true],
    ["Ostra Prime", false, false],
    ["  ", false, false],
  ])("%j: alias %s, alias or identifier %s", (name, alias, aliasOrId) => {
    expect([isBuiltinAgentAlias(name), isAgentAliasOrMachineId(name)]).toEqual([alias, aliasOrId]);
  });
});
