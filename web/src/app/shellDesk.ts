// The shell's choices about the agent's computer desk: which panel stands beside the page, which bot
// the pool session is asked for, whether the harness runs, and what the pool session's query says.
import { usesLocalDesk } from "../agents/desk/deskEndpoints";
import { AccountDeskLimitError, type PoolSession } from "../agents/desk/poolSession";
import { isBotSession } from "../directory/shellPredicates";
import { BUILTIN_AGENT_ID, LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import type { ShellConversationKind } from "../shell/conversationKind";
import type { Route } from "../platform/hashRouter";

/** The panel beside the route page; null outside an agent conversation. */
export type DeskPanelKind = "presenter" | "computer" | "feature-off";

export interface DeskPanelInput {
  view: Route["view"];
  /** The route is the built-in agent's bot page. */
  builtinBotPage: boolean;
  kind: ShellConversationKind;
  computerOn: boolean;
}

export function deskPanelKind({ view, builtinBotPage, kind, computerOn }: DeskPanelInput): DeskPanelKind | null {
  const builtinSession = kind === "builtin-agent";
  const botPage = view === "bot";
  if (!isBotSession({ isGrokBotSession: builtinSession, isPresenterBotSession: botPage, channelKind: kind })) return null;
  if (botPage && !builtinBotPage) return "presenter";
  if (computerOn && (builtinSession || builtinBotPage)) return "computer";
  return "feature-off";
}

/** The desk's harness runs for a conversation on this computer's harness, or without the pool while the feature is on. */
export function deskHarnessEnabled(routeChannel: string | null, poolInUse: boolean, computerOn: boolean): boolean {
  return usesLocalDesk(routeChannel) || (!poolInUse && computerOn);
}

/** The bot the pool session is asked for: the built-in agent's older id in its session, the route's bot on a bot page, else the route's channel. */
export function poolSessionBotId(route: Route, kind: ShellConversationKind, routeChannel: string | null): string | null {
  if (kind === "builtin-agent") return LEGACY_GROK_BOT_ID;
  if (route.view === "bot") return route.botId?.trim() || BUILTIN_AGENT_ID;
  return routeChannel;
}

/** The parts of the pool session's query the desk reads. */
export interface PoolQueryView {
  data: PoolSession | undefined;
  error: Error | null;
  failureReason: Error | null;
  isLoading: boolean;
}

export interface PoolSessionState {
  /** The latest failure: the final one, or the one a retry waits on (a queued account waits here). */
  error: Error | null;
  queued: boolean;
  /** Minting, with no failure yet. */
  loading: boolean;
}

/**
 * What the desk shows of the pool session. A failure counts at once, also while the query retries,
 * so a queued account shows its place in the queue while it waits, not only after the last retry.
 */
export function poolSessionState(query: PoolQueryView): PoolSessionState {
  const error = query.error ?? query.failureReason ?? null;
  const queued = error instanceof AccountDeskLimitError || error?.name === "ComputerPoolAccountQueuedError";
  return { error, queued, loading: query.isLoading && error === null };
}
