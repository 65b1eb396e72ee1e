import { describe, expect, it, vi } from "vitest";
import { APPLY_FAILED, APPLY_NEEDS_CHAT, applyTemplateFromShell, type TemplateApplyDeps } from "./templateApply";

const TEMPLATE = { id: "t1", name: "Pair", slots: [{ name: "Lead" }, { name: "Scout" }], createdAt: "", updatedAt: "" };

function deps(overrides: Partial<TemplateApplyDeps> = {}) {
  const trail: string[] = [];
  const d: TemplateApplyDeps = {
    connected: true,
    presenterBots: [{ id: "lead", name: "Lead", pubkey: "" }],
    createBot: vi.fn(async (name: string) => ({ id: name.toLowerCase() })),
    createPrivateChannel: vi.fn(async () => "g-1"),
    joinMember: vi.fn(async () => undefined),
    setApplying: (on) => trail.push(`applying ${on}`),
    setError: (text) => trail.push(`error ${text}`),
    onApplied: (id) => trail.push(`opened ${id}`),
    ...overrides,
  };
  return { d, trail };
}

describe("applying a template from the shell", () => {
  it("refuses without the community chat, touching nothing", async () => {
    const { d, trail } = deps({ connected: false });
    await expect(applyTemplateFromShell(TEMPLATE, "Pair", d)).rejects.toThrow(APPLY_NEEDS_CHAT);
    expect(trail).toEqual([`error ${APPLY_NEEDS_CHAT}`]);
    expect(d.createPrivateChannel).not.toHaveBeenCalled();
  });

  it("clears the last error, reuses the presenter's bot, and opens the group", async () => {
    const { d, trail } = deps();
    const applied = await applyTemplateFromShell(TEMPLATE, "Pair", d);
    expect(trail).toEqual(["applying true", "error null", "opened g-1", "applying false"]);
    expect(d.createBot).toHaveBeenCalledTimes(1);
    expect(d.createBot).toHaveBeenCalledWith("Scout");
    expect(applied.owner.id).toBe("lead");
  });

  it.each([
    ["the failure's own text", new Error("presenter down"), "presenter down"],
    ["a failure without text", new Error(" "), APPLY_FAILED],
  ])("keeps %s and passes the failure on", async (_what, failure, text) => {
    const { d, trail } = deps({ createPrivateChannel: () => Promise.reject(failure) });
    await expect(applyTemplateFromShell(TEMPLATE, "Pair", d)).rejects.toBe(failure);
    expect(trail).toEqual(["applying true", "error null", `error ${text}`, "applying false"]);
  });
});
