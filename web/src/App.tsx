import { useEffect, useRef, useState } from "react";
import { invoke, isNativeShell } from "./platform/bridge";
import { recordBootPhase } from "./shell/bootPhases";
import { BootDebugOverlay } from "./shell/BootDebugOverlay";

type Reach =
  | { state: "outside" }
  | { state: "waiting" }
  | { state: "reached"; installKind: string }
  | { state: "failed"; error: string };

// Until the real page lands, this page only shows that it reached the native side.
export function App() {
  const [reach, setReach] = useState<Reach>(() => (isNativeShell() ? { state: "waiting" } : { state: "outside" }));
  const bootRecorded = useRef(false);

  // Once per mount: strict mode's second run of the effect finds the mark already set.
  useEffect(() => {
    if (bootRecorded.current) return;
    bootRecorded.current = true;
    recordBootPhase("react");
  }, []);

  useEffect(() => {
    if (!isNativeShell()) return;
    let live = true;
    invoke<string>("desktop_install_kind").then(
      (installKind) => live && setReach({ state: "reached", installKind: String(installKind) }),
      (error: unknown) => live && setReach({ state: "failed", error: String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-3 bg-neutral-950 text-neutral-100">
      <h1 className="text-2xl font-semibold">Tavrin</h1>
      {reach.state === "outside" && (
        <p data-testid="outside-desktop" className="text-neutral-400">
          This page runs outside the desktop program.
        </p>
      )}
      {reach.state === "waiting" && <p className="text-neutral-400">Reaching the desktop program…</p>}
      {reach.state === "reached" && (
        <p className="text-neutral-300">
          Install kind: <span data-testid="install-kind">{reach.installKind}</span>
        </p>
      )}
      {reach.state === "failed" && (
        <p data-testid="bridge-error" className="text-red-400">
          {reach.error}
        </p>
      )}
      <BootDebugOverlay />
    </main>
  );
}
