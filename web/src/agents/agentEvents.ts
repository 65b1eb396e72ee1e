// The harness's and the presenter's live event streams: cutting the raw body text into events,
// and laying each event over the cached bots. A merge that changes nothing gives back the very
// list it was given, so the cache is not written and nothing re-renders.
import { parsePresenterEvent } from "./presenterRecords";
import type { AgentStep, PresenterBot, PresenterEvent } from "./presenterTypes";
import type { HarnessBot, HarnessBotsAnswer, HarnessMessage } from "./harnessClient";

export const HARNESS_MESSAGE_CAP = 40;
export const PRESENTER_MESSAGE_CAP = 80;

export interface ParsedChunk<E> {
  /** The unfinished rest, to put before the next chunk. */
  buffer: string;
  events: E[];
}

/**
 * Appends the chunk to the buffer and reads every finished event (up to a blank line): the JSON
 * of its first "data:" line. An event without such a line, or whose JSON does not parse, is
 * skipped.
 */
function cutEvents(buffer: string, chunk: string): ParsedChunk<unknown> {
  const pieces = (buffer + chunk).split("\n\n");
  const rest = pieces.pop() ?? "";
  const events: unknown[] = [];
  for (const piece of pieces) {
    const line = piece.split("\n").find((l) => l.startsWith("data:"));
    if (line === undefined) continue;
    try {
      events.push(JSON.parse(line.slice(5).trim()) as unknown);
    } catch {
      // Not JSON: skipped.
    }
  }
  return { buffer: rest, events };
}

/** Harness events are taken as they come. */
export function parseHarnessEvents(buffer: string, chunk: string): ParsedChunk<unknown> {
  return cutEvents(buffer, chunk);
}

/** Presenter events are checked; one that fails is dropped, as is a kind the page does not follow. */
export function parsePresenterEvents(buffer: string, chunk: string): ParsedChunk<PresenterEvent> {
  const cut = cutEvents(buffer, chunk);
  const events: PresenterEvent[] = [];
  for (const value of cut.events) {
    try {
      const event = parsePresenterEvent(value);
      if (event) events.push(event);
    } catch {
      // A malformed event is dropped; the stream goes on.
    }
  }
  return { buffer: cut.buffer, events };
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

const sameJson = (a: unknown, b: unknown): boolean => a === b || JSON.stringify(a) === JSON.stringify(b);

/** The harness's bots with one event laid over them. */
export function mergeHarnessEvent(answer: HarnessBotsAnswer | undefined, event: unknown): HarnessBotsAnswer | undefined {
  if (answer === undefined || !isObject(event)) return answer;
  if (event.kind === "bot") {
    const update = event.bot;
    if (!isObject(update) || typeof update.id !== "string") return answer;
    const index = answer.bots.findIndex((bot) => bot.id === update.id);
    if (index < 0) return answer;
    const old = answer.bots[index] as HarnessBot;
    if (old.busy === update.busy && old.name === update.name && old.unread === update.unread && sameJson(old.computer, update.computer)) {
      return answer;
    }
    const bots = answer.bots.slice();
    bots[index] = { ...old, ...update, id: old.id, messages: old.messages } as HarnessBot;
    return { ...answer, bots };
  }
  if (event.kind === "message") {
    const message = event.message;
    if (typeof event.threadId !== "string" || !isObject(message) || typeof message.id !== "string") return answer;
    let changed = false;
    const bots = answer.bots.map((bot) => {
      if (bot.threadId !== event.threadId) return bot;
      const messages = bot.messages ?? [];
      if (messages.some((m) => m.id === message.id)) return bot;
      changed = true;
      return { ...bot, messages: [...messages, message as HarnessMessage].slice(-HARNESS_MESSAGE_CAP) };
    });
    return changed ? { ...answer, bots } : answer;
  }
  return answer;
}

/** The desk state a harness event announces, if it is a "computer" event. */
export function harnessEventDeskState(event: unknown): unknown {
  return isObject(event) && event.kind === "computer" ? (event.state ?? null) : undefined;
}

const stepsJson = (steps: readonly AgentStep[] | undefined): string => JSON.stringify(steps ?? []);

const belongsTo = (bot: PresenterBot, threadId: string): boolean => bot.threadId === threadId || bot.id === threadId;

function withBotEvent(bots: PresenterBot[], update: PresenterBot): PresenterBot[] {
  const index = bots.findIndex((bot) => bot.id === update.id);
  if (index < 0) return [...bots, update];
  const old = bots[index] as PresenterBot;
  if (
    old.busy === update.busy &&
    old.name === update.name &&
    old.unread === update.unread &&
    old.activity === update.activity &&
    stepsJson(old.liveSteps) === stepsJson(update.liveSteps)
  ) {
    return bots;
  }
  const next = bots.slice();
  next[index] = { ...update, messages: old.messages };
  return next;
}

function withMessageEvent(bots: PresenterBot[], threadId: string, message: PresenterEvent & { kind: "message" }): PresenterBot[] {
  let changed = false;
  const next = bots.map((bot) => {
    if (!belongsTo(bot, threadId) || bot.messages.some((m) => m.id === message.message.id)) return bot;
    changed = true;
    const fromBot = message.message.role === "bot";
    const updated: PresenterBot = {
      ...bot,
      messages: [...bot.messages, message.message].slice(-PRESENTER_MESSAGE_CAP),
      unread: fromBot,
    };
    if (fromBot) {
      delete updated.liveSteps;
      updated.busy = false;
      updated.activity = "idle";
    }
    return updated;
  });
  return changed ? next : bots;
}

function withStepEvent(bots: PresenterBot[], threadId: string, step: AgentStep): PresenterBot[] {
  let changed = false;
  const next = bots.map((bot) => {
    if (!belongsTo(bot, threadId)) return bot;
    const steps = bot.liveSteps ?? [];
    const index = steps.findIndex((s) => s.id === step.id);
    if (bot.busy && bot.activity === "working" && index >= 0 && sameJson(steps[index], step)) return bot;
    changed = true;
    const liveSteps = index >= 0 ? steps.map((s, i) => (i === index ? step : s)) : [...steps, step];
    return { ...bot, liveSteps, busy: true, activity: "working" as const };
  });
  return changed ? next : bots;
}

/** The presenter's bots with one event laid over them. */
export function mergePresenterEvent(bots: PresenterBot[], event: PresenterEvent): PresenterBot[] {
  switch (event.kind) {
    case "bot":
      return withBotEvent(bots, event.bot);
    case "message":
      return withMessageEvent(bots, event.threadId, event);
    case "step":
      return withStepEvent(bots, event.threadId, event.step);
    default:
      return bots;
  }
}

/** The events of one chunk, in order. */
export function mergePresenterEvents(bots: PresenterBot[], events: readonly PresenterEvent[]): PresenterBot[] {
  let result = bots;
  for (const event of events) result = mergePresenterEvent(result, event);
  return result;
}

/**
 * A reader of one presenter stream: each chunk's finished events are laid over the bots in order
 * and written back once, and only when something changed. Nothing is merged before there are bots.
 */
export function presenterChunkReader(
  readBots: () => PresenterBot[] | undefined,
  writeBots: (bots: PresenterBot[]) => void,
): (chunk: string) => void {
  let buffer = "";
  return (chunk) => {
    const parsed = parsePresenterEvents(buffer, chunk);
    buffer = parsed.buffer;
    if (parsed.events.length === 0) return;
    const before = readBots();
    if (before === undefined) return;
    const after = mergePresenterEvents(before, parsed.events);
    if (after !== before) writeBots(after);
  };
}
