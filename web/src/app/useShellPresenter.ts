// The community's presenter for the shell (service 8): its bots for the sidebar, the bot page's
// bot with its stream, desk and approval, and the pending approval's bot as needing the member
// (the notifications read the approval with the harness's desk, see useShellNotifications).
import { useMemo } from "react";
import { approvalAttentionBotIds } from "../agents/approvalAttention";
import { usePresenter, type Presenter } from "../agents/usePresenter";
import type { ServiceConfig } from "../platform/serviceConfig";
import { isBuiltinAgentBotId } from "../chat/agentIdentity";
import type { Route } from "../platform/hashRouter";

export interface ShellPresenterInput {
  config: ServiceConfig | null;
  route: Route;
  memberPubkey: string | null | undefined;
}

export interface ShellPresenter {
  presenter: Presenter;
  /** The bots the sidebar marks as needing the member. */
  needsAttentionBotIds: readonly string[];
}

/** The bot of a bot page, unless it is the built-in agent's (which the presenter does not serve). */
export function presenterRouteBot(route: Route): string | null {
  const bot = route.view === "bot" ? (route.botId?.trim() ?? "") : "";
  return bot !== "" && !isBuiltinAgentBotId(bot) ? bot : null;
}

export function useShellPresenter({ config, route, memberPubkey }: ShellPresenterInput): ShellPresenter {
  const presenterUrl = config?.presenterHttpUrl ?? "";
  const presenter = usePresenter(presenterUrl, presenterRouteBot(route), presenterUrl !== "", memberPubkey, config?.kavelPublicHost);
  const approval = presenter.pendingApproval;
  const needsAttentionBotIds = useMemo(() => approvalAttentionBotIds(approval), [approval]);
  return { presenter, needsAttentionBotIds };
}
