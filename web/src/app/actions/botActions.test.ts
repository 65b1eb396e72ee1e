import { describe, expect, test, vi } from "vitest";
import { deleteBot, type DeleteBotDeps } from "./botActions";

const scout = { id: "scout", name: "Scout" };

function deps(change: Partial<DeleteBotDeps> = {}) {
  const log: string[] = [];
  const d: DeleteBotDeps = {
    presenterBots: [scout],
    deleteBot: vi.fn((id: string) => {
      log.push(`delete ${id}`);
      return Promise.resolve();
    }),
    connected: true,
    botChannelIds: (bot) => [`dm-${bot.id}`, `${bot.id}-2`],
    leaveChannel: (id) => {
      log.push(`leave ${id}`);
      return id.endsWith("-2") ? Promise.reject(new Error("gone")) : Promise.resolve();
    },
    showsBotPage: (id) => id === "scout",
    navigateHome: () => log.push("home"),
    ...change,
  };
  return { d, log };
}

describe("deleteBot", () => {
  test("the presenter deletes it, its channels are left (a failed leave is ignored), its page goes home", async () => {
    const { d, log } = deps();
    await deleteBot("scout", d);
    expect(log).toEqual(["delete scout", "leave dm-scout", "leave scout-2", "home"]);
  });

  test.each(["ostra", "zezi-voz", "seed-bot-platform", "platform-bot"])("the built-in agent's id %s is never deleted", async (id) => {
    const { d, log } = deps();
    await deleteBot(id, d);
    expect(log).toEqual([]);
  });

  test.each<[string, Partial<DeleteBotDeps>, string[]]>([
    ["an unknown bot leaves no channel", { presenterBots: [] }, ["delete scout", "home"]],
    ["disconnected, no channel is left", { connected: false }, ["delete scout", "home"]],
    ["another page stays", { showsBotPage: () => false }, ["delete scout", "leave dm-scout", "leave scout-2"]],
  ])("%s", async (_, change, expected) => {
    const { d, log } = deps(change);
    await deleteBot("scout", d);
    expect(log).toEqual(expected);
  });

  test("a refused delete is ignored: nothing left, the page stays", async () => {
    const { d, log } = deps({ deleteBot: () => Promise.reject(new Error("presenter down")) });
    await expect(deleteBot("scout", d)).resolves.toBeUndefined();
    expect(log).toEqual([]);
  });
});
