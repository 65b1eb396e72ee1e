// The agent's computer desk for the shell (the end of service 8): the pool session (one per member
// and community), where the desk is, the harness on it, how ready it is, and the actions of its
// panels (reconnect, sleep, change the source).
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useMemo } from "react";
import type { DeskContext } from "../agents/desk/deskContext";
import { computerDeskStatus, resolveDeskEndpoints, type DeskEndpoints, type DeskStatus } from "../agents/desk/deskEndpoints";
import { communityDeskOrigins } from "../agents/desk/deskViewerUrl";
import { POOL_SESSION_QUERY } from "../agents/desk/poolSession";
import { usePoolSession } from "../agents/desk/usePoolSession";
import { useHarness, type Harness } from "../agents/useHarness";
import {
  localComputerEndpoints,
  normalizeComputerDeskSource,
  type ComputerDeskSource,
  type LocalComputerEndpoints,
  type ServiceConfig,
} from "../platform/serviceConfig";
import type { AppSettings, SettingsChange } from "../platform/settings";
import { LEGACY_GROK_BOT_ID } from "../chat/agentIdentity";
import type { ShellConversationKind } from "../shell/conversationKind";
import type { Route } from "../platform/hashRouter";
import { deskHarnessEnabled, poolSessionBotId, poolSessionState } from "./shellDesk";

export interface ShellDeskInput {
  config: ServiceConfig | null;
  settings: AppSettings;
  updateSettings: (change: SettingsChange) => AppSettings;
  route: Route;
  routeChannel: string | null;
  kind: ShellConversationKind;
  builtinBotPage: boolean;
  computerOn: boolean;
  memberPubkey: string | null | undefined;
}

export interface ShellDesk {
  /** The feature "computer". */
  computerOn: boolean;
  source: ComputerDeskSource;
  /** This computer's desk, when it is the chosen source. */
  localDesk: LocalComputerEndpoints | null;
  poolInUse: boolean;
  endpoints: DeskEndpoints;
  harness: Harness;
  status: DeskStatus;
  /** The pool session's failure text, for the desk and the conversation banner. */
  poolError: string | null;
  /** The harness sends, its desk works, or its bot is busy. */
  harnessBusy: boolean;
  /** What both panels are handed about the agent and its desk. */
  context: DeskContext;
  /** Mints the pool session again and asks the harness afresh. */
  reconnect: () => void;
  /** Puts the pool desk to sleep: the session is dropped and a new one minted. */
  resetDesk: () => void;
  setSource: (source: ComputerDeskSource) => void;
}

export function useShellDesk(input: ShellDeskInput): ShellDesk {
  const { config, settings, updateSettings, route, routeChannel, kind, builtinBotPage, computerOn, memberPubkey } = input;
  const queryClient = useQueryClient();
  const source = normalizeComputerDeskSource(settings.computerDeskSource);
  const localDesk = useMemo(() => (source === "local" ? localComputerEndpoints() : null), [source]);
  const poolInUse = config?.usesIsolatedComputerPool ?? true;
  const harnessEnabled = deskHarnessEnabled(routeChannel, poolInUse, computerOn);
  const directoryHttpUrl = config?.directoryHttpUrl ?? "";
  const communityHost = config?.kavelPublicHost ?? "";
  const key = memberPubkey?.trim() ? memberPubkey : null;

  const poolWanted = localDesk === null && poolInUse && key !== null && (harnessEnabled || route.view === "bot");
  const pool = usePoolSession(directoryHttpUrl, key, communityHost, poolSessionBotId(route, kind, routeChannel), poolWanted, { accountScoped: true });
  const poolState = poolSessionState(pool);

  const endpoints = useMemo(
    () =>
      resolveDeskEndpoints({
        usesIsolatedComputerPool: poolInUse,
        harnessEnabled,
        sharedHarnessUrl: config?.harnessHttpUrl,
        sharedDesktopUrl: config?.computerDesktopUrl,
        poolSession: pool.data,
        localDesk,
      }),
    [poolInUse, harnessEnabled, config?.harnessHttpUrl, config?.computerDesktopUrl, pool.data, localDesk],
  );
  const harnessUrl = endpoints.harnessUrl ?? "";
  const harness = useHarness(harnessUrl, endpoints.harnessReady && harnessUrl !== "", { desktopViewerUrl: endpoints.desktopUrl, memberPubkey: key });

  // A local desk counts as a ready pool session without a failure.
  const poolError = localDesk ? null : (poolState.error?.message ?? null);
  const status = computerDeskStatus({
    poolInUse,
    harnessReady: endpoints.harnessReady,
    poolSessionReady: endpoints.poolSessionReady,
    poolSessionError: poolError !== null && !poolState.queued,
    poolSessionQueued: localDesk === null && poolState.queued,
    poolSessionLoading: localDesk === null && poolState.loading,
    healthConnected: harness.health?.connected === true,
    healthLoading: harness.healthLoading,
    canSendTurn: harness.canSendTurn,
    botsLoading: harness.botsLoading,
  });

  // The same list while the community's configuration names the same origins.
  const originsKey = communityDeskOrigins(config).join(" ");
  const deskOrigins = useMemo(() => originsKey.split(" ").filter(Boolean), [originsKey]);

  const builtin = kind === "builtin-agent" || builtinBotPage;
  const context = useMemo<DeskContext>(
    () => ({
      directoryHttpUrl,
      communityHost,
      pubkey: key,
      botChannel: builtin ? LEGACY_GROK_BOT_ID : routeChannel,
      harnessBotId: harness.activeBot?.id ?? null,
      sendReady: status.sendReady,
      deskReady: status.deskReady,
      sessionConnecting: status.sessionConnecting,
      poolError,
      deskOrigins,
    }),
    [directoryHttpUrl, communityHost, key, builtin, routeChannel, harness.activeBot?.id, status.sendReady, status.deskReady, status.sessionConnecting, poolError, deskOrigins],
  );

  // Invalidating the pool session refetches the one in use: a refetch of its own beside it would be
  // cancelled by the invalidation after its request went out, and mint a desk for nothing.
  const reconnect = useCallback(() => {
    void queryClient.invalidateQueries({ queryKey: ["harness-health"] });
    void queryClient.invalidateQueries({ queryKey: [POOL_SESSION_QUERY] });
  }, [queryClient]);
  const resetDesk = useCallback(() => void queryClient.resetQueries({ queryKey: [POOL_SESSION_QUERY] }), [queryClient]);
  const setSource = useCallback((next: ComputerDeskSource) => void updateSettings({ computerDeskSource: next }), [updateSettings]);

  return {
    computerOn,
    source,
    localDesk,
    poolInUse,
    endpoints,
    harness,
    status,
    poolError,
    harnessBusy: harness.sending || harness.computerState === "working" || harness.activeBot?.busy === true,
    context,
    reconnect,
    resetDesk,
    setSource,
  };
}
