// The agent views on the chat rig, on the live model against a test tenant: a bot renamed in its
// profile editor reaches the directory as PUT "/bots/<encoded id>/display-name", a toggled data
// class as PUT "/brain/access-matrix/bots/<id>", a member who is no admin only sees the grants,
// and a file attached in the built-in agent's conversation goes to the media server and comes
// back with the message (AGENT_VIEWS_SCREENSHOT=<file.png> also saves the conversation then).
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startChatRig, waitForChatRig, type RunningChatRig } from "./support/chat-rig";
import { tenantBuildValues } from "./support/community";
import { createTenant, type Tenant } from "./support/tenant";

const WAIT = { timeout: 15_000 };

const BOT = "night shift/β";
type Message = { id: string; pubkey: string; content: string; tags: string[][] };

describe("agent views on the live model", () => {
  let tenant: Tenant;
  let rig: RunningChatRig;
  let page: Page;
  let pubkey: string;

  beforeAll(async () => {
    tenant = await createTenant();
    await tenant.directorySeed({ bots: [{ id: BOT, slug: "night-shift", displayName: "Night shift" }] });
    rig = await startChatRig([tenant], tenantBuildValues());
    ({ page, pubkey } = await rig.open({ communities: [tenant], screen: "agents", query: { bot: BOT, label: "Night shift" } }));
    await waitForChatRig(page, (s) => s.connectionState === "connected" && s.activeChannelId && !s.messagesLoading);
    await page.waitForSelector('[data-testid="presenter-chat"]');
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    await tenant?.close();
  });

  const openProfile = async () => {
    await page.getByTestId("rig-open-profile").click();
    await page.getByTestId("bot-profile-panel").waitFor();
  };
  const closeProfile = async () => {
    await page.getByTestId("bot-profile-back").click();
    await page.getByTestId("bot-profile-overlay").waitFor({ state: "detached" });
  };

  test("a rename reaches the directory under the encoded bot id", async () => {
    await tenant.directorySeed({ members: [{ pubkey, appRole: "admin", displayName: "Ann", email: "ann@example.com" }] });
    await openProfile();
    await page.getByTestId("bot-profile-name").fill("Night Owl");
    // The editor shares the name it opened with after 400 ms as well: on a busy machine that write
    // comes before the typed one, so the test waits for the typed name's.
    const renamed = async () =>
      (await tenant.directoryRequests({ route: "PUT /bots/:botId/display-name" })).filter((put) => put.body?.includes("Night Owl"));
    await expect.poll(async () => (await renamed()).length, WAIT).toBeGreaterThan(0);
    const last = (await renamed()).at(-1)!;
    expect(last.path).toBe("/directory/bots/night%20shift%2F%CE%B2/display-name");
    expect(last.params).toEqual({ botId: BOT });
    expect(JSON.parse(last.body ?? "{}")).toEqual({ displayName: "Night Owl" });
    expect(last.status).toBe(200);
    await closeProfile();
    const state = await tenant.directory();
    expect(state.bots.find((b) => b.id === BOT)?.displayName).toBe("Night Owl");
  });

  test("a toggled data class is written for the bot and stays checked", async () => {
    await tenant.directorySeed({ members: [{ pubkey, appRole: "admin", displayName: "Ann", email: "ann@example.com" }] });
    await openProfile();
    await page.getByTestId("bot-profile-data-access").click();
    const channels = page.getByTestId("bot-data-access-matrix").getByRole("checkbox", { name: "Night Owl Channels" });
    await channels.waitFor();
    expect(await channels.isChecked()).toBe(false);
    await channels.click();
    const [put] = await tenant.directoryRequests({ route: "PUT /brain/access-matrix/bots/:botId", count: 1 });
    expect(put?.path).toBe("/directory/brain/access-matrix/bots/night%20shift%2F%CE%B2");
    expect(JSON.parse(put?.body ?? "{}").grants).toMatchObject({ ai_chat: true, channels: true });
    expect(put?.status).toBe(200);
    await expect.poll(() => channels.isChecked()).toBe(true);
    expect(await page.getByTestId("bot-data-access-readonly").count()).toBe(0);
    // Escape closes the dialog first, then the editor.
    await page.keyboard.press("Escape");
    await page.getByTestId("bot-data-access-modal").waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await page.getByTestId("bot-profile-overlay").waitFor({ state: "detached" });
  });

  test("a member who is no admin sees the grants read-only", async () => {
    await tenant.directorySeed({ members: [{ pubkey, appRole: "support", displayName: "Ann", email: "ann@example.com" }] });
    await openProfile();
    await page.getByTestId("bot-profile-data-access").click();
    const line = page.getByTestId("bot-data-access-readonly");
    await line.waitFor();
    expect(await line.textContent()).toBe("View only — only community admins can change bot grants.");
    const boxes = page.getByTestId("bot-data-access-matrix").getByRole("checkbox");
    expect(await boxes.evaluateAll((els) => els.map((el) => (el as HTMLInputElement).disabled))).toEqual(Array(6).fill(true));
    await page.getByTestId("bot-data-access-close").click();
    await closeProfile();
  });

  test("an attachment uploads to the media server and comes back with the message", async () => {
    const png = readFileSync(new URL("./fixtures/media/edited.png", import.meta.url));
    const before = (await tenant.uploads()).length;
    await page.getByTestId("channel-composer-file").setInputFiles({ name: "chart.png", mimeType: "image/png", buffer: png });
    await page.getByTestId("channel-composer-attachments").getByText("chart.png").waitFor();
    const uploads = await tenant.uploads({ count: before + 1 });
    // Images are re-encoded before they leave (metadata stripped), so the size is not the file's.
    expect(uploads.at(-1)).toMatchObject({ type: "image/png", uploader: pubkey });

    await page.getByTestId("presenter-chat-input").fill("the weekly chart");
    await page.getByTestId("presenter-chat-send").click();
    const state = await waitForChatRig(page, (s) => (s.messages as Message[]).some((m) => m.content.startsWith("the weekly chart")));
    const sent = (state.messages as Message[]).find((m) => m.content.startsWith("the weekly chart"))!;
    expect(sent.tags.some((t) => t[0] === "imeta" && t.includes(`x ${uploads.at(-1)!.sha256}`))).toBe(true);
    const row = page.getByTestId(`chat-row-${sent.id}`);
    await row.getByTestId("chat-attachment-image").waitFor();
    expect(await row.getAttribute("data-chat-align")).toBe("self");
    await page.locator('[data-testid^="chat-row-pending:"]').waitFor({ state: "detached" });
    expect(await page.getByTestId("presenter-chat-working").count()).toBe(0);
    const shot = process.env.AGENT_VIEWS_SCREENSHOT;
    if (shot) await page.screenshot({ path: shot });
  });
});
