import { describe, expect, test } from "vitest";
import { fillLocalStorage } from "../tickets/testing/fullStorage";
import { DEMO_BRAIN_ACCESS_KEY, demoBrainAccessDefaults, demoBrainTranscript, isDemoSeedText, loadLocalBrainAccess, sanitizeBrainGrants, saveLocalBrainAccess } from "./demoSeed";
import {
  STORED_TRANSCRIPT_BYTES,
  STORED_TURNS_MAX,
  brainTranscriptKey,
  brainTurnOf,
  isBrainTranscriptTurn,
  loadBrainTranscript,
  normalizeBrainHost,
  saveBrainTranscript,
  storableTurns,
  type BrainTurn,
} from "./transcript";

const KEY = "ab".repeat(32);
const citation = { source: "#general", title: "Standup", snippet: "We ship Friday", score: 0.82 };

describe("transcript store", () => {
  test("a capitalised host with a trailing dot and an upper-case key find the same transcript", () => {
    expect(normalizeBrainHost("  Acme.Tavrin.Test. ")).toBe("acme.tavrin.test");
    expect(brainTranscriptKey(` ${KEY.toUpperCase()} `, "Acme.Tavrin.Test.")).toBe(`platform-brain-transcript:acme.tavrin.test:${KEY}`);
    saveBrainTranscript(KEY.toUpperCase(), "ACME.tavrin.test.", [{ role: "user", text: "hello" }]);
    expect(loadBrainTranscript(KEY, "acme.tavrin.test")).toEqual([{ role: "user", text: "hello" }]);
  });

  test("without a key or a host nothing is read or written", () => {
    expect([brainTranscriptKey("", "acme.test"), brainTranscriptKey(KEY, " . "), brainTranscriptKey(null, null)]).toEqual([null, null, null]);
    expect(saveBrainTranscript("  ", "acme.test", [{ role: "user", text: "lost" }])).toBe(false);
    expect(localStorage.length).toBe(0);
  });

  test("unreadable values read as empty; invalid turns are dropped one by one", () => {
    const key = brainTranscriptKey(KEY, "acme.test")!;
    for (const stored of ["not json", "{}", "null"]) {
      localStorage.setItem(key, stored);
      expect(loadBrainTranscript(KEY, "acme.test")).toEqual([]);
    }
    const good: BrainTurn[] = [
      { role: "user", text: "q" },
      { role: "brain", text: "a", citations: [citation], mode: "hybrid", denied: true },
    ];
    localStorage.setItem(
      key,
      JSON.stringify([
        good[0],
        { role: "system", text: "no" },
        { role: "brain", text: 3 },
        { role: "brain", text: "x", citations: [{ ...citation, score: "high" }] },
        { role: "brain", text: "x", mode: null },
        good[1],
      ]),
    );
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual(good);
  });

  test.each<[string, BrainTurn[], number]>([
    ["more turns than are kept", Array.from({ length: STORED_TURNS_MAX + 5 }, (_, i) => ({ role: "user", text: `q${i}` })), STORED_TURNS_MAX],
    // Five answers of 150 KiB (in UTF-8, two bytes a character): only the newest three fit.
    ["more bytes than are kept", Array.from({ length: 5 }, (_, i) => ({ role: "brain", text: `${i}${"é".repeat(75 * 1024)}` })), 3],
  ])("the stored transcript keeps the newest turns within its bounds: %s", (_, turns, kept) => {
    expect(saveBrainTranscript(KEY, "acme.test", turns)).toBe(true);
    const stored = localStorage.getItem(brainTranscriptKey(KEY, "acme.test")!)!;
    expect(new TextEncoder().encode(stored).length).toBeLessThanOrEqual(STORED_TRANSCRIPT_BYTES);
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual(turns.slice(-kept));
    expect(storableTurns(turns)).toEqual(turns.slice(-kept));
  });

  test("a refused write says so and throws nothing", () => {
    const restore = fillLocalStorage();
    try {
      expect(saveBrainTranscript(KEY, "acme.test", [{ role: "user", text: "q" }])).toBe(false);
    } finally {
      restore();
    }
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual([]);
  });
});

describe("brain turns of answers", () => {
  test("a scoreless citation, a null list and a null mode do not make the answer vanish on the next load", () => {
    const answers = [
      { answer: "Two sources.", citations: [citation, { source: "dm", title: "Ana", snippet: "hi" }], mode: null, memory: { denied: false } },
      { answer: "No list.", citations: null, mode: "keyword", memory: { denied: true } },
    ];
    saveBrainTranscript(KEY, "acme.test", answers.map(brainTurnOf));
    expect(loadBrainTranscript(KEY, "acme.test")).toEqual([
      { role: "brain", text: "Two sources.", citations: [citation] },
      { role: "brain", text: "No list.", mode: "keyword", denied: true },
    ]);
  });

  test("every turn it makes passes the loader's check", () => {
    const odd = [{}, { citations: "x", mode: 4, memory: null }, { citations: [null, 1, citation], memory: { denied: "yes" } }];
    for (const answer of odd) {
      const turn = brainTurnOf({ answer: "a", ...answer });
      expect(isBrainTranscriptTurn(turn)).toBe(true);
      expect(turn.denied).toBeUndefined();
    }
  });
});

describe("demo seed", () => {
  test("the marker shows wherever it is in a text", () => {
    expect([isDemoSeedText("x [DEMO SEED] y"), isDemoSeedText("[demo seed]"), isDemoSeedText(undefined)]).toEqual([true, false, false]);
  });

  test("the seed transcript: four seeded turns that pass the loader's check", () => {
    const turns = demoBrainTranscript();
    expect(turns.map((t) => [t.role, t.mode ?? null, t.citations])).toEqual([
      ["user", null, []],
      ["brain", "tfidf", []],
      ["user", null, []],
      ["brain", "tfidf", []],
    ]);
    expect(turns.every((t) => t.text.startsWith("[DEMO SEED] ") && isBrainTranscriptTurn(t))).toBe(true);
  });

  test("grants: member defaults overlaid with the known classes only", () => {
    expect(sanitizeBrainGrants({ dms: 1, usage: true, bogus: true, ai_chat: false })).toEqual({
      ai_chat: false,
      channels: false,
      dms: true,
      directory: false,
      usage: true,
      bot_private: false,
    });
    expect(sanitizeBrainGrants(null).ai_chat).toBe(true);
    const defaults = demoBrainAccessDefaults();
    expect(defaults.label).toBe("DEMO SEED");
    expect(Object.values(defaults.roles.admin!).every(Boolean)).toBe(true);
    expect(defaults.roles.sales).toMatchObject({ ai_chat: true, directory: true, dms: false });
    expect(Object.keys(defaults.bots)).toEqual(["platform-bot", "seed-bot-platform"]);
  });

  test("the local access matrix: stored only under its label; unusable content gives the defaults", () => {
    const roles = { admin: { ai_chat: true } };
    for (const stored of [null, "nope", JSON.stringify({ label: "other", roles }), JSON.stringify({ label: "DEMO SEED" })]) {
      if (stored === null) localStorage.removeItem(DEMO_BRAIN_ACCESS_KEY);
      else localStorage.setItem(DEMO_BRAIN_ACCESS_KEY, stored);
      expect(loadLocalBrainAccess()).toEqual(demoBrainAccessDefaults());
    }
    saveLocalBrainAccess({ label: "mine", roles, bots: {} });
    expect(loadLocalBrainAccess()).toEqual({ label: "DEMO SEED", roles, bots: {} });
    saveLocalBrainAccess({ roles, bots: undefined as never });
    expect(loadLocalBrainAccess().bots).toEqual(demoBrainAccessDefaults().bots);
  });
});
