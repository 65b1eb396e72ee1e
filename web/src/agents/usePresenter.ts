// The community's presenter as the shell sees it: polled health and bots in the page's query
// cache, the live event stream of the open bot laid over them, turns, bot creation and removal,
// the open bot's computer desk, and its approvals.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { DEFAULT_TENANT_HOST } from "../platform/buildConfig";
import { useTargetBinding } from "../platform/targetBinding";
import { presenterChunkReader } from "./agentEvents";
import {
  createPresenterAgents,
  createPresenterBot,
  decidePresenterApproval,
  deletePresenterBot,
  fetchPresenterBots,
  fetchPresenterHealth,
  joinPresenterComputer,
  runConnectorAction,
  sendPresenterTurn,
  type PresenterBotRequest,
  type PresenterContext,
} from "./presenterClient";
import type { Approval, ComputerHandle, ComputerJoin, PresenterBot, PresenterHealth } from "./presenterTypes";
import { ReconnectingStream } from "./reconnectingStream";
import { errorMessage } from "./serviceRequest";
import { presenterEventsUrl } from "./serviceUrls";
import { useApprovalFlow, type ApprovalDecision } from "./useApprovalFlow";

export const PRESENTER_HEALTH_INTERVAL_MS = 5_000;
export const PRESENTER_BOTS_INTERVAL_MS = 15_000;
export const NO_BOT_SELECTED = "No bot selected";

export interface PresenterTurnOptions {
  botId?: string;
  channelId?: string;
}

export interface Presenter {
  health: PresenterHealth | undefined;
  connected: boolean;
  bots: PresenterBot[];
  botsLoading: boolean;
  selectedBot: PresenterBot | undefined;
  sendTurn: (text: string, options?: PresenterTurnOptions) => Promise<void>;
  sending: boolean;
  sendError: string | null;
  /** A request text is read for the name and description; `{name}` is the bot's name as it stands. */
  createBot: (request?: PresenterBotRequest) => Promise<PresenterBot>;
  deleteBot: (botId: string) => Promise<void>;
  createAgentsFromRequest: (text: string) => Promise<boolean>;
  computerHandle: ComputerHandle | null;
  joinUrl: string | null;
  sseConnected: boolean;
  pendingApproval: Approval | null;
  approvalDeciding: boolean;
  decideApproval: (decision: ApprovalDecision) => Promise<void>;
}

const NO_BOTS: PresenterBot[] = [];

export const presenterBotsKey = (presenterUrl: string, communityHost: string) => ["presenter-bots", presenterUrl, communityHost] as const;

const trimmedKey = (text: string | null | undefined): string | undefined => {
  const value = text?.trim() ?? "";
  return value === "" ? undefined : value;
};

export function usePresenter(
  presenterUrl: string,
  selectedBotId: string | null | undefined,
  enabled: boolean,
  memberPubkey?: string | null,
  communityHost: string = DEFAULT_TENANT_HOST,
): Presenter {
  const queryClient = useQueryClient();
  const ctx = useMemo<PresenterContext>(() => ({ presenterUrl, communityHost }), [presenterUrl, communityHost]);
  const botsKey = useMemo(() => presenterBotsKey(presenterUrl, communityHost), [presenterUrl, communityHost]);

  const healthQuery = useQuery({
    queryKey: ["presenter-health", presenterUrl],
    queryFn: () => fetchPresenterHealth(presenterUrl),
    enabled,
    refetchInterval: PRESENTER_HEALTH_INTERVAL_MS,
  });
  const health = healthQuery.data;
  const connected = health?.connected === true;
  const live = enabled && connected;

  const botsQuery = useQuery({
    queryKey: botsKey,
    queryFn: () => fetchPresenterBots(ctx),
    enabled: live,
    refetchInterval: PRESENTER_BOTS_INTERVAL_MS,
  });
  const bots = botsQuery.data ?? NO_BOTS;
  const botId = trimmedKey(selectedBotId);
  const selectedBot = botId === undefined ? undefined : bots.find((bot) => bot.id === botId);

  // The desk of a join belongs to the inputs it was made for; new inputs show none until their join.
  const joinKey = live && botId !== undefined ? JSON.stringify([presenterUrl, communityHost, memberPubkey ?? "", botId]) : null;
  const [desk, setDesk] = useState<{ key: string | null; join: ComputerJoin | null }>({ key: null, join: null });
  const latestJoinKey = useRef(joinKey);
  useLayoutEffect(() => {
    latestJoinKey.current = joinKey;
  });
  const showDesk = useCallback((join: ComputerJoin | null) => setDesk({ key: latestJoinKey.current, join }), []);

  const flow = useApprovalFlow({
    botId,
    memberPubkey,
    enabled,
    decidePresenterApproval: (bot, approvalId, decision) => decidePresenterApproval(ctx, bot, approvalId, decision),
    runConnectorAction: (bot, request) => runConnectorAction(ctx, bot, request),
    joinPresenterComputer: (bot, request) => joinPresenterComputer(ctx, bot, request),
    onJoined: showDesk,
    onJoinCleared: () => showDesk(null),
  });
  const { approvalFromJoin, approvalFromTurn, joinSucceeded, joinApprovalId } = flow;

  useEffect(() => {
    if (joinKey === null || botId === undefined) return;
    let current = true;
    const member = trimmedKey(memberPubkey);
    const approvalId = joinApprovalId();
    joinPresenterComputer(ctx, botId, { ...(member !== undefined && { memberPubkey: member }), ...(approvalId && { approvalId }) }).then(
      (outcome) => {
        if (!current) return;
        if (outcome.needsApproval) approvalFromJoin(outcome.approval);
        else joinSucceeded(outcome.join);
      },
      () => {
        if (current) showDesk(null);
      },
    );
    return () => {
      current = false;
    };
    // Once per change of the join's inputs; the approval id is read when it starts.
  }, [joinKey, botId, memberPubkey, ctx, approvalFromJoin, joinSucceeded, joinApprovalId, showDesk]);

  const deskJoin = desk.key !== null && desk.key === joinKey ? desk.join : null;

  const [sseConnected, setSseConnected] = useState(false);
  const streamUrl = live && botId !== undefined ? presenterEventsUrl(presenterUrl) : null;
  useEffect(() => {
    if (streamUrl === null) return;
    const stream = new ReconnectingStream({
      url: streamUrl,
      connectedOn: "start",
      onConnected: setSseConnected,
      reader: () =>
        presenterChunkReader(
          () => queryClient.getQueryData<PresenterBot[]>(botsKey),
          (bots) => queryClient.setQueryData(botsKey, bots),
        ),
    });
    stream.start();
    return () => stream.close();
    // A new selected bot or community starts a new stream.
  }, [streamUrl, botsKey, botId, queryClient]);

  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const latest = useRef({ botId, memberPubkey, ctx, botsKey });
  useLayoutEffect(() => {
    latest.current = { botId, memberPubkey, ctx, botsKey };
  });

  // A turn's answer is kept for its bot of this community; after the community changed (or the
  // shell went away) there is no store of the right community to keep it in.
  const presenterInView = useTargetBinding(ctx);

  const sendTurn = useCallback(
    async (text: string, options: PresenterTurnOptions = {}) => {
      const now = latest.current;
      const sameCommunity = presenterInView.bind();
      const target = trimmedKey(options.botId) ?? now.botId;
      if (target === undefined) {
        setSendError(NO_BOT_SELECTED);
        throw new Error(NO_BOT_SELECTED);
      }
      setSendError(null);
      setSending(true);
      try {
        const approval = await sendPresenterTurn(now.ctx, target, {
          text,
          memberPubkey: now.memberPubkey,
          channelId: options.channelId,
        });
        if (approval && sameCommunity()) approvalFromTurn(approval);
        void queryClient.invalidateQueries({ queryKey: now.botsKey });
      } catch (error) {
        setSendError(error instanceof Error ? errorMessage(error, "Send failed") : "Send failed");
        throw error;
      } finally {
        setSending(false);
      }
    },
    [queryClient, approvalFromTurn, presenterInView],
  );

  const createBot = useCallback(
    async (request?: PresenterBotRequest) => {
      const now = latest.current;
      const bot = await createPresenterBot(now.ctx, request);
      queryClient.setQueryData<PresenterBot[]>(now.botsKey, (list) => [...(list ?? []), bot]);
      return bot;
    },
    [queryClient],
  );

  const deleteBot = useCallback(
    async (id: string) => {
      const now = latest.current;
      await deletePresenterBot(now.ctx, id);
      queryClient.setQueryData<PresenterBot[]>(now.botsKey, (list) => (list ?? []).filter((bot) => bot.id !== id));
    },
    [queryClient],
  );

  const createAgentsFromRequest = useCallback(
    async (text: string) => {
      const now = latest.current;
      const done = await createPresenterAgents(now.ctx, text);
      if (done) void queryClient.invalidateQueries({ queryKey: now.botsKey });
      return done;
    },
    [queryClient],
  );

  return {
    health,
    connected,
    bots,
    botsLoading: live && botsQuery.isPending,
    selectedBot,
    sendTurn,
    sending,
    sendError,
    createBot,
    deleteBot,
    createAgentsFromRequest,
    computerHandle: deskJoin?.handle ?? null,
    joinUrl: deskJoin?.joinUrl ?? null,
    sseConnected: streamUrl !== null && sseConnected,
    pendingApproval: flow.pendingApproval,
    approvalDeciding: flow.approvalDeciding,
    decideApproval: flow.decideApproval,
  };
}
