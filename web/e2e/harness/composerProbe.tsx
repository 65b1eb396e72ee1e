// A test-only mount of the channel composer: the footer with the real attachment uploads against
// the given tenant, and a send action the test steers (accept, which echoes the message as the
// relay would, or fail). The rows it would show and every send call are drawn for the test to read.
import { useCallback, useState } from "react";
import { createRoot } from "react-dom/client";
import type { MediaAttachment, RelayMessage } from "../../src/chat/events";
import { buildMessageContent, parseMessageAttachments, stripAttachmentLines } from "../../src/chat/tags";
import { getSettings, updateSettings } from "../../src/platform/settings";
import { ChannelComposerFooter } from "../../src/shell/composer/ChannelComposerFooter";
import type { ComposerReplyTarget } from "../../src/shell/composer/pendingMessage";
import { useChannelSend } from "../../src/shell/composer/useChannelSend";

const OWN_KEY = "a1".repeat(32);
const PEOPLE = [
  { id: "alice", label: "Alice" },
  { id: "malik", label: "Malik" },
  { id: "bob", label: "Bob" },
];

export type ComposerProbeSendMode = "accept" | "fail";

declare global {
  interface Window {
    mountComposerProbe: (tenantUrl: string) => void;
    composerProbeSendMode?: ComposerProbeSendMode;
  }
}

function ComposerProbe({ tenantUrl }: { tenantUrl: string }) {
  const [messages, setMessages] = useState<RelayMessage[]>([]);
  const [calls, setCalls] = useState<Array<{ text: string; attachments?: MediaAttachment[]; replyTo?: ComposerReplyTarget }>>([]);
  const send = useCallback(async (text: string, attachments?: MediaAttachment[], replyTo?: ComposerReplyTarget) => {
    setCalls((list) => [...list, { text, attachments, replyTo }]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    if (window.composerProbeSendMode === "fail") throw new Error("The relay refused the message.");
    const { content, mediaTags } = buildMessageContent(text, attachments ?? []);
    setMessages((list) => [...list, { id: `echo-${list.length}`, channelId: "probe", pubkey: OWN_KEY, content, createdAt: Date.now() / 1000, tags: mediaTags ?? [] }]);
  }, []);
  const channel = useChannelSend({ canSend: true, send, messages, ownKey: OWN_KEY, targetLabel: "general", tenantUrl });
  const rows = channel.rowsWithPending(
    messages.map((m) => ({ id: m.id, align: "self", authorLabel: "Me", avatarInitials: "ME", text: stripAttachmentLines(m.content, parseMessageAttachments(m)) })),
    "Me",
  );
  return (
    <div className="flex h-[480px] w-[640px] flex-col justify-end overflow-hidden bg-background text-foreground">
      <ul data-testid="probe-rows" className="p-3 text-sm">
        {rows.map((row) => (
          <li key={row.id} data-row-id={row.id} className="whitespace-pre-wrap">
            {row.text}
          </li>
        ))}
      </ul>
      <pre data-testid="probe-calls" hidden>
        {JSON.stringify(calls)}
      </pre>
      <ChannelComposerFooter send={channel} canSend connected connecting={false} label="general" mentionCandidates={PEOPLE} />
    </div>
  );
}

window.mountComposerProbe = (tenantUrl) => {
  // The inline confirmation, whatever the browser would say to a notification request.
  updateSettings({ notifications: { ...getSettings().notifications, desktopEnabled: false } });
  const host = document.createElement("div");
  host.dataset.testid = "composer-probe";
  document.body.append(host);
  createRoot(host).render(<ComposerProbe tenantUrl={tenantUrl} />);
};
