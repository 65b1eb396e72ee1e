import { describe, expect, it, vi } from "vitest";
import {
  createAgentsFromText,
  isAgentCreationRequest,
  parseAgentRequest,
  parseAgentsFromRequest,
  type ParsedAgent,
} from "./agentRequests";

describe("parseAgentsFromRequest", () => {
  it.each<[string, ParsedAgent[]]>([
    ["Create an agent called Scout that finds leads", [{ name: "Scout", description: "finds leads" }]],
    ["Add an agent named Atlas", [{ name: "Atlas" }]],
    ["We need bots for support", []],
    [
      "Make 2 bots. The first one is a researcher and the second one is a writer",
      [{ name: "The first one", description: "a researcher and the second one is a writer" }],
    ],
    [
      "Create two agents. Scout and Atlas. The first one is a researcher, the second one is a writer.",
      [
        { name: "Scout", description: "a researcher" },
        { name: "Atlas", description: "a writer" },
      ],
    ],
    [
      "Please make agents. Scout, Atlas & Nova. First bot does research and 3rd: editing, second agent is writing",
      [
        { name: "Scout", description: "research" },
        { name: "Atlas", description: "writing" },
        { name: "Nova", description: "editing" },
      ],
    ],
    ["Spin up  agents: Scout — finds leads, Atlas – writes copy", [
      { name: "Scout", description: "finds leads" },
      { name: "Atlas", description: "writes copy" },
    ]],
    ["Create bots\nScout: finds leads\n“Atlas”: writes copy. Add appropriate descriptions", [
      { name: "Scout", description: "finds leads" },
      { name: "Atlas", description: "writes copy" },
    ]],
    ["Create an agent called “Scout” that finds leads", [{ name: "Scout", description: "finds leads" }]],
    ["Add an agent named Nova; it’s a patient tutor.", [{ name: "Nova", description: "a patient tutor" }]],
    ["I want new agents.\nScout. It’s a thorough researcher.\nAtlas and Nova", [
      { name: "Scout", description: "a thorough researcher" },
      { name: "Atlas" },
      { name: "Nova" },
    ]],
    ["Build me agents. Scout does research. Atlas", [{ name: "Atlas" }]],
    ["Scout is a researcher", []],
  ])("%j", (text, agents) => {
    expect(parseAgentsFromRequest(text)).toEqual(agents);
  });

  const long = 100_000;
  it.each([
    ["blanks", `Create agents ${" ".repeat(long)}x`],
    ["dots", `Create agents ${".".repeat(long)}`],
    ["dashes and colons", `Create agents ${"a - :".repeat(long / 5)}`],
    ["ordinal phrases", `Create agents Scout. ${"first is a ".repeat(long / 11)}`],
    ["naming words", `Create agents named ${"that is a ".repeat(long / 10)}`],
    ["one sentence of names", `Create agents. ${"Scout, ".repeat(long / 7)}`],
    ["creation words without an agent", `${"make  ".repeat(long / 6)}agents`],
  ])("a 100 kB message of %s is read", (_case, text) => {
    expect(Array.isArray(parseAgentsFromRequest(text))).toBe(true);
  });
});

describe("parseAgentRequest", () => {
  it.each<[string, ParsedAgent]>([
    ["Scout that finds leads", { name: "Scout", description: "finds leads" }],
    ["Scout is a researcher", { name: "Scout", description: "a researcher" }],
    ["Scout'; its a tutor", { name: "Scout", description: "a tutor" }],
    ["Scout it’s an editor", { name: "Scout", description: "an editor" }],
    ["Scout — finds leads", { name: "Scout", description: "finds leads" }],
    ["Scout: it's fast", { name: "Scout", description: "fast" }],
    ["Scout. Finds leads...", { name: "Scout", description: "Finds leads" }],
    ["Scout: the agent that writes", { name: "Scout: the agent", description: "writes" }],
    ["a — thing", { name: "a — thing" }],
    ["Scout is great", { name: "Scout is great" }],
    [' "Scout"  Two ', { name: 'Scout" Two' }],
    ["Scout: add appropriate description", { name: "Scout: add appropriate description" }],
    ["   ", { name: "" }],
  ])("%j", (text, agent) => {
    expect(parseAgentRequest(text)).toEqual(agent);
  });

  it.each([
    ["make a bot", true],
    ["Spin\n up three AGENTS", true],
    ["please provision an agent", true],
    ["add" + " x".repeat(45) + " agent", false],
    ["the makers of robots", false],
  ])("isAgentCreationRequest(%j) is %s", (text, yes) => {
    expect(isAgentCreationRequest(text)).toBe(yes);
  });
});

describe("createAgentsFromText", () => {
  const text = "Create two agents: Scout — finds leads, Atlas — writes copy";

  it("the presenter creates them from the whole request: no bot one by one", async () => {
    const fromRequest = vi.fn(async () => true);
    const createBot = vi.fn(async () => undefined);
    await expect(createAgentsFromText(text, fromRequest, createBot)).resolves.toMatchObject({ via: "request" });
    expect(fromRequest).toHaveBeenCalledWith(text);
    expect(createBot).not.toHaveBeenCalled();
  });

  it.each([
    ["not supported", async () => false],
    ["failing", async () => Promise.reject(new Error("Create agents failed (500)"))],
  ])("request %s: one bot per agent, in order, a failed one reported", async (_case, fromRequest) => {
    const createBot = vi.fn(async (name: string) => {
      if (name === "Scout") throw new Error("Create bot failed (503)");
    });
    const result = await createAgentsFromText(text, fromRequest, createBot);
    expect(createBot.mock.calls).toEqual([["Scout"], ["Atlas"]]);
    expect(result.via).toBe("each");
    expect(result.failed.map((failure) => failure.name)).toEqual(["Scout"]);
  });

  it("a message asking for no agents creates nothing", async () => {
    const fromRequest = vi.fn(async () => true);
    const createBot = vi.fn(async () => undefined);
    await expect(createAgentsFromText("Hello team, we need more coffee", fromRequest, createBot)).resolves.toEqual({
      agents: [],
      via: "none",
      failed: [],
    });
    expect(fromRequest).not.toHaveBeenCalled();
    expect(createBot).not.toHaveBeenCalled();
  });
});
