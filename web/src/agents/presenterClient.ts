// The page's client of the community's presenter, the agent host that keeps the bots with their
// threads, steps, approvals and computer desks. Every call but the health check names the
// community it is for ("X-Community-Host"); ids travel encoded in the paths.
import { isRecord } from "../platform/jsonValue";
import { parseAgentRequest } from "./agentRequests";
import { grantedConnectorIds, hasApprovalGrant } from "./approvals";
import { parseApproval, parseComputerJoin, parsePresenterBot, parsePresenterBots, parsePresenterHealth } from "./presenterRecords";
import type { Approval, ComputerJoinOutcome, ConnectorActionOutcome, PresenterBot, PresenterHealth } from "./presenterTypes";
import { answerError, serviceRequest, type ServiceRequest } from "./serviceRequest";
import type { ApprovalDecision, ComputerJoinRequest, ConnectorActionRequest } from "./useApprovalFlow";

export interface PresenterContext {
  /** Base URL of the presenter ("<origin>/presenter"). */
  presenterUrl: string;
  /** The community's host as the relay sees it. */
  communityHost: string;
}

export const PRESENTER_HEALTH_TIMEOUT_MS = 2_500;
export const PRESENTER_BOTS_TIMEOUT_MS = 5_000;
export const PRESENTER_TURN_TIMEOUT_MS = 90_000;
export const PRESENTER_CREATE_TIMEOUT_MS = 5_000;
export const PRESENTER_DELETE_TIMEOUT_MS = 8_000;
export const PRESENTER_AGENTS_TIMEOUT_MS = 60_000;
export const PRESENTER_JOIN_TIMEOUT_MS = 15_000;
export const PRESENTER_DECIDE_TIMEOUT_MS = 8_000;
export const PRESENTER_CONNECTOR_TIMEOUT_MS = 8_000;
export const PRESENTER_BOT_MESSAGES = 40;

const botPath = (botId: string) => `/api/bots/${encodeURIComponent(botId)}`;

function presenterRequest(ctx: PresenterContext, path: string, request: ServiceRequest) {
  return serviceRequest(`${ctx.presenterUrl}${path}`, {
    ...request,
    headers: { ...request.headers, "X-Community-Host": ctx.communityHost },
  });
}

const fieldOf = (body: unknown, field: string): unknown => (isRecord(body) ? body[field] : undefined);

const trimmedOrNothing = (text: string | null | undefined, lower = false): string | undefined => {
  const value = lower ? text?.trim().toLowerCase() : text?.trim();
  return value ? value : undefined;
};

/** The presenter's health; never fails (an unreachable presenter is simply not connected). */
export async function fetchPresenterHealth(presenterUrl: string): Promise<PresenterHealth> {
  try {
    const answer = await serviceRequest(`${presenterUrl}/api/health`, { timeoutMs: PRESENTER_HEALTH_TIMEOUT_MS });
    if (answer.ok) return parsePresenterHealth(answer.body);
  } catch {
    // Unreachable: not connected.
  }
  return { app: "unknown", connected: false };
}

export async function fetchPresenterBots(ctx: PresenterContext, messages = PRESENTER_BOT_MESSAGES): Promise<PresenterBot[]> {
  const answer = await presenterRequest(ctx, `/api/bots?messages=${messages}`, { timeoutMs: PRESENTER_BOTS_TIMEOUT_MS });
  if (!answer.ok) throw new Error(`Presenter bots failed (${answer.status})`);
  return parsePresenterBots(answer.body);
}

export interface PresenterTurn {
  text: string;
  memberPubkey?: string | null;
  channelId?: string | null;
}

/**
 * Sends a turn to the bot, with the connectors the member granted it; a turn the bot cannot take
 * without the member's approval comes back as that approval.
 */
export async function sendPresenterTurn(ctx: PresenterContext, botId: string, turn: PresenterTurn): Promise<Approval | null> {
  const body: Record<string, unknown> = { text: turn.text };
  const memberPubkey = trimmedOrNothing(turn.memberPubkey, true);
  if (memberPubkey !== undefined) body.memberPubkey = memberPubkey;
  const channelId = trimmedOrNothing(turn.channelId);
  if (channelId !== undefined) body.channelId = channelId;
  const knownGrants = grantedConnectorIds(botId);
  if (knownGrants.length > 0) body.knownGrants = knownGrants;
  const answer = await presenterRequest(ctx, `${botPath(botId)}/messages`, {
    method: "POST",
    json: body,
    timeoutMs: PRESENTER_TURN_TIMEOUT_MS,
  });
  if (!answer.ok) throw answerError(answer.body, `Turn failed (${answer.status})`);
  if (fieldOf(answer.body, "needsApproval") !== true || fieldOf(answer.body, "approval") === undefined) return null;
  const approval = parseApproval(fieldOf(answer.body, "approval"));
  return approval.status === "pending" ? approval : null;
}

/**
 * What a new bot is made from: a request text the member typed ("Scout that finds leads" gives
 * the name "Scout" and a description), or a name to give the bot as it stands.
 */
export type PresenterBotRequest = string | { name: string };

/** A new bot, named from the member's request text, or with the name given. */
export async function createPresenterBot(ctx: PresenterContext, requested?: PresenterBotRequest): Promise<PresenterBot> {
  let body: Record<string, string> = {};
  const request = typeof requested === "string" ? requested.trim() : "";
  if (typeof requested === "object" && requested.name.trim() !== "") {
    body = { name: requested.name.trim() };
  } else if (request !== "") {
    const parsed = parseAgentRequest(request);
    body = { name: parsed.name.trim() || request || "New bot" };
    const description = parsed.description?.trim() ?? "";
    if (description !== "") body.description = description;
  }
  const answer = await presenterRequest(ctx, "/api/bots", { method: "POST", json: body, timeoutMs: PRESENTER_CREATE_TIMEOUT_MS });
  if (!answer.ok) throw answerError(answer.body, `Create bot failed (${answer.status})`);
  const bot = fieldOf(answer.body, "bot");
  if (bot === undefined || bot === null) throw new Error("Create bot returned no bot");
  return parsePresenterBot(bot);
}

export async function deletePresenterBot(ctx: PresenterContext, botId: string): Promise<void> {
  const answer = await presenterRequest(ctx, botPath(botId), { method: "DELETE", timeoutMs: PRESENTER_DELETE_TIMEOUT_MS });
  if (answer.status === 404) throw new Error("Delete bot failed (404)");
  if (!answer.ok) throw answerError(answer.body, `Delete bot failed (${answer.status})`);
}

/** Asks the presenter to make the agents a request describes; false when it cannot (404). */
export async function createPresenterAgents(ctx: PresenterContext, text: string): Promise<boolean> {
  const answer = await presenterRequest(ctx, "/api/agents", { method: "POST", json: { text }, timeoutMs: PRESENTER_AGENTS_TIMEOUT_MS });
  if (answer.status === 404) return false;
  if (!answer.ok) throw answerError(answer.body, `Create agents failed (${answer.status})`);
  return true;
}

export async function joinPresenterComputer(ctx: PresenterContext, botId: string, request: ComputerJoinRequest = {}): Promise<ComputerJoinOutcome> {
  const body: Record<string, unknown> = {};
  if (request.memberPubkey) body.memberPubkey = request.memberPubkey;
  if (request.approvalId) body.approvalId = request.approvalId;
  body.knownGrant = hasApprovalGrant(botId, "computer");
  const answer = await presenterRequest(ctx, `${botPath(botId)}/computer/join`, {
    method: "POST",
    json: body,
    timeoutMs: PRESENTER_JOIN_TIMEOUT_MS,
  });
  if (answer.status === 202) {
    const approval = fieldOf(answer.body, "approval");
    if (approval === undefined || approval === null) throw new Error("Computer join needs approval but returned no approval");
    return { needsApproval: true, approval: parseApproval(approval) };
  }
  if (!answer.ok) throw new Error(`Computer join failed (${answer.status})`);
  return { needsApproval: false, join: parseComputerJoin(answer.body) };
}

export async function decidePresenterApproval(
  ctx: PresenterContext,
  botId: string,
  approvalId: string,
  decision: ApprovalDecision,
): Promise<Approval> {
  const answer = await presenterRequest(ctx, `${botPath(botId)}/approvals/${encodeURIComponent(approvalId)}/decide`, {
    method: "POST",
    json: { decision },
    timeoutMs: PRESENTER_DECIDE_TIMEOUT_MS,
  });
  if (!answer.ok) throw new Error(`Approval decide failed (${answer.status})`);
  const approval = fieldOf(answer.body, "approval");
  if (approval === undefined || approval === null) throw new Error("Approval decide returned no approval");
  return parseApproval(approval);
}

export async function runConnectorAction(ctx: PresenterContext, botId: string, request: ConnectorActionRequest): Promise<ConnectorActionOutcome> {
  const body: Record<string, unknown> = { connectorId: request.connectorId, action: request.action };
  if (request.approvalId) body.approvalId = request.approvalId;
  body.knownGrant = hasApprovalGrant(botId, "connector", request.connectorId);
  const answer = await presenterRequest(ctx, `${botPath(botId)}/connector-actions`, {
    method: "POST",
    json: body,
    timeoutMs: PRESENTER_CONNECTOR_TIMEOUT_MS,
  });
  if (answer.status === 202) {
    const approval = fieldOf(answer.body, "approval");
    if (approval === undefined || approval === null) throw new Error("Connector action needs approval but returned no approval");
    return { needsApproval: true, approval: parseApproval(approval) };
  }
  if (!answer.ok) throw new Error(`Connector action failed (${answer.status})`);
  return { needsApproval: false };
}
