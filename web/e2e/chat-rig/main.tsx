// A test-only page that runs the live chat model (`useCommunityRelay`) of the registry's active
// community and shows it through one screen, chosen by `?screen=<name>` from ./screens (default
// "relay"). Browser tests read and drive the model through `window.chatRig`. It is built by the
// tests themselves and is never part of the shipped page.
import "./rig.css";
import { StrictMode, Suspense, lazy, useEffect, useMemo, useState, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { appQueryClient } from "../../src/shell/queryClient";
import { activeCommunity, switchCommunity } from "../../src/platform/communities";
import { useCommunityRelay } from "../../src/chat/useCommunityRelay";
import type { CommunityRelay } from "../../src/chat/relayModel";
import { ChatRigContext, plainRelayState, type ChatRigScreenProps } from "./rig";
import { benchRelayModelDeps, rigBench, type RigBench } from "./bench";

type ScreenModule = { default: ComponentType<ChatRigScreenProps> };

const screenFiles = import.meta.glob<ScreenModule>("./screens/*.tsx");
const screens = new Map(
  Object.entries(screenFiles).map(([path, load]) => [path.replace(/^\.\/screens\//, "").replace(/\.tsx$/, ""), lazy(load)]),
);

export interface ChatRigWindow {
  /** The live model's current result record (actions included). */
  relay: CommunityRelay;
  /** Its data as plain JSON. */
  state(): Record<string, unknown>;
  /** How often the model published a new state since the page loaded. */
  updates: number;
  tenantUrl: string;
  screen: string;
  switchCommunity(hostOrigin: string): void;
}

declare global {
  interface Window {
    chatRig?: ChatRigWindow;
    chatRigScreens: string[];
    /** With `?bench=1`: what the model's work cost. */
    chatRigBench?: RigBench;
  }
}

function Rig({ tenantUrl, screen, onSwitch }: { tenantUrl: string; screen: string; onSwitch(hostOrigin: string): void }) {
  const relay = useCommunityRelay(tenantUrl, benchDeps);
  const props = useMemo<ChatRigScreenProps>(() => ({ relay, tenantUrl, switchCommunity: onSwitch }), [relay, tenantUrl, onSwitch]);
  useEffect(() => {
    const previous = window.chatRig;
    window.chatRig = {
      relay,
      state: () => plainRelayState(relay),
      updates: previous && previous.tenantUrl === tenantUrl ? previous.updates + 1 : 1,
      tenantUrl,
      screen,
      switchCommunity: onSwitch,
    };
    window.chatRigBench?.recordCommit();
  }, [relay, tenantUrl, screen, onSwitch]);
  const Screen = screens.get(screen);
  if (!Screen) return <p data-testid="chat-rig-unknown-screen">{`No screen "${screen}": ${[...screens.keys()].join(", ")}`}</p>;
  return (
    <ChatRigContext.Provider value={props}>
      <Suspense fallback={<p data-testid="chat-rig-loading">Loading screen…</p>}>
        <Screen {...props} />
      </Suspense>
    </ChatRigContext.Provider>
  );
}

function RigRoot({ screen }: { screen: string }) {
  const [tenantUrl, setTenantUrl] = useState(() => activeCommunity().tenantUrl);
  const onSwitch = useMemo(
    () => (hostOrigin: string) => {
      setTenantUrl(switchCommunity(hostOrigin).tenantUrl);
    },
    [],
  );
  // A switch remounts the model, as the shell does: the next community starts from its snapshot.
  return <Rig key={tenantUrl} tenantUrl={tenantUrl} screen={screen} onSwitch={onSwitch} />;
}

const params = new URLSearchParams(window.location.search);
const screen = params.get("screen") ?? "relay";
if (params.get("bench") === "1") window.chatRigBench = rigBench();
const benchDeps = window.chatRigBench ? benchRelayModelDeps(window.chatRigBench) : undefined;
window.chatRigScreens = [...screens.keys()];
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <QueryClientProvider client={appQueryClient}>
      <RigRoot screen={screen} />
    </QueryClientProvider>
  </StrictMode>,
);
