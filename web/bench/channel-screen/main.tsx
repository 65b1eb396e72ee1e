// A test-only page for the channel screen benchmark: a channel of many messages handed to one
// channel screen on demand, with hooks to time it. Never part of the shipped page.
import "./bench.css";
import { Profiler, useState } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import type { RelayMessage, RelayReaction } from "../../src/chat/events";
import { ChannelScreen } from "../../src/shell/conversation/ChannelScreen";
import { makeChannel, NAMES, SELF } from "./fixture";

const CHANNEL = "bench-channel";
const entry = { id: CHANNEL, name: "bench", label: "bench", kind: "stream" as const };
const label = (key: string) => NAMES[key] ?? "Member";

let commitMs = 0;
let show: (data: { messages: RelayMessage[]; reactions: RelayReaction[] } | null) => void = () => {};

function App() {
  const [data, setData] = useState<{ messages: RelayMessage[]; reactions: RelayReaction[] } | null>(null);
  show = setData;
  if (!data) return <p data-testid="bench-idle">idle</p>;
  return (
    <Profiler id="channel" onRender={(_id, _phase, actual) => (commitMs += actual)}>
      <ChannelScreen
        entry={entry}
        messages={data.messages}
        reactions={data.reactions}
        connected
        selfAuthorId={SELF}
        authorLabel={label}
        relayChannelId={CHANNEL}
        sessionKey="bench"
        onReact={() => {}}
      />
    </Profiler>
  );
}

createRoot(document.getElementById("root") as HTMLElement).render(<App />);

const afterPaint = () => new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));

let current: { messages: RelayMessage[]; reactions: RelayReaction[] } = { messages: [], reactions: [] };

const bench = {
  /** Hands `count` messages to the screen; the time from then to the first paint of its last rows. */
  async open(count: number): Promise<number> {
    current = makeChannel(count, CHANNEL);
    const started = performance.now();
    flushSync(() => show(current));
    return (await afterPaint()) - started;
  },
  close() {
    flushSync(() => show(null));
  },
  /** One more message at the tail: render time of that commit and the rows whose DOM changed. */
  async append(): Promise<{ commitMs: number; changedRows: number; totalMs: number }> {
    const list = document.querySelector('[data-testid="chat-message-list"]') as HTMLElement;
    const changed = new Set<string>();
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        const row = (record.target as Element).closest?.('[data-testid^="chat-row-"]') ?? (record.addedNodes[0] as Element | undefined)?.querySelector?.('[data-testid^="chat-row-"]');
        if (row) changed.add(row.getAttribute("data-testid") as string);
      }
    });
    observer.observe(list, { subtree: true, childList: true, characterData: true, attributes: true });
    const next = makeChannel(1, CHANNEL, current.messages.length);
    current = { messages: [...current.messages, ...next.messages], reactions: current.reactions };
    commitMs = 0;
    const started = performance.now();
    flushSync(() => show(current));
    const totalMs = (await afterPaint()) - started;
    observer.disconnect();
    return { commitMs, changedRows: changed.size, totalMs };
  },
  rowsMounted: () => document.querySelectorAll('[data-testid^="chat-row-"]').length,
};

declare global {
  interface Window {
    channelBench: typeof bench;
  }
}
window.channelBench = bench;
