import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { requestIdentityEarly } from "./platform/identity";
import { AppRoot } from "./app/AppRoot";
import { applyStoredAppearance } from "./shell/appearance";
import { recordBootPhase } from "./platform/bootPhases";
import "./index.css";

// Boot, synchronous and before the first render (the document's own script has set
// data-boot-phase to "html" and the dark class).
recordBootPhase("js");
// The stored appearance on the document (local storage's one read), so the first paint has it.
applyStoredAppearance();
recordBootPhase("appearance");
// The identity the relay will ask for, asked now: its round trip overlaps the first render.
requestIdentityEarly();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
