// The agent harness as the shell sees it: polled health, the local desk, the bots and the desk's
// picture in the page's query cache, its live event stream laid over the bots, and a turn sender.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { harnessEventDeskState, harnessEventReader, mergeHarnessEvent } from "./agentEvents";
import {
  fetchHarnessBots,
  fetchHarnessHealth,
  fetchHarnessScreenshot,
  fetchLocalComputer,
  normalizeDeskState,
  pickHarnessAgent,
  screenshotDataUrl,
  sendHarnessTurn,
  type DeskState,
  type HarnessBot,
  type HarnessBotsAnswer,
  type HarnessHealth,
  type LocalComputerStatus,
} from "./harnessClient";
import { ReconnectingStream } from "./reconnectingStream";
import { errorMessage } from "./serviceRequest";
import { joinServiceUrl } from "./serviceUrls";

export const HARNESS_HEALTH_INTERVAL_MS = 5_000;
export const HARNESS_COMPUTER_INTERVAL_MS = 5_000;
export const HARNESS_BOTS_INTERVAL_MS = 15_000;
export const HARNESS_SCREENSHOT_INTERVAL_MS = 8_000;

export const HARNESS_UNREACHABLE = "Computer could not be reached — check your connection and retry.";
export const HARNESS_BOTS_LOADING = "Harness bots still loading — try again in a moment";
export const HARNESS_NO_BOT = "No Ostra bot available — Computer returned an empty bot list.";

export interface HarnessOptions {
  /** A desk viewer is shown instead of screenshots. */
  desktopViewerUrl?: string | null;
  /** Sent with every turn. */
  memberPubkey?: string | null;
}

export interface Harness {
  health: HarnessHealth | undefined;
  healthLoading: boolean;
  computer: LocalComputerStatus | undefined;
  bots: HarnessBot[];
  botsLoading: boolean;
  activeBot: HarnessBot | undefined;
  computerControl: Record<string, unknown>;
  canSendTurn: boolean;
  computerState: DeskState;
  sseConnected: boolean;
  screenshotSrc: string | null;
  screenshotLoading: boolean;
  sendTurn: (text: string, role?: string) => Promise<void>;
  sending: boolean;
  sendError: string | null;
}

const NO_BOTS: HarnessBot[] = [];
const NO_CONTROL: Record<string, unknown> = {};

export const harnessBotsKey = (harnessUrl: string) => ["harness-bots", harnessUrl] as const;

export function useHarness(harnessUrl: string, enabled: boolean, options: HarnessOptions = {}): Harness {
  const { desktopViewerUrl, memberPubkey } = options;
  const queryClient = useQueryClient();

  const healthQuery = useQuery({
    queryKey: ["harness-health", harnessUrl],
    queryFn: () => fetchHarnessHealth(harnessUrl),
    enabled,
    // A harness that refused the page is asked no more until its address changes.
    refetchInterval: (query) => (query.state.data?.unauthorized ? false : HARNESS_HEALTH_INTERVAL_MS),
  });
  const health = healthQuery.data;
  const connected = enabled && health?.connected === true;

  const computerQuery = useQuery({
    queryKey: ["harness-computer", harnessUrl],
    queryFn: () => fetchLocalComputer(harnessUrl),
    enabled: connected,
    refetchInterval: HARNESS_COMPUTER_INTERVAL_MS,
  });

  const botsQuery = useQuery({
    queryKey: harnessBotsKey(harnessUrl),
    queryFn: () => fetchHarnessBots(harnessUrl),
    enabled: connected,
    refetchInterval: HARNESS_BOTS_INTERVAL_MS,
  });
  const bots = botsQuery.data?.bots ?? NO_BOTS;
  const activeBot = pickHarnessAgent(bots);
  const botsLoading = connected && botsQuery.isPending;

  // The desk state: set by the stream's "computer" events and by each new state the desk reports.
  const [deskState, setDeskState] = useState<DeskState>("disconnected");
  const reportedState = computerQuery.data?.state;
  const [seenReport, setSeenReport] = useState(reportedState);
  if (seenReport !== reportedState) {
    setSeenReport(reportedState);
    if (reportedState !== undefined) setDeskState(reportedState);
  }

  const [sseConnected, setSseConnected] = useState(false);
  const streamUrl = connected ? joinServiceUrl(harnessUrl, "/api/events") : null;
  useEffect(() => {
    if (streamUrl === null) return;
    const botsKey = harnessBotsKey(harnessUrl);
    const stream = new ReconnectingStream({
      url: streamUrl,
      connectedOn: "chunk",
      onConnected: setSseConnected,
      reader: () => {
        const read = harnessEventReader();
        return (chunk) => {
          for (const event of read(chunk)) {
            const state = harnessEventDeskState(event);
            if (state !== undefined) {
              setDeskState(normalizeDeskState(state));
              continue;
            }
            const before = queryClient.getQueryData<HarnessBotsAnswer>(botsKey);
            const after = mergeHarnessEvent(before, event);
            if (after !== before) queryClient.setQueryData(botsKey, after);
          }
        };
      },
    });
    stream.start();
    return () => stream.close();
  }, [streamUrl, harnessUrl, queryClient]);

  const computerConnected = computerQuery.data?.connected ?? health?.computerConnected ?? false;
  const computerState: DeskState = connected && computerConnected && deskState !== "disconnected" ? deskState : "disconnected";

  const stub = health?.stub === true;
  const activeBotId = activeBot?.id;
  const screenshotQuery = useQuery({
    queryKey: ["harness-screenshot", harnessUrl, activeBotId, stub],
    queryFn: async () => {
      const shot = await fetchHarnessScreenshot(harnessUrl, activeBotId as string, health);
      return shot ? screenshotDataUrl(shot) : null;
    },
    enabled: connected && !stub && !desktopViewerUrl && activeBotId !== undefined && deskState !== "disconnected",
    refetchInterval: HARNESS_SCREENSHOT_INTERVAL_MS,
  });

  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const latest = useRef({ connected, activeBot, botsLoading, memberPubkey, harnessUrl });
  useLayoutEffect(() => {
    latest.current = { connected, activeBot, botsLoading, memberPubkey, harnessUrl };
  });

  const sendTurn = useCallback(
    async (text: string, role = "builder") => {
      const now = latest.current;
      let refusal: string | undefined;
      if (!now.connected) refusal = HARNESS_UNREACHABLE;
      else if (!now.activeBot) refusal = now.botsLoading ? HARNESS_BOTS_LOADING : HARNESS_NO_BOT;
      if (refusal !== undefined || !now.activeBot) {
        const message = refusal ?? HARNESS_NO_BOT;
        setSendError(message);
        throw new Error(message);
      }
      setSendError(null);
      setSending(true);
      try {
        await sendHarnessTurn(now.harnessUrl, now.activeBot.id, { text, role, memberPubkey: now.memberPubkey });
        void queryClient.invalidateQueries({ queryKey: harnessBotsKey(now.harnessUrl) });
      } catch (error) {
        setSendError(errorMessage(error, "Turn failed"));
        throw error;
      } finally {
        setSending(false);
      }
    },
    [queryClient],
  );

  return {
    health,
    healthLoading: enabled && healthQuery.isPending,
    computer: computerQuery.data,
    bots,
    botsLoading,
    activeBot,
    computerControl: botsQuery.data?.computerControl ?? NO_CONTROL,
    canSendTurn: connected && activeBot !== undefined && !botsLoading,
    computerState,
    sseConnected: streamUrl !== null && sseConnected,
    screenshotSrc: screenshotQuery.data ?? null,
    screenshotLoading: screenshotQuery.isFetching,
    sendTurn,
    sending,
    sendError,
  };
}
