// Route → page. Each view with a page of its own has a row here; a view without one shows the
// inbox, as an unknown view does. A row returns null to fall back to the inbox.
import type { ReactNode } from "react";
import { FeatureGate } from "../platform/featureFlags";
import { ShellPresenterBotPage } from "./agentPage/ShellPresenterBotPage";
import { ShellNewBotPage, ShellNewMessagePage } from "./ShellNewConversationPages";
import type { RouteView } from "../platform/hashRouter";
import { ShellBoardsPage } from "./ShellBoardsPage";
import { ShellBrainPage } from "./ShellBrainPage";
import { CATALOGUE_ROUTE_PAGES } from "./cataloguePages";
import { ShellAgentsPage } from "./ShellAgentsPage";
import { isBuiltinBotPage, showsBuiltinAgentConversation, ShellBuiltinAgentPage } from "./ShellAgentPages";
import { ShellChannelPage } from "./ShellChannelPage";
import { ShellInboxPage } from "./ShellInboxPage";
import { ShellLocalAgentPage } from "./ShellLocalAgentPage";
import { ShellSalesPage } from "./ShellSalesPage";
import type { Shell } from "./shell";

export type RoutePage = (shell: Shell) => ReactNode;

export const ROUTE_PAGES: Partial<Record<RouteView, RoutePage>> = {
  ...CATALOGUE_ROUTE_PAGES,
  agents: (shell) => <ShellAgentsPage shell={shell} />,
  brain: (shell) => <ShellBrainPage shell={shell} />,
  sales: (shell) => <ShellSalesPage shell={shell} />,
  channel: (shell) => {
    if (shell.conversationKind !== "builtin-agent") return <ShellChannelPage shell={shell} />;
    // On a community on this computer without its relay, the agent's chat runs on the desk's harness.
    return showsBuiltinAgentConversation(shell) ? <ShellBuiltinAgentPage shell={shell} /> : <ShellLocalAgentPage shell={shell} />;
  },
  bot: (shell) => (isBuiltinBotPage(shell) ? <ShellBuiltinAgentPage shell={shell} /> : <ShellPresenterBotPage shell={shell} />),
  botsNew: (shell) => <ShellNewBotPage shell={shell} />,
  messagesNew: (shell) => <ShellNewMessagePage shell={shell} />,
  boards: (shell) => (
    <FeatureGate feature="boards">
      <ShellBoardsPage shell={shell} />
    </FeatureGate>
  ),
};

/** The page of the shell's current route. */
export function renderRoutePage(shell: Shell): ReactNode {
  const page = ROUTE_PAGES[shell.router.route.view];
  return page?.(shell) ?? <ShellInboxPage shell={shell} />;
}
