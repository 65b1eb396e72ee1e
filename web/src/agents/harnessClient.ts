// The page's client of the agent harness, the sidecar that drives a computer desk for an agent:
// health, its bots and their turns, the local desk's state and screenshots. The harness records
// are kept as they arrive except where a reader below says otherwise.
import * as v from "valibot";
import { isRecord } from "../platform/jsonValue";
import { answerFields, flagOr, idText, maybeNumber, maybeText, objectOr, readList, readRecord, textOr, trueOnly } from "../platform/records";
import { answerError, serviceRequest } from "./serviceRequest";
import { absoluteHttpUrl, joinServiceUrl } from "./serviceUrls";

export const HARNESS_APP = "zarnobot";
export const STUB_SIDECAR = "platform-harness-sidecar";

export interface HarnessHealth {
  app: string;
  connected: boolean;
  sidecar?: string;
  /** A stand-in desk without a screen: no screenshots are asked of it. */
  stub: boolean;
  computerConnected: boolean;
  pid?: number;
  /** The harness refused the page (401 or 403). */
  unauthorized: boolean;
}

// A flag that may be absent: another type reads as absent.
const maybeFlag = v.fallback(v.optional(v.boolean()), undefined);

/** A message of a harness bot: a record with a text id; its other fields are passed on unread. */
export const harnessMessageSchema = v.looseObject({ id: idText });

export type HarnessMessage = v.InferOutput<typeof harnessMessageSchema>;

/**
 * A harness bot: a text id, a name that is text when there is one (a bot named otherwise is
 * dropped), messages that are records with ids (anything but a list reads as none), and
 * descriptive texts and flags that read as absent when they have another type.
 */
export const harnessBotSchema = v.looseObject({
  id: idText,
  name: v.optional(v.string()),
  title: maybeText,
  description: maybeText,
  threadId: maybeText,
  messages: v.optional(
    v.pipe(
      v.unknown(),
      v.transform((value): HarnessMessage[] => readList(harnessMessageSchema, value, "harness bot messages")),
    ),
  ),
  busy: maybeFlag,
  unread: maybeFlag,
  computer: v.optional(v.unknown()),
});

export type HarnessBot = v.InferOutput<typeof harnessBotSchema>;

export interface HarnessBotsAnswer {
  bots: HarnessBot[];
  groups: unknown[];
  computerControl: Record<string, unknown>;
}

export type DeskState = "disconnected" | "idle" | "working" | "ready";

export interface LocalComputerStatus {
  connected: boolean;
  state: DeskState;
  platform?: string;
  note?: string;
  localComputerMcpReady: boolean;
  viewerUrl?: string;
}

export interface DeskScreenshot {
  /** Base64 image data. */
  png: string;
  mime: string;
}

export interface HarnessBotDraft {
  name: string;
  title?: string;
  description?: string;
}

export const HARNESS_HEALTH_TIMEOUT_MS = 2_500;
export const HARNESS_CREATE_TIMEOUT_MS = 8_000;
export const HARNESS_BOTS_TIMEOUT_MS = 5_000;
export const LOCAL_COMPUTER_TIMEOUT_MS = 2_500;
export const SCREENSHOT_TIMEOUT_MS = 5_000;
export const HARNESS_TURN_TIMEOUT_MS = 5_000;
export const HARNESS_BOT_MESSAGES = 12;

const botPath = (botId: string) => `/api/bots/${encodeURIComponent(botId)}`;

function unreachableHealth(computerConnected: boolean, unauthorized = false): HarnessHealth {
  return { app: "unknown", connected: false, stub: false, computerConnected, unauthorized };
}

// A health answer; a stub flag that is no flag leaves the sidecar's name to tell.
const healthSchema = answerFields({
  app: textOr("unknown"),
  sidecar: maybeText,
  stub: maybeFlag,
  computerConnected: flagOr(true),
  pid: maybeNumber,
});

/** The harness's health; never fails (an unreachable harness is simply not connected). */
export async function fetchHarnessHealth(base: string): Promise<HarnessHealth> {
  let answer;
  try {
    answer = await serviceRequest(joinServiceUrl(base, "/api/health"), { timeoutMs: HARNESS_HEALTH_TIMEOUT_MS });
  } catch {
    return unreachableHealth(false);
  }
  if (answer.status === 401 || answer.status === 403) return unreachableHealth(false, true);
  if (!answer.ok) return unreachableHealth(true);
  const { app, sidecar, stub, computerConnected, pid } = v.parse(healthSchema, answer.body);
  const health: HarnessHealth = { app, connected: app === HARNESS_APP, stub: stub ?? sidecar === STUB_SIDECAR, computerConnected, unauthorized: false };
  if (sidecar !== undefined) health.sidecar = sidecar;
  if (pid !== undefined) health.pid = pid;
  return health;
}

/** The bot made; null when the answer holds none the page can read. */
export async function createHarnessBot(base: string, draft: HarnessBotDraft): Promise<HarnessBot | null> {
  const answer = await serviceRequest(joinServiceUrl(base, "/api/bots"), {
    method: "POST",
    json: draft,
    timeoutMs: HARNESS_CREATE_TIMEOUT_MS,
  });
  if (!answer.ok) throw answerError(answer.body, `Create bot failed (${answer.status})`);
  return readRecord(harnessBotSchema, isRecord(answer.body) ? answer.body.bot : undefined, "harness created bot");
}

const harnessBotsAnswerSchema = v.fallback(
  v.object({
    bots: v.optional(
      v.pipe(
        v.unknown(),
        v.transform((value) => readList(harnessBotSchema, value, "harness bots")),
      ),
      [],
    ),
    groups: v.fallback(v.array(v.unknown()), () => []),
    computerControl: objectOr,
  }),
  () => ({ bots: [], groups: [], computerControl: {} }),
);

/** A bots answer the page can rely on: lists where lists belong, bots that pass their schema. */
export function readHarnessBotsAnswer(body: unknown): HarnessBotsAnswer {
  return v.parse(harnessBotsAnswerSchema, body);
}

export async function fetchHarnessBots(base: string, messages = HARNESS_BOT_MESSAGES): Promise<HarnessBotsAnswer> {
  const answer = await serviceRequest(joinServiceUrl(base, `/api/bots?messages=${messages}`), { timeoutMs: HARNESS_BOTS_TIMEOUT_MS });
  if (!answer.ok) throw new Error(`Harness bots failed (${answer.status})`);
  return readHarnessBotsAnswer(answer.body);
}

/** Harness desk states; waking and provisioning desks count as working, anything unknown as disconnected. */
export function normalizeDeskState(value: unknown): DeskState {
  switch (value) {
    case "disconnected":
    case "idle":
    case "working":
    case "ready":
      return value;
    case "provisioning":
    case "waking":
      return "working";
    default:
      return "disconnected";
  }
}

// The local desk's answer in either of its forms: its own fields, or the VM's readiness.
const localComputerSchema = answerFields({
  connected: maybeFlag,
  state: maybeText,
  platform: maybeText,
  note: maybeText,
  problem: maybeText,
  ready: trueOnly,
  desktopReady: trueOnly,
  container: maybeText,
  // The viewer address ends up in the desk frame: only an http(s) address is taken.
  viewer_url: v.pipe(v.optional(v.unknown()), v.transform(absoluteHttpUrl)),
});

/** The local desk's state from whichever form of answer the harness gives. */
export function normalizeLocalComputer(value: unknown): LocalComputerStatus {
  const answer = v.parse(localComputerSchema, value);
  const { platform, problem } = answer;
  let status: LocalComputerStatus;
  if (answer.connected !== undefined && answer.state !== undefined) {
    status = { connected: answer.connected, state: normalizeDeskState(answer.state), localComputerMcpReady: answer.connected };
    if (platform !== undefined) status.platform = platform;
    if (answer.note !== undefined) status.note = answer.note;
  } else if ((answer.ready && answer.desktopReady) || answer.container === "running") {
    status = {
      connected: true,
      state: "ready",
      platform: platform ?? "zarnobot-local-vm",
      localComputerMcpReady: answer.ready && answer.desktopReady,
    };
    if (problem !== undefined) status.note = problem;
  } else {
    status = { connected: false, state: "disconnected", localComputerMcpReady: false };
    if (platform !== undefined) status.platform = platform;
    const note = problem ?? answer.note;
    if (note !== undefined) status.note = note;
  }
  if (answer.viewer_url !== undefined) status.viewerUrl = answer.viewer_url;
  return status;
}

export async function fetchLocalComputer(base: string): Promise<LocalComputerStatus> {
  try {
    const answer = await serviceRequest(joinServiceUrl(base, "/api/local-computer"), { timeoutMs: LOCAL_COMPUTER_TIMEOUT_MS });
    if (answer.ok) return normalizeLocalComputer(answer.body);
  } catch {
    // Unreachable: the desk counts as disconnected.
  }
  return { connected: false, state: "disconnected", localComputerMcpReady: false };
}

const DATA_URL = /^data:([^;,]+);base64,(.*)$/s;
const SVG = "image/svg+xml";

// A screenshot answer: base64 data with its type (or its format's), or a data URL.
const screenshotSchema = answerFields({ png: textOr(), mime: maybeText, format: textOr(), image: maybeText });

/** A screenshot from the harness's answer; none for anything else, and SVG pictures are refused. */
export function normalizeScreenshot(value: unknown): DeskScreenshot | null {
  const answer = v.parse(screenshotSchema, value);
  let shot: DeskScreenshot | null = null;
  if (answer.png !== "") {
    const format = answer.format.toLowerCase();
    shot = { png: answer.png, mime: answer.mime ?? (format === "jpeg" || format === "jpg" ? "image/jpeg" : "image/png") };
  } else if (answer.image !== undefined) {
    const match = DATA_URL.exec(answer.image);
    if (match) shot = { png: match[2] as string, mime: match[1] as string };
  }
  if (shot === null || mimeEssence(shot.mime) === SVG) return null;
  return shot;
}

/** A media type without its parameters, in lower case: "image/svg+xml; charset=utf-8" is "image/svg+xml". */
export function mimeEssence(mime: string): string {
  const semicolon = mime.indexOf(";");
  return (semicolon < 0 ? mime : mime.slice(0, semicolon)).trim().toLowerCase();
}

/** The bot's desk as a picture; never asked of a stub desk, and any failure gives none. */
export async function fetchHarnessScreenshot(base: string, botId: string, health: Pick<HarnessHealth, "stub"> | undefined): Promise<DeskScreenshot | null> {
  if (health?.stub) return null;
  try {
    const answer = await serviceRequest(joinServiceUrl(base, `${botPath(botId)}/computer/screenshot`), {
      method: "POST",
      timeoutMs: SCREENSHOT_TIMEOUT_MS,
    });
    return answer.ok ? normalizeScreenshot(answer.body) : null;
  } catch {
    return null;
  }
}

/** A screenshot as an image address for an <img>. */
export const screenshotDataUrl = (shot: DeskScreenshot): string => `data:${shot.mime};base64,${shot.png}`;

export async function sendHarnessTurn(
  base: string,
  botId: string,
  turn: { text: string; role?: string; memberPubkey?: string | null },
): Promise<void> {
  const body: Record<string, string> = { text: turn.text, role: turn.role ?? "builder" };
  const key = turn.memberPubkey?.trim().toLowerCase() ?? "";
  if (key !== "") body.memberPubkey = key;
  const answer = await serviceRequest(joinServiceUrl(base, `${botPath(botId)}/messages`), {
    method: "POST",
    json: body,
    timeoutMs: HARNESS_TURN_TIMEOUT_MS,
  });
  if (!answer.ok) throw answerError(answer.body, `Turn failed (${answer.status})`);
}

const PREFERRED_AGENT_NAMES = ["ostra", "platform bot", "platform assistant"];

/** The bot the built-in agent talks through: Ostra by name, else the platform's bot, else the first. */
export function pickHarnessAgent<B extends { name?: unknown }>(bots: readonly B[]): B | undefined {
  const nameOf = (bot: B) => (typeof bot.name === "string" ? bot.name.toLowerCase() : "");
  for (const wanted of PREFERRED_AGENT_NAMES) {
    const found = bots.find((bot) => nameOf(bot) === wanted);
    if (found) return found;
  }
  return bots[0];
}
