import { describe, expect, test } from "vitest";
import {
  parseApproval,
  parseComputerJoin,
  parsePresenterBot,
  parsePresenterBots,
  parsePresenterEvent,
  parsePresenterHealth,
  parsePresenterMessage,
} from "./presenterRecords";

const handle = {
  id: "h1",
  tenant: "acme",
  class: "team",
  execUrl: "https://desk.example/exec",
  hostUrl: "https://desk.example/host",
  viewerUrl: "https://desk.example/view",
};

describe("presenter records refused with the contract's texts", () => {
  test.each<[string, () => unknown, string]>([
    ["message not an object", () => parsePresenterMessage("hi"), "PresenterMessage must be an object"],
    ["message id missing", () => parsePresenterMessage({ role: "bot" }), "PresenterMessage.id must be a string"],
    ["message id blank", () => parsePresenterMessage({ id: "  ", role: "bot" }), "PresenterMessage.id is empty"],
    ["message role", () => parsePresenterMessage({ id: "m", role: "agent" }), 'PresenterMessage.role must be "bot" or "user"'],
    ["bot not an object", () => parsePresenterBot(null), "PresenterBot must be an object"],
    ["bot without name", () => parsePresenterBot({ id: "b" }), "PresenterBot.name must be a string"],
    ["bot id blank", () => parsePresenterBot({ id: " ", name: "Scout" }), "PresenterBot.id is empty"],
    ["bots answer without list", () => parsePresenterBots({ bots: {} }), "bots response must include a bots array"],
    ["one bad bot fails the list", () => parsePresenterBots({ bots: [{ id: "a", name: "A" }, { id: "b" }] }), "PresenterBot.name must be a string"],
    ["join not an object", () => parseComputerJoin([]), "computer join must be an object"],
    ["join without handle", () => parseComputerJoin({ joinUrl: "https://x" }), "computer join handle missing"],
    ["handle not an object", () => parseComputerJoin({ handle: "h" }), "ComputerHandle must be an object"],
    ["handle tenant", () => parseComputerJoin({ handle: { ...handle, tenant: 7 } }), "ComputerHandle.tenant must be a string"],
    ["handle class", () => parseComputerJoin({ handle: { ...handle, class: "shared" } }), 'ComputerHandle.class must be "team" or "private"'],
    ["handle exec URL", () => parseComputerJoin({ handle: { ...handle, execUrl: "ftp://x/y" } }), "ComputerHandle.execUrl must be an http(s) URL"],
    ["handle viewer script", () => parseComputerJoin({ handle: { ...handle, viewerUrl: "javascript:alert(1)" } }), "ComputerHandle.viewerUrl must be an http(s) URL"],
    ["handle host URL empty", () => parseComputerJoin({ handle: { ...handle, hostUrl: "" } }), "ComputerHandle.hostUrl is empty"],
    ["join null", () => parseComputerJoin(null), "computer join must be an object"],
    ["handle null", () => parseComputerJoin({ handle: null }), "computer join handle missing"],
    ["handle a list", () => parseComputerJoin({ handle: [handle] }), "ComputerHandle must be an object"],
    ["handle without id", () => parseComputerJoin({ handle: { ...handle, id: undefined } }), "ComputerHandle.id must be a string"],
    ["handle viewer a number, the first field wrong", () => parseComputerJoin({ handle: { ...handle, tenant: " ", viewerUrl: 5 } }), "ComputerHandle.tenant is empty"],
    ["message event thread", () => parsePresenterEvent({ kind: "message", message: { id: "m", role: "bot" } }), "sse.message.threadId must be a string"],
    ["step event thread", () => parsePresenterEvent({ kind: "step", threadId: " ", step: { id: "s", name: "n" } }), "sse.step.threadId is empty"],
    ["approval missing", () => parseApproval(undefined), "approval missing"],
    ["approval without bot", () => parseApproval({ id: "a" }), "approval id/botId missing"],
  ])("%s", (_name, read, text) => {
    expect(read).toThrow(new Error(text));
  });
});

test("a bot is read with its defaults; unreadable messages and steps are left out", () => {
  expect(
    parsePresenterBot({
      id: " b1 ",
      name: " Scout ",
      busy: "yes",
      unread: true,
      activity: "sleeping",
      spec: { pubkey: " ABC " },
      pubkey: "ignored",
      messages: [{ id: "m1", role: "bot", text: "hi", at: 5 }, { id: "m2", role: "robot" }, { id: "m3", role: "user", roomEventId: " ev3 " }],
      liveSteps: [{ id: "s1", name: "" }],
    }),
  ).toEqual({
    id: "b1",
    name: "Scout",
    threadId: "b1",
    title: "",
    description: "",
    unread: true,
    busy: false,
    activity: "idle",
    pubkey: "ABC",
    messages: [
      { id: "m1", role: "bot", kind: "text", text: "hi", at: 5, roomEventId: "m1" },
      { id: "m3", role: "user", kind: "text", text: "", at: 0, roomEventId: "ev3" },
    ],
  });
  expect(parsePresenterBot({ id: "b", name: "B", pubkey: "  ", liveSteps: [{ id: "s", name: "Look", ok: 0, detail: " d ", status: "odd" }] })).toMatchObject({
    liveSteps: [{ id: "s", name: "Look", ok: true, detail: "d" }],
  });
  expect(parsePresenterBot({ id: "b", name: "B", pubkey: "  " })).not.toHaveProperty("pubkey");
});

describe("the join address the desk frame opens", () => {
  test.each([
    ["https://desk.example/s/tok?view=1", "https://desk.example/s/tok?view=1"],
    ["  HTTPS://Desk.Example/s/x  ", "https://desk.example/s/x"],
    ["javascript:alert(document.domain)", "https://desk.example/view"],
    ["data:text/html,<script>1</script>", "https://desk.example/view"],
    ["/s/relative", "https://desk.example/view"],
    ["", "https://desk.example/view"],
    [undefined, "https://desk.example/view"],
  ])("%j gives %j", (joinUrl, expected) => {
    expect(parseComputerJoin({ joinUrl, handle }).joinUrl).toBe(expected);
  });
});

test("events: unknown kinds ignored, defaults filled, a step event without a valid step dropped", () => {
  expect(parsePresenterEvent({ kind: "typing" })).toBeNull();
  expect(parsePresenterEvent("ping")).toBeNull();
  expect(parsePresenterEvent({ kind: "hello", cursor: " c7 " })).toEqual({ kind: "hello", cursor: "c7", resumed: false });
  expect(parsePresenterEvent({ kind: "computer" })).toEqual({ kind: "computer", botId: "", state: "disconnected" });
  expect(parsePresenterEvent({ kind: "step", threadId: "t", step: { id: "s" } })).toBeNull();
  expect(parsePresenterEvent({ kind: "step", threadId: "t", step: { id: "s", name: "Open" } })).toEqual({
    kind: "step",
    threadId: "t",
    step: { id: "s", name: "Open", ok: true },
  });
});

test("approvals and health with their defaults", () => {
  expect(parseApproval({ id: "a", botId: "b", kind: "email", status: "maybe" }, () => 99)).toEqual({
    id: "a",
    botId: "b",
    kind: "computer",
    summary: "Needs your approval",
    status: "pending",
    createdAt: 99,
  });
  expect(parseApproval({ id: "a", botId: "b", kind: "connector", connectorId: "github", action: 3, status: "denied", createdAt: 5 })).toEqual({
    id: "a",
    botId: "b",
    kind: "connector",
    summary: "Needs your approval",
    status: "denied",
    createdAt: 5,
    connectorId: "github",
  });
  expect([parsePresenterHealth({ app: "presenter-api" }), parsePresenterHealth("x")]).toEqual([
    { app: "presenter-api", connected: true },
    { app: "unknown", connected: false },
  ]);
});
