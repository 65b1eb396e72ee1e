import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { loadEventVerifier } from "./chat/eventVerifier";
import { requestIdentityEarly } from "./platform/identity";
import { AppRoot } from "./app/AppRoot";
import { applyStoredAppearance } from "./shell/appearance";
import { recordBootPhase } from "./platform/bootPhases";
import { nostrWasmBytesHere } from "./platform/nostrWasm";
import "./index.css";

// Boot, synchronous and before the first render (the document's own script has set
// data-boot-phase to "html" and the dark class).
recordBootPhase("js");
// The stored appearance on the document (local storage's one read), so the first paint has it.
applyStoredAppearance();
recordBootPhase("appearance");
// The identity the relay will ask for, asked now: its round trip overlaps the first render.
requestIdentityEarly();
// The event checks load while the page renders: the chat waits for them before it reads events,
// and in the desktop program its connection and login are ready by the first render. The first
// render is one long task, and the chat's first events come right after it: when the checks'
// module is here already (the document's script fetched it), loading the checks takes a few
// milliseconds and the render waits for that, so that those events need not wait for the checks
// behind the render.
const moduleHere = nostrWasmBytesHere();
const checks = loadEventVerifier();

function render(): void {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}

if (moduleHere) void checks.then(render);
else render();
