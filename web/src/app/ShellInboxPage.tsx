// The inbox: what the router shows for "home" and for every view without a page of its own.
import { isInboxWaiting } from "../directory/membership";
import { InboxFeed } from "../shell/conversation/InboxFeed";
import type { Shell } from "./shell";

export function ShellInboxPage({ shell }: { shell: Shell }) {
  const { conversations, relay, actions } = shell;
  const items = conversations.inboxItems;
  const loading = isInboxWaiting({
    empty: items.length === 0,
    identityReady: relay.identityReady,
    connectionState: shell.gate.state.connectionState,
    channelsLoading: relay.channelsLoading,
  });
  return <InboxFeed items={items} loading={loading} onSelect={actions.openConversation} />;
}
