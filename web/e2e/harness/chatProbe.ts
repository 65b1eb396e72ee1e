// A relay client whose every handler call is written to a log with the page's clock, for browser
// and desktop tests that watch the client from outside the page.
import { signEvent } from "../../src/platform/identity";
import { RelayClient, type RelayClientHandlers } from "../../src/chat/relayClient";

export interface ProbeEntry {
  name: string;
  args: unknown[];
  /** performance.now() of the call. */
  at: number;
}

export interface ChatProbe {
  client: RelayClient;
  log: ProbeEntry[];
  /** The first connect's outcome: "ok" or its error text. */
  connected: Promise<string>;
}

export function startChatProbe(url: string): ChatProbe {
  const log: ProbeEntry[] = [];
  const handlers = new Proxy({} as RelayClientHandlers, {
    get: (_target, name) => (...args: unknown[]) => {
      log.push({ name: String(name), args: JSON.parse(JSON.stringify(args)) as unknown[], at: performance.now() });
    },
  });
  const client = new RelayClient(url, signEvent, handlers);
  const connected = client.connect().then(
    () => "ok",
    (error: unknown) => (error instanceof Error ? error.message : String(error)),
  );
  return { client, log, connected };
}
