// The computer panel's subtitle and status word, by where the desk runs.
import type { DeskState } from "../harnessClient";

export type DeskTone = "loading" | "ok" | "warn" | "bad";

export interface DeskStatusLabelInputs {
  /** The desk source is this computer. */
  localSource: boolean;
  /** The isolated-computer host, when one is configured (none for a local desk). */
  isolatedHost: string | null | undefined;
  /** The harness is neither local nor the local desk's. */
  remoteHarness: boolean;
  connecting: boolean;
  healthLoading: boolean;
  working: boolean;
  desktopUrlPresent: boolean;
  harnessConnected: boolean;
  poolError: boolean;
  deskReady: boolean;
  deskState: DeskState;
}

export interface DeskStatusLabel {
  subtitle: string;
  label: string;
  tone: DeskTone;
}

const status = (label: string, tone: DeskTone) => ({ label, tone });

function localStatus(i: DeskStatusLabelInputs) {
  if (i.connecting || i.healthLoading) return status("Connecting to Local desk…", "loading");
  if (i.working) return status("Computer working", "warn");
  if (i.desktopUrlPresent) return status("Desktop live", "ok");
  if (i.harnessConnected) return status("Connected", "ok");
  return status("Local desk not running", "bad");
}

function poolStatus(i: DeskStatusLabelInputs) {
  if (i.connecting) return status("Connecting to Host…", "loading");
  if (i.poolError) return status("Host mint failed", "bad");
  if (i.working) return status("Computer working", "warn");
  if (i.desktopUrlPresent) return status("Desktop live", "ok");
  if (i.deskReady) return i.harnessConnected ? status("Connected", "ok") : status("Host desk ready · guest down", "warn");
  if (i.healthLoading) return status("Checking Host…", "loading");
  return status("Host disconnected", "bad");
}

function otherStatus(i: DeskStatusLabelInputs) {
  if (i.healthLoading) return status("Checking…", "loading");
  if (!i.harnessConnected) return status("Disconnected", "bad");
  if (i.working) return status("Computer working", "warn");
  if (i.desktopUrlPresent) return status("Desktop live", "ok");
  if (i.deskState === "ready" || i.deskState === "idle") return status("Connected", "ok");
  return status("Computer offline", "bad");
}

export function deskStatusLabel(i: DeskStatusLabelInputs): DeskStatusLabel {
  const isolatedHost = i.isolatedHost?.trim() ?? "";
  if (i.localSource) return { subtitle: "Local desk · this computer", ...localStatus(i) };
  if (isolatedHost !== "") return { subtitle: `Host pool · ${isolatedHost}`, ...poolStatus(i) };
  const subtitle = i.remoteHarness ? "Tenant desktop · noVNC via /computer-desktop" : "Dev harness · loopback";
  return { subtitle, ...otherStatus(i) };
}
