// The agents' skills and routines against the active community's directory, for the member the
// rig signed in. Nothing shows until a test calls `window.routinesRig.mount(...)` (after it has
// made the member known to the directory): the settings panel, the routines list under the desk
// (history mode) or the computer panel's Routines tab with the desk flags the test gives.
import { useEffect, useState } from "react";
import { RoutinesAndSkillsPanel, RoutinesList, RoutinesTab, type TestRunDesk } from "../../../src/agents/routines";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import type { ChatRigScreenProps } from "../rig";

export interface RoutinesRigMount {
  part: "settings" | "history" | "tab";
  /** The settings panel's admin flag. */
  isAdmin?: boolean;
  /** The agent conversation of the desk (default the built-in agent). */
  botId?: string;
  /** The desk's readiness for a test run; the harness URL defaults to the community's. */
  desk?: Partial<TestRunDesk>;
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

  const { part, isAdmin = false, botId = "ostra", desk = {} } = mounted.options;
  const config = resolveServiceConfig(tenantUrl);
  const target = { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost, pubkey: relay.publicKey, botId };
  const flags: TestRunDesk = { sendReady: false, deskReady: false, sessionConnecting: false, harnessUrl: config.harnessHttpUrl, ...desk };
  return (
    <main key={mounted.n} className="mx-auto max-w-3xl p-6 text-foreground">
      {part === "settings" ? <RoutinesAndSkillsPanel pubkey={relay.publicKey} isAdmin={isAdmin} /> : null}
      {part === "history" ? <RoutinesList {...target} history /> : null}
      {part === "tab" ? (
        // On the right, as the computer panel is: the trigger flyout opens to its left.
        <div className="ml-auto w-96">
          <RoutinesTab {...target} desk={flags} />
        </div>
      ) : null}
    </main>
  );
}
