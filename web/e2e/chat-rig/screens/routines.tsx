// The agents' skills and routines against the active community's directory, for the member the
// rig signed in. Nothing shows until a test calls `window.routinesRig.mount(...)` (after it has
// made the member known to the directory): the settings panel or the routines list under the
// desk (history mode).
import { useEffect, useState } from "react";
import { RoutinesAndSkillsPanel, RoutinesList } from "../../../src/agents/routines";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import type { ChatRigScreenProps } from "../rig";

export interface RoutinesRigMount {
  part: "settings" | "history";
  /** The settings panel's admin flag. */
  isAdmin?: boolean;
  /** The agent conversation of the desk (default the built-in agent). */
  botId?: string;
}

declare global {
  interface Window {
    routinesRig?: { mount(options: RoutinesRigMount): void };
  }
}

export default function RoutinesScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const [mounted, setMounted] = useState<{ n: number; options: RoutinesRigMount } | null>(null);
  useEffect(() => {
    window.routinesRig = { mount: (options) => setMounted((last) => ({ n: (last?.n ?? 0) + 1, options })) };
    return () => {
      delete window.routinesRig;
    };
  }, []);
  if (!mounted || !relay.publicKey) return <p data-testid="rig-routines-waiting">Waiting for a mount…</p>;

  const { part, isAdmin = false, botId = "ostra" } = mounted.options;
  const config = resolveServiceConfig(tenantUrl);
  const target = { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost, pubkey: relay.publicKey, botId };
  return (
    <main key={mounted.n} className="mx-auto max-w-3xl p-6 text-foreground">
      {part === "settings" ? <RoutinesAndSkillsPanel pubkey={relay.publicKey} isAdmin={isAdmin} /> : null}
      {part === "history" ? <RoutinesList {...target} history /> : null}
    </main>
  );
}
