import { Button } from "../platform/ui/Button";
import { groupSasCode } from "./panelModel";

/** The six-digit code to compare with the phone's, with "Codes match" and "Cancel". */
export function PairingSasConfirm({ sas, onConfirm, onDeny }: { sas: string; onConfirm: () => void; onDeny: () => void }) {
  const grouped = groupSasCode(sas);
  return (
    <div data-testid="settings-pairing-sas" className="flex flex-col gap-3 px-4 py-3">
      <h4 className="text-sm font-medium">Confirm mobile code</h4>
      <p className="text-sm text-muted-foreground">Confirmation code {grouped}</p>
      <div role="img" aria-label={grouped} className="flex gap-1.5">
        {[...sas].map((digit, index) => (
          <span
            key={index}
            aria-hidden="true"
            className="flex h-10 w-8 items-center justify-center rounded-md border border-border font-mono text-lg"
          >
            {digit}
          </span>
        ))}
      </div>
      <div className="flex gap-2">
        <Button data-testid="settings-pairing-sas-confirm" onClick={onConfirm}>
          Codes match
        </Button>
        <Button data-testid="settings-pairing-sas-deny" variant="outline" onClick={onDeny}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
