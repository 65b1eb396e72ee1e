// Reading what the presenter sends: every record is checked field by field, and a record that
// fails is refused with a text naming the field (the texts are the presenter contract's own).
import * as v from "valibot";
import { isRecord } from "../platform/jsonValue";
import { maybeNumber, readContract, reportDroppedRecord, trueOnly } from "../platform/records";
import { absoluteHttpUrl } from "./serviceUrls";
import type {
  AgentStep,
  Approval,
  ComputerHandle,
  ComputerJoin,
  PresenterActivity,
  PresenterBot,
  PresenterEvent,
  PresenterHealth,
  PresenterMessage,
} from "./presenterTypes";

export const PRESENTER_APP = "presenter-api";
export const DEFAULT_APPROVAL_SUMMARY = "Needs your approval";

const ACTIVITIES: readonly PresenterActivity[] = ["working", "waiting-on-you", "idle", "no-signal", "dead"];

// A required text of the contract: trimmed, not empty; each failure with its own text.
const contractText = (field: string) =>
  v.pipe(v.string(`${field} must be a string`), v.trim(), v.nonEmpty(`${field} is empty`));
const trimmedOr = v.fallback(v.pipe(v.string(), v.trim()), "");
// A required http(s) address of the contract, in its parsed form.
const contractHttpUrl = (field: string) =>
  v.pipe(
    contractText(field),
    v.check((text) => absoluteHttpUrl(text) !== undefined, `${field} must be an http(s) URL`),
    v.transform((text) => absoluteHttpUrl(text) as string),
  );

/**
 * Reads a record by an object schema: `notObject` when it is none; a missing field is read as
 * undefined, so that it fails with its own text (or takes its default).
 */
function contractRecord<E extends v.ObjectEntries>(schema: v.ObjectSchema<E, undefined>, value: unknown, notObject: string): v.InferOutput<v.ObjectSchema<E, undefined>> {
  if (!isRecord(value)) throw new Error(notObject);
  return readContract(schema, withEveryField(schema, value));
}

function withEveryField(schema: v.ObjectSchema<v.ObjectEntries, undefined>, value: Record<string, unknown>): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  for (const key of Object.keys(schema.entries)) fields[key] = value[key];
  return fields;
}

const stepSchema = v.object({
  id: v.pipe(trimmedOr, v.nonEmpty()),
  name: v.pipe(trimmedOr, v.nonEmpty()),
  ok: v.pipe(v.unknown(), v.transform((value) => value !== false)),
  detail: trimmedOr,
  status: v.fallback(v.optional(v.picklist(["running", "done", "fail"])), undefined),
});

/** One step, or null when it lacks a usable id or name. */
export function parseAgentStep(value: unknown): AgentStep | null {
  if (!isRecord(value)) return null;
  const result = v.safeParse(stepSchema, withEveryField(stepSchema, value));
  if (!result.success) return null;
  const { id, name, ok, detail, status } = result.output;
  const step: AgentStep = { id, name, ok };
  if (detail !== "") step.detail = detail;
  if (status !== undefined) step.status = status;
  return step;
}

/** The valid steps of a list; undefined when there is none. */
export function parseAgentSteps(value: unknown): AgentStep[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const steps = value.map(parseAgentStep).filter((step): step is AgentStep => step !== null);
  return steps.length > 0 ? steps : undefined;
}

const messageSchema = v.object({
    id: contractText("PresenterMessage.id"),
    role: v.picklist(["bot", "user"], 'PresenterMessage.role must be "bot" or "user"'),
    text: v.fallback(v.string(), ""),
    at: v.fallback(v.pipe(v.number(), v.finite()), 0),
    roomEventId: trimmedOr,
    steps: v.unknown(),
  });

export function parsePresenterMessage(value: unknown): PresenterMessage {
  const { id, role, text, at, roomEventId, steps: rawSteps } = contractRecord(messageSchema, value, "PresenterMessage must be an object");
  const message: PresenterMessage = { id, role, kind: "text", text, at, roomEventId: roomEventId !== "" ? roomEventId : id };
  const steps = parseAgentSteps(rawSteps);
  if (steps) message.steps = steps;
  return message;
}

const ACTIVITY = v.fallback(v.picklist(ACTIVITIES), "idle");

const botSchema = v.object({
    id: contractText("PresenterBot.id"),
    name: contractText("PresenterBot.name"),
    threadId: trimmedOr,
    title: trimmedOr,
    description: trimmedOr,
    unread: trueOnly,
    busy: trueOnly,
    activity: ACTIVITY,
    messages: v.unknown(),
    spec: v.unknown(),
    pubkey: trimmedOr,
    liveSteps: v.unknown(),
  });

export function parsePresenterBot(value: unknown): PresenterBot {
  const read = contractRecord(botSchema, value, "PresenterBot must be an object");
  const messages: PresenterMessage[] = [];
  if (Array.isArray(read.messages)) {
    for (const item of read.messages) {
      try {
        messages.push(parsePresenterMessage(item));
      } catch (error) {
        // One unreadable message does not cost the bot its conversation.
        reportDroppedRecord("presenter bot messages", error instanceof Error ? error.message : "unreadable message");
      }
    }
  }
  const bot: PresenterBot = {
    id: read.id,
    name: read.name,
    threadId: read.threadId !== "" ? read.threadId : read.id,
    title: read.title,
    description: read.description,
    unread: read.unread,
    busy: read.busy,
    activity: read.activity,
    messages,
  };
  const specKey = isRecord(read.spec) && typeof read.spec.pubkey === "string" ? read.spec.pubkey.trim() : undefined;
  const pubkey = specKey ?? read.pubkey;
  if (pubkey !== "") bot.pubkey = pubkey;
  const liveSteps = parseAgentSteps(read.liveSteps);
  if (liveSteps) bot.liveSteps = liveSteps;
  return bot;
}

/** The bots of a bots answer; one bot that fails fails the whole answer. */
export function parsePresenterBots(value: unknown): PresenterBot[] {
  if (!isRecord(value) || !Array.isArray(value.bots)) throw new Error("bots response must include a bots array");
  return value.bots.map(parsePresenterBot);
}

const handleSchema = v.object({
  id: contractText("ComputerHandle.id"),
  tenant: contractText("ComputerHandle.tenant"),
  class: v.picklist(["team", "private"], 'ComputerHandle.class must be "team" or "private"'),
  execUrl: contractHttpUrl("ComputerHandle.execUrl"),
  hostUrl: contractHttpUrl("ComputerHandle.hostUrl"),
  viewerUrl: contractHttpUrl("ComputerHandle.viewerUrl"),
});

export function parseComputerHandle(value: unknown): ComputerHandle {
  return contractRecord(handleSchema, value, "ComputerHandle must be an object");
}

const joinSchema = v.object({
  handle: v.pipe(
    v.unknown(),
    v.check((handle) => handle !== undefined && handle !== null, "computer join handle missing"),
  ),
  joinUrl: v.pipe(v.unknown(), v.transform(absoluteHttpUrl)),
});

/**
 * A join: its desk handle and the address the desk frame opens. The presenter's own join address
 * is taken only when it is an absolute http(s) URL; anything else ("javascript:", "data:", a
 * relative path) falls back to the handle's viewer.
 */
export function parseComputerJoin(value: unknown): ComputerJoin {
  const join = contractRecord(joinSchema, value, "computer join must be an object");
  const handle = parseComputerHandle(join.handle);
  return { joinUrl: join.joinUrl ?? handle.viewerUrl, handle };
}

export function parsePresenterHealth(value: unknown): PresenterHealth {
  const app = v.parse(v.fallback(v.object({ app: v.string() }), { app: "unknown" }), value).app;
  return { app, connected: app === PRESENTER_APP };
}

const approvalSchema = v.object({
    id: v.string("approval id/botId missing"),
    botId: v.string("approval id/botId missing"),
    kind: v.pipe(v.unknown(), v.transform((value): Approval["kind"] => (value === "connector" ? "connector" : "computer"))),
    summary: v.fallback(v.string(), DEFAULT_APPROVAL_SUMMARY),
    status: v.fallback(v.picklist(["allowed", "denied", "pending"]), "pending"),
    createdAt: maybeNumber,
    connectorId: v.fallback(v.optional(v.string()), undefined),
    action: v.fallback(v.optional(v.string()), undefined),
  });

export function parseApproval(value: unknown, now: () => number = Date.now): Approval {
  if (value === undefined || value === null) throw new Error("approval missing");
  const read = contractRecord(approvalSchema, value, "approval id/botId missing");
  const approval: Approval = {
    id: read.id,
    botId: read.botId,
    kind: read.kind,
    summary: read.summary,
    status: read.status,
    createdAt: read.createdAt ?? now(),
  };
  if (read.connectorId !== undefined) approval.connectorId = read.connectorId;
  if (read.action !== undefined) approval.action = read.action;
  return approval;
}

/**
 * One event of the presenter's stream; null for a kind the page does not follow. A known kind
 * whose fields fail is refused with the field's text.
 */
export function parsePresenterEvent(value: unknown): PresenterEvent | null {
  if (!isRecord(value) || typeof value.kind !== "string") return null;
  switch (value.kind) {
    case "hello":
      return { kind: "hello", cursor: v.parse(trimmedOr, value.cursor), resumed: value.resumed === true };
    case "ping":
      return { kind: "ping" };
    case "bot":
      return { kind: "bot", bot: parsePresenterBot(value.bot) };
    case "message":
      return {
        kind: "message",
        threadId: readContract(contractText("sse.message.threadId"), value.threadId),
        message: parsePresenterMessage(value.message),
      };
    case "computer":
      return {
        kind: "computer",
        botId: v.parse(v.fallback(v.string(), ""), value.botId),
        state: v.parse(v.fallback(v.string(), "disconnected"), value.state),
      };
    case "step": {
      const threadId = readContract(contractText("sse.step.threadId"), value.threadId);
      const step = parseAgentSteps([value.step])?.[0];
      return step ? { kind: "step", threadId, step } : null;
    }
    default:
      return null;
  }
}
