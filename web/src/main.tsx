import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { AppearanceApplier, applyStoredAppearance } from "./shell/appearance";
import { recordBootPhase } from "./shell/bootPhases";
import "./index.css";

// Boot, before the first render: the document's own script has set data-boot-phase to "html".
recordBootPhase("js");
// The stored appearance is applied to the document here, so the first paint already has it.
applyStoredAppearance();
recordBootPhase("appearance");

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppearanceApplier>
      <App />
    </AppearanceApplier>
  </StrictMode>,
);
