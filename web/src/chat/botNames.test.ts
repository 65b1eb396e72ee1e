import { beforeEach, describe, expect, it } from "vitest";
import {
  canonicalBotId,
  clearBotDisplayNames,
  knownBotDisplayName,
  rememberBotDisplayName,
  rememberDirectoryBotNames,
} from "./botNames";

const KEY = "f".repeat(64);

describe("bot display-name cache", () => {
  beforeEach(() => {
    clearBotDisplayNames();
    rememberDirectoryBotNames([
      { id: "ostra", slug: "ostra", displayName: " Ostra Prime " },
      { id: "B-1", slug: "Scout", displayName: "Scout" },
      { id: "b-2", slug: "helper", displayName: "zezi-voz" },
      { id: "b-3", slug: "keyed", displayName: KEY },
      { id: "", slug: "", displayName: "Nobody" },
    ]);
  });

  it.each<[string, (string | undefined)[], string | undefined]>([
    ["under the id, any case and blanks", [" b-1 "], "Scout"],
    ["under the slug", ["scout"], "Scout"],
    ["the built-in agent under its aliases", ["zezi-voz"], "Ostra Prime"],
    ["the built-in agent under platform-bot and the seed id", ["platform-bot", "seed-bot-platform"], "Ostra Prime"],
    ["an alias is never a name", ["b-2", "helper"], undefined],
    ["a key is never a name", ["b-3"], undefined],
    ["the first id that has a name", [undefined, "unknown", "scout", "ostra"], "Scout"],
    ["an empty id has none", [""], undefined],
  ])("%s", (_case, ids, name) => {
    expect(knownBotDisplayName(...ids)).toBe(name);
  });

  it("the directory's list replaces what was known, a shared name adds to it", () => {
    rememberBotDisplayName("nova", " Nova ");
    rememberBotDisplayName("b-4", "platform-bot");
    expect(knownBotDisplayName("nova")).toBe("Nova");
    expect(knownBotDisplayName("b-4")).toBeUndefined();
    rememberDirectoryBotNames([{ id: "b-1", slug: "scout", displayName: "Scout 2" }]);
    expect([knownBotDisplayName("nova"), knownBotDisplayName("b-1"), knownBotDisplayName("zezi-voz")]).toEqual([
      undefined,
      "Scout 2",
      undefined,
    ]);
    rememberBotDisplayName("ostra", "Ostra Local");
    expect(knownBotDisplayName("seed-bot-platform")).toBe("Ostra Local");
  });

  it("a community switch forgets every name", () => {
    clearBotDisplayNames();
    expect(knownBotDisplayName("b-1", "scout", "ostra", "zezi-voz")).toBeUndefined();
  });

  it.each([
    [" Zezi-Voz ", "ostra"],
    ["platform-bot", "ostra"],
    ["seed-bot-platform", "ostra"],
    [" Scout ", "scout"],
  ])("canonicalBotId(%j) is %j", (id, canonical) => {
    expect(canonicalBotId(id)).toBe(canonical);
  });
});
