import { describe, expect, test } from "vitest";
import { harnessEventReader, mergeHarnessEvent, mergePresenterEvents, presenterEventReader } from "./agentEvents";
import { readHarnessBotsAnswer, type HarnessBotsAnswer } from "./harnessClient";
import type { PresenterBot, PresenterEvent } from "./presenterTypes";

const sse = (value: unknown) => `event: x\ndata: ${JSON.stringify(value)}\n\n`;

describe("cutting streams into events", () => {
  test("an event split over two chunks is read once, when its blank line arrives", () => {
    const text = sse({ kind: "ping" }) + sse({ kind: "hello", cursor: "c1" });
    const cut = text.indexOf("cursor");
    const read = presenterEventReader();
    expect(read(text.slice(0, cut))).toEqual([{ kind: "ping" }]);
    expect(read(text.slice(cut))).toEqual([{ kind: "hello", cursor: "c1", resumed: false }]);
  });

  test("pieces without data, with broken JSON, or failing the presenter's rules are skipped", () => {
    const text = ": keep-alive\n\n" + "data: {broken\n\n" + sse({ kind: "bot", bot: { id: "b" } }) + sse({ kind: "future" }) + sse({ kind: "ping" }) + "data: {";
    const read = presenterEventReader();
    expect(read(text)).toEqual([{ kind: "ping" }]);
    // The unfinished rest waits for its blank line.
    expect(read('"kind":"ping"}\n\n')).toEqual([{ kind: "ping" }]);
    // The harness takes its events as they come.
    expect(harnessEventReader()(sse({ kind: "future", x: 1 }))).toEqual([{ kind: "future", x: 1 }]);
  });
});

describe("harness merges", () => {
  const answer = (): HarnessBotsAnswer => ({
    bots: [{ id: "ostra", name: "Ostra", threadId: "t1", busy: false, messages: [{ id: "m1" }] }],
    groups: [],
    computerControl: {},
  });

  test("a known message id, an unknown bot, an unchanged bot and other kinds give the same answer back", () => {
    const before = answer();
    for (const event of [
      { kind: "message", threadId: "t1", message: { id: "m1", text: "again" } },
      { kind: "bot", bot: { id: "rex", name: "Rex", busy: true } },
      { kind: "bot", bot: { id: "ostra", name: "Ostra", busy: false, title: "new title" } },
      { kind: "computer", state: "ready" },
      "junk",
    ]) {
      expect(mergeHarnessEvent(before, event)).toBe(before);
    }
  });

  test("a changed bot keeps its messages; the 41st message drops the oldest", () => {
    let merged = mergeHarnessEvent(answer(), { kind: "bot", bot: { id: "ostra", busy: true, messages: [] } });
    expect(merged?.bots[0]).toMatchObject({ busy: true, name: "Ostra", messages: [{ id: "m1" }] });
    for (let i = 2; i <= 41; i++) merged = mergeHarnessEvent(merged, { kind: "message", threadId: "t1", message: { id: `m${i}` } });
    const ids = merged?.bots[0]?.messages?.map((m) => m.id) ?? [];
    expect(ids).toHaveLength(40);
    expect([ids[0], ids.at(-1)]).toEqual(["m2", "m41"]);
  });
});

describe("harness merges of malformed answers and events", () => {
  test("a bot whose messages are no list takes messages; an event bot or message that fails its schema changes nothing", () => {
    const answer = readHarnessBotsAnswer({ bots: [{ id: "ostra", name: "Ostra", threadId: "t1", messages: "none" }] });
    const merged = mergeHarnessEvent(answer, { kind: "message", threadId: "t1", message: { id: "m1" } });
    expect(merged?.bots[0]?.messages).toEqual([{ id: "m1" }]);
    for (const event of [
      { kind: "bot", bot: { id: "ostra", name: 5, busy: true } },
      { kind: "bot", bot: null },
      { kind: "message", threadId: "t1", message: { id: 9 } },
      { kind: "message", threadId: "t1", message: "m2" },
    ]) {
      expect(mergeHarnessEvent(merged, event)).toBe(merged);
    }
    // Of a bot update only the well-typed fields are laid over.
    const busy = mergeHarnessEvent(merged, { kind: "bot", bot: { id: "ostra", busy: true, title: 3 } });
    expect(busy?.bots[0]).toMatchObject({ name: "Ostra", busy: true, messages: [{ id: "m1" }] });
    expect(busy?.bots[0]?.title).toBeUndefined();
  });
});

describe("presenter merges", () => {
  const bot = (over: Partial<PresenterBot> = {}): PresenterBot => ({
    id: "scout",
    name: "Scout",
    threadId: "t-scout",
    title: "",
    description: "",
    unread: false,
    busy: false,
    activity: "idle",
    messages: [{ id: "m1", role: "user", kind: "text", text: "hi", at: 1, roomEventId: "m1" }],
    ...over,
  });
  const message = (id: string, role: "bot" | "user"): PresenterEvent => ({
    kind: "message",
    threadId: "scout",
    message: { id, role, kind: "text", text: id, at: 2, roomEventId: id },
  });
  const step = (id: string, name: string): PresenterEvent => ({ kind: "step", threadId: "t-scout", step: { id, name, ok: true } });

  test("nothing new gives the same list back", () => {
    const before = [bot()];
    const events: PresenterEvent[] = [
      { kind: "hello", cursor: "", resumed: false },
      { kind: "ping" },
      { kind: "computer", botId: "scout", state: "ready" },
      message("m1", "bot"),
      { kind: "bot", bot: bot({ title: "renamed title", messages: [] }) },
    ];
    expect(mergePresenterEvents(before, events)).toBe(before);
  });

  test("an unknown bot is added; a known one replaced but keeps its messages", () => {
    const merged = mergePresenterEvents([bot()], [
      { kind: "bot", bot: bot({ id: "rex", name: "Rex", threadId: "t-rex", messages: [] }) },
      { kind: "bot", bot: bot({ name: "Scout II", messages: [] }) },
    ]);
    expect(merged.map((b) => [b.id, b.name, b.messages.length])).toEqual([
      ["scout", "Scout II", 1],
      ["rex", "Rex", 0],
    ]);
  });

  test("steps are replaced in place and make the bot busy; a bot message ends them; user messages clear unread", () => {
    let bots = mergePresenterEvents([bot()], [step("s1", "Open"), step("s2", "Read"), step("s1", "Open page")]);
    expect(bots[0]).toMatchObject({ busy: true, activity: "working", liveSteps: [{ id: "s1", name: "Open page" }, { id: "s2", name: "Read" }] });
    expect(mergePresenterEvents(bots, [step("s2", "Read")])).toBe(bots);
    bots = mergePresenterEvents(bots, [message("m2", "bot")]);
    expect(bots[0]).toMatchObject({ busy: false, activity: "idle", unread: true });
    expect(bots[0]).not.toHaveProperty("liveSteps");
    bots = mergePresenterEvents(bots, [message("m3", "user")]);
    expect(bots[0]?.unread).toBe(false);
  });

  test("the 81st message drops the oldest", () => {
    const events = Array.from({ length: 80 }, (_, i) => message(`n${i}`, "user"));
    const ids = mergePresenterEvents([bot()], events)[0]?.messages.map((m) => m.id) ?? [];
    expect(ids).toHaveLength(80);
    expect([ids[0], ids.at(-1)]).toEqual(["n0", "n79"]);
  });
});
