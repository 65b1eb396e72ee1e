import { afterEach, describe, expect, it, test, vi } from "vitest";
import { pseudoPubkey } from "../turnOwner";
import {
  MAX_UNFINISHED_TEMPLATE_GROUPS,
  UNFINISHED_TEMPLATE_GROUPS_KEY,
  applyTeamTemplate,
  forgetUnfinishedTemplateGroups,
  presenterBotsToTemplateBots,
  readTemplateSlots,
  validateTemplate,
  type TemplateBot,
} from "./teamTemplates";

const slot = (name: unknown, extra: Record<string, unknown> = {}) => ({ name, ...extra });
const owners = (slots: { defaultOwner: boolean }[]) => slots.map((s) => s.defaultOwner);

describe("validateTemplate", () => {
  test.each([
    ["the second spelling of a repeated name", "Pair", [slot("Lead"), slot(" lead ")], 'Duplicate Agent slot "lead".'],
    ["nine slots", "Big", Array.from({ length: 9 }, (_, i) => slot(`A${i}`)), "Team template can have at most 8 Agent slots."],
    ["one valid slot and one without a name", "Solo", [slot("Lead"), slot("  "), { role: "x" }, "Reviewer", null], "Team template needs at least two Agent slots."],
    ["slots that are no list", "Odd", { 0: slot("A"), 1: slot("B") }, "Team template needs at least two Agent slots."],
    ["a blank name (after the slots are fine)", "   ", [slot("A"), slot("B")], "Team template name is required."],
  ])("refuses %s", (_what, name, slots, text) => {
    expect(() => validateTemplate(name, slots)).toThrow(new Error(text));
  });

  it("cleans what it keeps: trimmed and cut to 80, role 'Agent' by default, the first owner mark only", () => {
    const long = "x".repeat(90);
    const clean = validateTemplate(`  ${long} `, [
      slot(" Lead ", { role: "  ", defaultOwner: "true" }),
      slot(long, { role: ` ${long}`, defaultOwner: true }),
      slot("Third", { role: "checks", defaultOwner: true }),
    ]);
    expect(clean.name).toBe("x".repeat(80));
    expect(clean.slots).toEqual([
      { name: "Lead", role: "Agent", defaultOwner: false },
      { name: "x".repeat(80), role: "x".repeat(80), defaultOwner: true },
      { name: "Third", role: "checks", defaultOwner: false },
    ]);
    expect(owners(validateTemplate("P", [slot("A"), slot("B")]).slots)).toEqual([true, false]);
  });

  it("reads a stored template leniently for showing it", () => {
    expect(readTemplateSlots("nope")).toEqual([]);
    expect(readTemplateSlots([slot("A"), 7, slot("B", { defaultOwner: true })]).map((s) => [s.name, s.defaultOwner])).toEqual([
      ["A", false],
      ["B", true],
    ]);
  });
});

test("presenter bots become template bots only with an id and a name", () => {
  expect(
    presenterBotsToTemplateBots([
      { id: "scout", name: " Scout ", pubkey: "AB" },
      { id: "  ", name: "Blank id" },
      { id: "nameless", name: "  " },
      { id: "plain", name: "Plain", pubkey: "" },
    ]),
  ).toEqual([
    { id: "scout", name: "Scout", pubkey: "AB" },
    { id: "plain", name: "Plain" },
  ]);
});

describe("applyTeamTemplate", () => {
  afterEach(forgetUnfinishedTemplateGroups);
  const KEY = "C".repeat(64);
  const template = {
    name: "  Research pair ",
    slots: [slot("Research", { role: "digs" }), slot("Writer", { defaultOwner: true }), slot("Editor")],
  };

  function services({ failJoinAt }: { failJoinAt?: number } = {}) {
    const log: string[] = [];
    const owners: unknown[] = [];
    let joins = 0;
    return {
      log,
      owners,
      createBot: async (name: string) => {
        log.push(`bot ${name}`);
        return name === "Writer" ? { id: "writer-1", name: " Writer One ", pubkey: ` ${KEY} ` } : { id: `${name.toLowerCase()}-1`, name: "" };
      },
      createChannel: async (name: string) => {
        log.push(`channel ${name}`);
        return "group-1";
      },
      joinMember: async (channelId: string, key: string) => {
        joins += 1;
        log.push(`join ${channelId} ${key}`);
        if (joins === failJoinAt) throw new Error("restricted: closed group");
      },
      setOwner: (channelId: string, owner: unknown) => owners.push([channelId, owner]),
    };
  }

  it("attaches an existing bot of the slot's name, makes the others in order, adds every key, sets the owner", async () => {
    const existing: TemplateBot[] = [
      { id: "ostra", name: "Editor" },
      { id: "res-7", name: "research " },
      { id: "res-8", name: "Research" },
    ];
    const s = services();
    const applied = await applyTeamTemplate({ template, existingBots: existing, groupName: "  ", ...s });

    expect(applied.plan.actions.map((a) => [a.kind, a.slot.name, a.kind === "attach" ? a.bot.id : null])).toEqual([
      ["attach", "Research", "res-7"],
      ["create", "Writer", null],
      ["attach", "Editor", "ostra"],
    ]);
    expect(s.log).toEqual([
      "bot Writer",
      "channel Research pair",
      `join group-1 ${pseudoPubkey("res-7")}`,
      `join group-1 ${KEY.toLowerCase()}`,
      `join group-1 ${pseudoPubkey("ostra")}`,
    ]);
    expect(applied.bots.map((b) => b.name)).toEqual(["research ", "Writer One", "Editor"]);
    const owner = { id: "writer-1", label: "Writer", pubkey: KEY.toLowerCase(), plane: "presenter", source: "derived" };
    expect(applied.owner).toEqual(owner);
    expect(s.owners).toEqual([["group-1", owner]]);
    expect(applied.channelId).toBe("group-1");
  });

  it("names a made bot after its slot when the presenter gives no name; the built-in agent owns on the host", async () => {
    const s = services();
    const applied = await applyTeamTemplate({
      template: { name: "", slots: [slot("Scout", { defaultOwner: true }), slot("Lead")] },
      existingBots: [{ id: "ostra", name: "Lead" }],
      groupName: "",
      ...s,
      setOwner: null,
    });
    expect(applied.plan.channelName).toBe("Agent team");
    expect(applied.bots[0]).toEqual({ id: "scout-1", name: "Scout" });
    expect(applied.owner).toMatchObject({ id: "scout-1", pubkey: pseudoPubkey("scout-1"), plane: "presenter" });

    const hosted = await applyTeamTemplate({
      template: { name: "Host", slots: [slot("Lead", { defaultOwner: true }), slot("Scout")] },
      existingBots: [{ id: "ostra", name: "Lead" }],
      groupName: " Night crew ",
      ...services(),
    });
    expect(hosted.plan.channelName).toBe("Night crew");
    expect(hosted.owner).toMatchObject({ id: "ostra", label: "Lead", plane: "host" });
  });

  it("stops at the first refused member with its text: no owner is set", async () => {
    const s = services({ failJoinAt: 2 });
    await expect(applyTeamTemplate({ template, existingBots: [], groupName: "G", ...s })).rejects.toThrow(
      "You do not have permission to add members to this channel.",
    );
    expect(s.log.filter((line) => line.startsWith("join"))).toHaveLength(2);
    expect(s.owners).toEqual([]);
  });

  it("a retry after a refused member fills the group the failed apply made; once done, the next apply makes a new one", async () => {
    let groups = 0;
    const failing = services({ failJoinAt: 2 });
    const counted = (s: ReturnType<typeof services>) => ({
      ...s,
      createChannel: async (name: string) => {
        groups += 1;
        await s.createChannel(name);
        return `group-${groups}`;
      },
    });
    const input = { template: { ...template, id: "t-7" }, existingBots: [], groupName: "Crew", scope: "acme.tavrin.test" };
    await expect(applyTeamTemplate({ ...input, ...counted(failing) })).rejects.toThrow();
    // Another community's apply of the same template is not this one's retry.
    const elsewhere = await applyTeamTemplate({ ...input, scope: "beta.tavrin.test", ...counted(services()) });
    expect(elsewhere.channelId).toBe("group-2");

    const retry = services();
    const applied = await applyTeamTemplate({ ...input, ...counted(retry) });
    expect(applied.channelId).toBe("group-1");
    expect(retry.log.filter((line) => line.startsWith("channel"))).toEqual([]);
    expect(retry.log.filter((line) => line.startsWith("join"))).toHaveLength(3);
    expect(retry.owners).toEqual([["group-1", applied.owner]]);

    const again = await applyTeamTemplate({ ...input, ...counted(services()) });
    expect([again.channelId, groups]).toEqual(["group-3", 3]);
  });

  describe("the group of a failed apply, kept on this device", () => {
    const input = { template: { ...template, id: "t-7" }, existingBots: [], groupName: "Crew", scope: "acme.tavrin.test" };
    const groupsMade = (...runs: ReturnType<typeof services>[]) => runs.flatMap((run) => run.log.filter((line) => line.startsWith("channel")));

    it("a retry after a reload fills the group the failed apply made: one group; done, nothing of it stays", async () => {
      const failing = services({ failJoinAt: 2 });
      await expect(applyTeamTemplate({ ...input, ...failing })).rejects.toThrow();
      vi.resetModules();
      const reloaded = await import("./teamTemplates");
      const retry = services();
      const applied = await reloaded.applyTeamTemplate({ ...input, ...retry });
      expect(applied.channelId).toBe("group-1");
      expect(groupsMade(failing, retry)).toHaveLength(1);
      expect(Object.keys(localStorage).filter((key) => localStorage.getItem(key)?.includes("group-1"))).toEqual([]);
    });

    test.each(["{oops", "[1, 2]", JSON.stringify({ [JSON.stringify(["acme.tavrin.test", "t-7", "Research pair", "Crew"])]: 5 })])(
      "a kept record that reads %s counts as none: the apply makes its group",
      async (text) => {
        localStorage.setItem(UNFINISHED_TEMPLATE_GROUPS_KEY, text);
        const s = services();
        await expect(applyTeamTemplate({ ...input, ...s })).resolves.toMatchObject({ channelId: "group-1" });
        expect(groupsMade(s)).toHaveLength(1);
      },
    );

    it(`keeps the newest ${MAX_UNFINISHED_TEMPLATE_GROUPS} failed applies: the oldest one's retry makes a group anew`, async () => {
      const failed = (n: number) => ({ ...input, template: { ...template, id: `t-${n}` } });
      for (let n = 0; n <= MAX_UNFINISHED_TEMPLATE_GROUPS; n++) await expect(applyTeamTemplate({ ...failed(n), ...services({ failJoinAt: 1 }) })).rejects.toThrow();
      const oldest = services();
      const newest = services();
      await applyTeamTemplate({ ...failed(0), ...oldest });
      await applyTeamTemplate({ ...failed(MAX_UNFINISHED_TEMPLATE_GROUPS), ...newest });
      expect([groupsMade(oldest).length, groupsMade(newest).length]).toEqual([1, 0]);
    });
  });

  it("checks the slots before anything is made", async () => {
    const s = services();
    await expect(applyTeamTemplate({ template: { name: "T", slots: [slot("Only")] }, existingBots: [], groupName: "", ...s })).rejects.toThrow(
      "Team template needs at least two Agent slots.",
    );
    expect(s.log).toEqual([]);
  });
});
