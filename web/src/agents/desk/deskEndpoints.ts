// Where the agent's desk is (the local desk, the community's shared desktop, or a pool session) and
// how ready it is, from the shell's flags and the harness's state.
import { isLegacyPlatformBotId } from "../../chat/agentIdentity";
import { hasSessionToken, type PoolSession } from "./poolSession";

export interface DeskEndpoints {
  harnessUrl: string | null;
  desktopUrl: string | null;
  harnessReady: boolean;
  requiresPoolSession: boolean;
  poolSessionReady: boolean;
}

export interface DeskEndpointInputs {
  usesIsolatedComputerPool: boolean;
  harnessEnabled: boolean;
  sharedHarnessUrl: string | null | undefined;
  sharedDesktopUrl: string | null | undefined;
  poolSession: PoolSession | null | undefined;
  /** The desk on this computer, when that is the chosen source. */
  localDesk?: { harnessUrl: string; desktopUrl: string } | null;
}

const present = (url: string | null | undefined): url is string => typeof url === "string" && url.trim() !== "";
const orNull = (url: string | null | undefined): string | null => (present(url) ? url : null);

/** The first rule that applies: the local desk, the shared desktop, or the pool session. */
export function resolveDeskEndpoints({
  usesIsolatedComputerPool,
  harnessEnabled,
  sharedHarnessUrl,
  sharedDesktopUrl,
  poolSession,
  localDesk,
}: DeskEndpointInputs): DeskEndpoints {
  if (localDesk && present(localDesk.harnessUrl) && present(localDesk.desktopUrl)) {
    return { harnessUrl: localDesk.harnessUrl, desktopUrl: localDesk.desktopUrl, harnessReady: harnessEnabled, requiresPoolSession: false, poolSessionReady: true };
  }
  if (!usesIsolatedComputerPool) {
    return {
      harnessUrl: orNull(sharedHarnessUrl),
      desktopUrl: orNull(sharedDesktopUrl),
      harnessReady: harnessEnabled,
      requiresPoolSession: false,
      poolSessionReady: true,
    };
  }
  const usable =
    poolSession != null &&
    present(poolSession.harnessUrl) &&
    present(poolSession.desktopUrl) &&
    hasSessionToken(poolSession.harnessUrl) &&
    hasSessionToken(poolSession.desktopUrl);
  if (!usable) return { harnessUrl: null, desktopUrl: null, harnessReady: false, requiresPoolSession: true, poolSessionReady: false };
  return { harnessUrl: poolSession.harnessUrl, desktopUrl: poolSession.desktopUrl, harnessReady: harnessEnabled, requiresPoolSession: true, poolSessionReady: true };
}

export interface DeskStatus {
  deskReady: boolean;
  sessionLive: boolean;
  sendReady: boolean;
  sessionConnecting: boolean;
}

export interface DeskStatusInputs {
  poolInUse: boolean;
  harnessReady: boolean;
  poolSessionReady: boolean;
  poolSessionError: boolean;
  poolSessionQueued: boolean;
  poolSessionLoading: boolean;
  healthConnected: boolean;
  healthLoading: boolean;
  canSendTurn: boolean;
  botsLoading: boolean;
}

/** Readiness of the desk; a pool session error or a queued session counts as failed. */
export function computerDeskStatus(input: DeskStatusInputs): DeskStatus {
  const failed = input.poolSessionError || input.poolSessionQueued;
  if (input.poolInUse) {
    const deskReady = input.poolSessionReady && !failed;
    const loading = input.poolSessionLoading;
    return {
      deskReady,
      sessionConnecting: loading,
      sendReady: deskReady && !loading,
      sessionLive: deskReady && !loading && (!input.botsLoading || input.canSendTurn),
    };
  }
  const deskReady = input.harnessReady && !failed;
  const sessionConnecting = deskReady && (input.healthLoading || input.botsLoading || !input.healthConnected) && !input.canSendTurn;
  return {
    deskReady,
    sessionConnecting,
    sessionLive: deskReady && input.healthConnected && !sessionConnecting,
    sendReady: deskReady && input.canSendTurn,
  };
}

/** Conversations whose desk is the harness on this computer: the built-in agent's older ids and local bots. */
export function usesLocalDesk(conversationId: string | null | undefined): boolean {
  if (typeof conversationId !== "string") return false;
  return isLegacyPlatformBotId(conversationId) || conversationId.startsWith("local-bot-");
}
