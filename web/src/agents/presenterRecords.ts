// Reading what the presenter sends: every record is checked field by field, and a record that
// fails is refused with a text naming the field (the texts are the presenter contract's own).
import { isRecord } from "../platform/jsonValue";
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

const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

/** A required text: trimmed and not empty. */
function requiredText(value: unknown, field: string, trim = true): string {
  if (typeof value !== "string") throw new Error(`${field} must be a string`);
  const result = trim ? value.trim() : value;
  if (result.trim() === "") throw new Error(`${field} is empty`);
  return result;
}

function oneOf<T extends string>(value: unknown, allowed: readonly [T, T], field: string): T {
  if (value === allowed[0] || value === allowed[1]) return value as T;
  throw new Error(`${field} must be "${allowed[0]}" or "${allowed[1]}"`);
}

function httpUrl(value: unknown, field: string): string {
  requiredText(value, field);
  const url = absoluteHttpUrl(value);
  if (url === undefined) throw new Error(`${field} must be an http(s) URL`);
  return url;
}

/** One step, or null when it lacks a usable id or name. */
export function parseAgentStep(value: unknown): AgentStep | null {
  if (!isRecord(value)) return null;
  const id = trimmed(value.id);
  const name = trimmed(value.name);
  if (id === "" || name === "") return null;
  const step: AgentStep = { id, name, ok: value.ok !== false };
  const detail = trimmed(value.detail);
  if (detail !== "") step.detail = detail;
  if (value.status === "running" || value.status === "done" || value.status === "fail") step.status = value.status;
  return step;
}

/** The valid steps of a list; undefined when there is none. */
export function parseAgentSteps(value: unknown): AgentStep[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const steps = value.map(parseAgentStep).filter((step): step is AgentStep => step !== null);
  return steps.length > 0 ? steps : undefined;
}

export function parsePresenterMessage(value: unknown): PresenterMessage {
  if (!isRecord(value)) throw new Error("PresenterMessage must be an object");
  const id = requiredText(value.id, "PresenterMessage.id");
  const role = oneOf(value.role, ["bot", "user"], "PresenterMessage.role");
  const roomEventId = trimmed(value.roomEventId);
  const message: PresenterMessage = {
    id,
    role,
    kind: "text",
    text: typeof value.text === "string" ? value.text : "",
    at: typeof value.at === "number" && Number.isFinite(value.at) ? value.at : 0,
    roomEventId: roomEventId !== "" ? roomEventId : id,
  };
  const steps = parseAgentSteps(value.steps);
  if (steps) message.steps = steps;
  return message;
}

export function parsePresenterBot(value: unknown): PresenterBot {
  if (!isRecord(value)) throw new Error("PresenterBot must be an object");
  const id = requiredText(value.id, "PresenterBot.id");
  const name = requiredText(value.name, "PresenterBot.name");
  const threadId = trimmed(value.threadId);
  const messages: PresenterMessage[] = [];
  if (Array.isArray(value.messages)) {
    for (const item of value.messages) {
      try {
        messages.push(parsePresenterMessage(item));
      } catch {
        // One unreadable message does not cost the bot its conversation.
      }
    }
  }
  const activity = ACTIVITIES.find((known) => known === value.activity) ?? "idle";
  const bot: PresenterBot = {
    id,
    name,
    threadId: threadId !== "" ? threadId : id,
    title: trimmed(value.title),
    description: trimmed(value.description),
    unread: value.unread === true,
    busy: value.busy === true,
    activity,
    messages,
  };
  const specKey = isRecord(value.spec) && typeof value.spec.pubkey === "string" ? value.spec.pubkey.trim() : undefined;
  const pubkey = specKey ?? trimmed(value.pubkey);
  if (pubkey !== "") bot.pubkey = pubkey;
  const liveSteps = parseAgentSteps(value.liveSteps);
  if (liveSteps) bot.liveSteps = liveSteps;
  return bot;
}

/** The bots of a bots answer; one bot that fails fails the whole answer. */
export function parsePresenterBots(value: unknown): PresenterBot[] {
  if (!isRecord(value) || !Array.isArray(value.bots)) throw new Error("bots response must include a bots array");
  return value.bots.map(parsePresenterBot);
}

export function parseComputerHandle(value: unknown): ComputerHandle {
  if (!isRecord(value)) throw new Error("ComputerHandle must be an object");
  return {
    id: requiredText(value.id, "ComputerHandle.id"),
    tenant: requiredText(value.tenant, "ComputerHandle.tenant"),
    class: oneOf(value.class, ["team", "private"], "ComputerHandle.class"),
    execUrl: httpUrl(value.execUrl, "ComputerHandle.execUrl"),
    hostUrl: httpUrl(value.hostUrl, "ComputerHandle.hostUrl"),
    viewerUrl: httpUrl(value.viewerUrl, "ComputerHandle.viewerUrl"),
  };
}

/**
 * A join: its desk handle and the address the desk frame opens. The presenter's own join address
 * is taken only when it is an absolute http(s) URL; anything else ("javascript:", "data:", a
 * relative path) falls back to the handle's viewer.
 */
export function parseComputerJoin(value: unknown): ComputerJoin {
  if (!isRecord(value)) throw new Error("computer join must be an object");
  if (value.handle === undefined || value.handle === null) throw new Error("computer join handle missing");
  const handle = parseComputerHandle(value.handle);
  return { joinUrl: absoluteHttpUrl(value.joinUrl) ?? handle.viewerUrl, handle };
}

export function parsePresenterHealth(value: unknown): PresenterHealth {
  const app = isRecord(value) && typeof value.app === "string" ? value.app : "unknown";
  return { app, connected: app === PRESENTER_APP };
}

export function parseApproval(value: unknown, now: () => number = Date.now): Approval {
  if (value === undefined || value === null) throw new Error("approval missing");
  if (!isRecord(value) || typeof value.id !== "string" || typeof value.botId !== "string") throw new Error("approval id/botId missing");
  const approval: Approval = {
    id: value.id,
    botId: value.botId,
    kind: value.kind === "connector" ? "connector" : "computer",
    summary: typeof value.summary === "string" ? value.summary : DEFAULT_APPROVAL_SUMMARY,
    status: value.status === "allowed" || value.status === "denied" ? value.status : "pending",
    createdAt: typeof value.createdAt === "number" && Number.isFinite(value.createdAt) ? value.createdAt : now(),
  };
  if (typeof value.connectorId === "string") approval.connectorId = value.connectorId;
  if (typeof value.action === "string") approval.action = value.action;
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
      return { kind: "hello", cursor: trimmed(value.cursor), resumed: value.resumed === true };
    case "ping":
      return { kind: "ping" };
    case "bot":
      return { kind: "bot", bot: parsePresenterBot(value.bot) };
    case "message":
      return {
        kind: "message",
        threadId: requiredText(value.threadId, "sse.message.threadId"),
        message: parsePresenterMessage(value.message),
      };
    case "computer":
      return {
        kind: "computer",
        botId: typeof value.botId === "string" ? value.botId : "",
        state: typeof value.state === "string" ? value.state : "disconnected",
      };
    case "step": {
      const threadId = requiredText(value.threadId, "sse.step.threadId");
      const step = parseAgentSteps([value.step])?.[0];
      return step ? { kind: "step", threadId, step } : null;
    }
    default:
      return null;
  }
}
