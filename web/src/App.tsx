import { useEffect, useRef, useState } from "react";
import { invoke, isNativeShell } from "./platform/bridge";
import { recordBootPhase } from "./shell/bootPhases";
import { BootDebugOverlay } from "./shell/BootDebugOverlay";
import { AppFrame, ShellContentFrame } from "./platform/AppFrame";
import { TopChrome } from "./platform/AppTopChrome";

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
    <AppFrame>
      <TopChrome />
      <ShellContentFrame>
        <StartPage reach={reach} />
      </ShellContentFrame>
      <BootDebugOverlay />
    </AppFrame>
  );
}

function StartPage({ reach }: { reach: Reach }) {
  return (
    <main className="flex flex-1 flex-col items-center justify-center gap-3 text-foreground">
      <h1 className="text-2xl font-semibold">Tavrin</h1>
      {reach.state === "outside" && (
        <p data-testid="outside-desktop" className="text-muted-foreground">
          This page runs outside the desktop program.
        </p>
      )}
      {reach.state === "waiting" && <p className="text-muted-foreground">Reaching the desktop program…</p>}
      {reach.state === "reached" && (
        <p className="text-muted-foreground">
          Install kind: <span data-testid="install-kind">{reach.installKind}</span>
        </p>
      )}
      {reach.state === "failed" && (
        <p data-testid="bridge-error" className="text-destructive">
          {reach.error}
        </p>
      )}
    </main>
  );
}
