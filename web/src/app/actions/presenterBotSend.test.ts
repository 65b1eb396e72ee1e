import { describe, expect, test, vi } from "vitest";
import { BOT_SEND_NEEDS_CHAT, BOT_SEND_NO_BOT, sendToPresenterBot, type PresenterBotSendDeps } from "./presenterBotSend";

const scout = { id: "scout", name: "Scout" };

function deps(change: Partial<PresenterBotSendDeps> = {}): PresenterBotSendDeps {
  return {
    bot: scout,
    connected: true,
    ensureBotChannel: vi.fn(() => Promise.resolve("scout-dm")),
    send: vi.fn(() => Promise.resolve()),
    bumpRefresh: vi.fn(),
    ...change,
  };
}

describe("sendToPresenterBot", () => {
  test("the message and its attachment's line and tag go to the bot's channel, then the lists refresh", async () => {
    const d = deps();
    const image = { url: "https://media.example/a.png", type: "image/png", sha256: "a".repeat(64), size: 10 };
    await sendToPresenterBot("Look at this", [image], d);
    expect(d.ensureBotChannel).toHaveBeenCalledWith(scout);
    const [channelId, content, tags] = vi.mocked(d.send).mock.calls[0]!;
    expect([channelId, (content as string).startsWith("Look at this\n")]).toEqual(["scout-dm", true]);
    expect((tags as string[][])[0]?.[0]).toBe("imeta");
    expect(d.bumpRefresh).toHaveBeenCalledTimes(1);
  });

  test.each<[string, Partial<PresenterBotSendDeps>, string]>([
    ["the relay is down, though the presenter is connected", { connected: false }, BOT_SEND_NEEDS_CHAT],
    ["no bot is selected", { bot: undefined }, BOT_SEND_NO_BOT],
  ])("nothing is sent when %s, and the send fails with the reason", async (_, change, reason) => {
    const d = deps(change);
    await expect(sendToPresenterBot("hello", [], d)).rejects.toThrow(reason);
    expect(d.ensureBotChannel).not.toHaveBeenCalled();
    expect(d.send).not.toHaveBeenCalled();
    expect(d.bumpRefresh).not.toHaveBeenCalled();
  });

  test("a failed send is passed on and nothing is bumped", async () => {
    const d = deps({ send: () => Promise.reject(new Error("blocked: muted")) });
    await expect(sendToPresenterBot("hello", [], d)).rejects.toThrow("blocked: muted");
    expect(d.bumpRefresh).not.toHaveBeenCalled();
  });
});
