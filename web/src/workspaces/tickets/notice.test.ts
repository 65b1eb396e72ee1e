import { afterEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../../test/fake-bridge";
import { rememberNotificationPermission } from "../../platform/notifications";
import { LAST_FACTORY_TICKET_KEY, notifyTicketSubmitted, ticketContext, ticketNoticeBody } from "./notice";
import type { SupportTicket } from "./model";

afterEach(() => {
  vi.unstubAllGlobals();
  sessionStorage.clear();
});

describe("ticketContext", () => {
  test.each<[string | null | undefined, string]>([
    [undefined, "Ostra"],
    ["   ", "Ostra"],
    ["ostra", "Ostra"],
    ["seed-bot-platform", "Ostra"],
    ["  scout ", "scout"],
  ])("bot channel %j reads %j", async (channel, bot) => {
    expect((await ticketContext(channel)).selectedBot).toBe(bot);
  });

  test("the program's version in the desktop build, 0.1.4 when it cannot say", async () => {
    installFakeBridge({ "plugin:app|version": { ok: "2.4.0" } });
    expect((await ticketContext()).appVersion).toBe("2.4.0");
    installFakeBridge({ "plugin:app|version": { err: "gone" } });
    expect((await ticketContext()).appVersion).toBe("0.1.4");
  });
});

describe("the submission notice", () => {
  test.each<[Partial<SupportTicket>, string]>([
    [{ severity: "high", area: "chat", title: "Crash", factoryCardUrl: null }, "HIGH · chat\nCrash\nQueued on factory board."],
    [{ severity: "", area: "", title: "Crash", factoryCardUrl: "https://b.example/c/1" }, "MEDIUM · shell\nCrash\nFactory card created — open Trello for quick fix."],
  ])("%j", (ticket, body) => {
    expect(ticketNoticeBody(ticket as SupportTicket)).toBe(body);
  });

  test("in the desktop build goes to the notification plugin, and the factory card is remembered for the session", async () => {
    rememberNotificationPermission(false);
    const bridge = installFakeBridge({ "plugin:notification|is_permission_granted": { ok: true }, "plugin:notification|notify": { ok: null } });
    const ticket = { severity: "low", area: "bot", title: "Desk stuck", factoryCardUrl: "https://b.example/c/9" } as SupportTicket;
    await notifyTicketSubmitted(ticket);
    expect(bridge.callsOf("plugin:notification|notify")[0]?.args).toEqual({
      options: { title: "Support ticket submitted", body: "LOW · bot\nDesk stuck\nFactory card created — open Trello for quick fix." },
    });
    expect(sessionStorage.getItem(LAST_FACTORY_TICKET_KEY)).toBe("https://b.example/c/9");
  });
});
