// The harness's and the presenter's live event streams: cutting the raw body text into events,
// and laying each event over the cached bots. A merge that changes nothing gives back the very
// list it was given, so the cache is not written and nothing re-renders.
import { isRecord as isObject } from "../platform/jsonValue";
import { definedFields, readRecord, reportDroppedRecord } from "../platform/records";
import { EventStreamReader } from "./eventStream";
import { harnessBotSchema, harnessMessageSchema, type HarnessBotsAnswer } from "./harnessClient";
import { parsePresenterEvent } from "./presenterRecords";
import type { AgentStep, PresenterBot, PresenterEvent } from "./presenterTypes";

export const HARNESS_MESSAGE_CAP = 40;
export const PRESENTER_MESSAGE_CAP = 80;

const HARNESS_EVENTS_SOURCE = "harness events";
const PRESENTER_EVENTS_SOURCE = "presenter events";

/** A reader of one harness stream: the events each chunk finishes, as they come. */
export function harnessEventReader(): (chunk: string) => unknown[] {
  const reader = new EventStreamReader(HARNESS_EVENTS_SOURCE);
  return (chunk) => reader.push(chunk);
}

/** A reader of one presenter stream: the checked events each chunk finishes; one that fails is dropped, as is a kind the page does not follow. */
export function presenterEventReader(): (chunk: string) => PresenterEvent[] {
  const reader = new EventStreamReader(PRESENTER_EVENTS_SOURCE);
  return (chunk) => {
    const events: PresenterEvent[] = [];
    for (const value of reader.push(chunk)) {
      try {
        const event = parsePresenterEvent(value);
        if (event) events.push(event);
      } catch (error) {
        // A malformed event is dropped; the stream goes on.
        reportDroppedRecord(PRESENTER_EVENTS_SOURCE, error instanceof Error ? error.message : "unreadable event");
      }
    }
    return events;
  };
}

const sameJson = (a: unknown, b: unknown): boolean => a === b || JSON.stringify(a) === JSON.stringify(b);

/**
 * The harness's bots with one event laid over them. The event's bot and message are read like
 * the bots answer's own: one that does not pass is dropped, and of a bot only the fields it sends
 * well-typed are laid over the cached one.
 */
export function mergeHarnessEvent(answer: HarnessBotsAnswer | undefined, event: unknown): HarnessBotsAnswer | undefined {
  if (answer === undefined || !isObject(event)) return answer;
  if (event.kind === "bot") {
    const parsed = readRecord(harnessBotSchema, event.bot, HARNESS_EVENTS_SOURCE);
    if (parsed === null) return answer;
    const index = answer.bots.findIndex((bot) => bot.id === parsed.id);
    if (index < 0) return answer;
    const old = answer.bots[index]!;
    const update = definedFields(parsed);
    if (old.busy === update.busy && old.name === update.name && old.unread === update.unread && sameJson(old.computer, update.computer)) {
      return answer;
    }
    const bots = answer.bots.slice();
    bots[index] = { ...old, ...update, id: old.id, messages: old.messages };
    return { ...answer, bots };
  }
  if (event.kind === "message") {
    if (typeof event.threadId !== "string") return answer;
    const message = readRecord(harnessMessageSchema, event.message, HARNESS_EVENTS_SOURCE);
    if (message === null) return answer;
    let changed = false;
    const bots = answer.bots.map((bot) => {
      if (bot.threadId !== event.threadId) return bot;
      const messages = bot.messages ?? [];
      if (messages.some((m) => m.id === message.id)) return bot;
      changed = true;
      return { ...bot, messages: [...messages, message].slice(-HARNESS_MESSAGE_CAP) };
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
  const read = presenterEventReader();
  return (chunk) => {
    const events = read(chunk);
    if (events.length === 0) return;
    const before = readBots();
    if (before === undefined) return;
    const after = mergePresenterEvents(before, events);
    if (after !== before) writeBots(after);
  };
}
