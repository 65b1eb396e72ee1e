// Support tickets in Chromium on the harness page, against the test tenant's directory on another
// loopback origin (so every call is preceded by a CORS preflight): a photo-sized screenshot filed
// within its limit with a factory card, a move by an id that must travel encoded, and the offline
// board when the directory is unreachable or refuses cross-origin requests, with the notification
// in a plain browser and through the desktop program's notification plugin.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { addFakeBridge } from "./support/fake-bridge-page";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const PANEL = { role: "support", identityPubkey: "a".repeat(64), activeBotChannelId: null };

// Notifications granted, and every one shown recorded.
async function recordNotifications(page: Page) {
  await page.addInitScript(() => {
    const shown: { title: string; body?: string }[] = [];
    (window as unknown as { shownNotifications: typeof shown }).shownNotifications = shown;
    class RecordingNotification {
      static permission = "granted";
      static requestPermission = () => Promise.resolve("granted");
      constructor(title: string, options?: NotificationOptions) {
        shown.push({ title, body: options?.body });
      }
    }
    (window as unknown as { Notification: unknown }).Notification = RecordingNotification;
  });
}

const shownNotifications = (page: Page) => page.evaluate(() => (window as unknown as { shownNotifications: unknown[] }).shownNotifications);

async function mountPanel(page: Page) {
  await page.evaluate((props) => window.tickets.mountTicketsPanel(props), PANEL);
  await page.getByTestId("tickets-kanban-board").waitFor();
}

const cardIds = (page: Page, status: string) =>
  page
    .getByTestId(`tickets-column-${status}`)
    .locator("[data-testid^=ticket-card-]")
    .evaluateAll((cards) => cards.map((c) => (c as HTMLElement).dataset.testid!.slice("ticket-card-".length)));

async function fileTicket(page: Page, title: string, screenshot?: Buffer) {
  await page.getByTestId("tickets-toggle-form").click();
  await page.getByTestId("tickets-input-title").fill(title);
  await page.getByTestId("tickets-input-repro").fill("Open the sidebar and watch it");
  if (screenshot) {
    await page.getByTestId("tickets-input-screenshot").setInputFiles({ name: "shot.jpg", mimeType: "image/jpeg", buffer: screenshot });
    await page.getByAltText("Screenshot to send").waitFor({ timeout: 30_000 });
  }
  await page.getByTestId("tickets-submit-button").click();
  await page.getByTestId("tickets-submit-message").waitFor();
  return page.getByTestId("tickets-submit-message").textContent();
}

describe("support tickets in Chromium", { timeout: 90_000 }, () => {
  let run: TenantHarness;
  beforeAll(async () => {
    run = await startTenantHarness();
  }, 120_000);
  afterAll(async () => {
    await run?.close();
  });
  beforeEach(() => run.tenant.reset());

  test("online: a 4,000 × 3,000 photo arrives within its limit, with the factory card and the notice", async () => {
    await run.tenant.directorySeed({ factoryCardUrl: "https://board.example/cards/<id>" });
    const page = await run.openPage({ pointed: true, setup: recordNotifications });
    const photo = Buffer.from(await page.evaluate(() => window.tickets.photoLikeJpegBase64(4000, 3000)), "base64");
    expect(photo.length).toBeGreaterThan(1_200_000);
    expect(photo.length).toBeLessThan(5_000_000);
    await mountPanel(page);

    expect(await fileTicket(page, "Sidebar flickers", photo)).toBe("Ticket submitted — surfaced on the Velkor factory board.");
    const [ticket] = (await run.tenant.directory()).tickets as { id: string; screenshotDataUrl: string; factoryCardUrl: string }[];
    expect(ticket!.screenshotDataUrl.length).toBeLessThanOrEqual(1_200_000);
    expect(ticket!.screenshotDataUrl).toMatch(/^data:image\/(webp|jpeg);base64,/);
    const size = await page.evaluate((url) => window.tickets.dataUrlImageSize(url), ticket!.screenshotDataUrl);
    expect(Math.max(size.width, size.height)).toBeLessThanOrEqual(2560);
    expect(size.width / size.height).toBeCloseTo(4 / 3, 2);

    const link = page.getByTestId(`ticket-factory-link-${ticket!.id}`);
    await link.waitFor();
    expect(await link.getAttribute("href")).toBe(`https://board.example/cards/${ticket!.id}`);
    expect(await cardIds(page, "open")).toEqual([ticket!.id]);
    expect(await shownNotifications(page)).toEqual([
      { title: "Support ticket submitted", body: "MEDIUM · shell\nSidebar flickers\nFactory card created — open Trello for quick fix." },
    ]);
    const [post] = await run.tenant.directoryRequests({ method: "POST" });
    expect(post!.headers).toMatchObject({ "x-platform-role": "support", "x-community-host": run.tenant.host, "content-type": "application/json" });
    expect(post!.headers["x-platform-pubkey"]).toBeUndefined();
  });

  test("an id with a slash is sent encoded and moves the right ticket", async () => {
    await run.tenant.directorySeed({
      tickets: [{ id: "team/42", title: "Old report", repro: "x", severity: "low", area: "host", status: "open", createdAt: "2026-01-01T00:00:00.000Z" }],
    });
    const page = await run.openPage({ pointed: true });
    await mountPanel(page);
    await page.getByLabel("Status for Old report").selectOption("done");
    const [patch] = await run.tenant.directoryRequests({ method: "PATCH", count: 1 });
    expect([patch!.path, patch!.params]).toEqual(["/directory/support-tickets/team%2F42", { ticketId: "team/42" }]);
    await page.waitForFunction(() => document.querySelector('[data-testid="tickets-column-done"] [data-testid="ticket-card-team/42"]') !== null);
    expect(((await run.tenant.directory()).tickets[0] as { status: string }).status).toBe("done");
  });

  test.each([
    ["unreachable", { down: true }],
    ["refusing cross-origin requests", { corsOff: true }],
  ])("with the directory %s the ticket is kept on this device, first under Open, after a reload too", async (_, switches) => {
    const page = await run.openPage({ pointed: true, setup: recordNotifications });
    await run.tenant.directorySwitch(switches);
    await mountPanel(page);
    // Kept here and not sent: the member reads so, and no "submitted" notice claims otherwise.
    expect(await fileTicket(page, "Offline report")).toBe("Not sent: the directory could not be reached, so the ticket was saved on this device only.");
    const [id] = await cardIds(page, "open");
    expect(id).toMatch(/^local-\d+-[0-9a-z]{6}$/);
    expect(await shownNotifications(page)).toEqual([]);

    await page.reload();
    await page.waitForFunction(() => window.platformReady === true);
    await mountPanel(page);
    await page.getByTestId(`ticket-card-${id}`).waitFor();
    expect(await cardIds(page, "open")).toEqual([id]);
    expect((await run.tenant.directory()).tickets).toEqual([]);
  });

  test("in the desktop program the notice goes to the notification plugin with its three lines", async () => {
    let bridge: Awaited<ReturnType<typeof addFakeBridge>> | undefined;
    const page = await run.openPage({
      pointed: true,
      setup: async (p) => {
        bridge = await addFakeBridge(p, {
          "plugin:app|version": { ok: "3.1.0" },
          "plugin:notification|is_permission_granted": { ok: true },
          "plugin:notification|notify": { ok: null },
        });
      },
    });
    await mountPanel(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="tickets-auto-context"]')?.textContent === "v3.1.0 · Ostra");
    expect(await fileTicket(page, "Desk stuck")).toBe("Ticket submitted — visible on the board below.");
    await page.waitForFunction(() => (window.__fakeBridge?.calls ?? []).some((c) => c.cmd === "plugin:notification|notify"));
    const notify = (await bridge!.calls()).filter((c) => c.cmd === "plugin:notification|notify");
    expect(notify.map((c) => c.args)).toEqual([{ options: { title: "Support ticket submitted", body: "MEDIUM · shell\nDesk stuck\nQueued on factory board." } }]);
    expect((await run.tenant.directory()).tickets[0]).toMatchObject({ title: "Desk stuck", appVersion: "3.1.0", selectedBot: "Ostra" });
  });
});
