import { Check } from "lucide-react";
import { cn } from "../platform/ui/cn";
import type { PairingPanelState } from "./panelModel";

interface Step {
  id: "scan" | "confirm" | "done";
  title: string;
  detail: string;
  complete: boolean;
}

export function pairingSteps(state: PairingPanelState): Step[] {
  const done = state === "done";
  return [
    {
      id: "scan",
      title: "Scan QR code",
      detail: "Open the Tavrin mobile app and scan the code shown here.",
      complete: state === "sas" || state === "transferring" || done,
    },
    {
      id: "confirm",
      title: "Confirm mobile code",
      detail: "Check that the six-digit code matches on both devices, then confirm it.",
      complete: state === "transferring" || done,
    },
    done
      ? { id: "done", title: "Paired", detail: "Your phone is now connected to this community.", complete: true }
      : { id: "done", title: "Finish pairing", detail: "Your phone will connect after you confirm the code.", complete: false },
  ];
}

export function PairingSteps({ state }: { state: PairingPanelState }) {
  return (
    <ol data-testid="settings-pairing-steps" className="flex flex-col gap-3">
      {pairingSteps(state).map((step, index) => (
        <li key={step.id} className="flex items-start gap-3">
          <span
            data-testid={`settings-pairing-step-${step.id}`}
            data-state={step.complete ? "complete" : "pending"}
            className={cn(
              "flex h-6 w-6 shrink-0 items-center justify-center rounded-full border text-xs font-medium",
              step.complete ? "border-primary bg-primary text-primary-foreground" : "border-border text-muted-foreground",
            )}
          >
            {step.complete ? <Check aria-label="Done" className="h-3.5 w-3.5" /> : index + 1}
          </span>
          <div className="flex flex-col">
            <span className="text-sm font-medium">{step.title}</span>
            <span className="text-xs text-muted-foreground">{step.detail}</span>
          </div>
        </li>
      ))}
    </ol>
  );
}
