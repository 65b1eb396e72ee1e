import { useEffect, useState, useSyncExternalStore } from "react";
import { Loader2 } from "lucide-react";
import { Button } from "../platform/ui/Button";
import { SettingsRow, SettingsSection } from "../directory/settings";
import { PairingQrCode } from "./PairingQrCode";
import { PairingRepairHint } from "./PairingRepairHint";
import { PairingSasConfirm } from "./PairingSasConfirm";
import { PairingSteps } from "./PairingSteps";
import { phonePairingPanelApi } from "./panelApi";
import { liveAnnouncement, PairingPanelModel, type PairingPanelApi, type PairingPanelSnapshot } from "./panelModel";

/** The "mobile" page of the settings: pairs the phone app with this desktop's identity. */
export function MobilePairingPanel({ api = phonePairingPanelApi }: { api?: PairingPanelApi }) {
  const [model] = useState(() => new PairingPanelModel(api));
  const snapshot = useSyncExternalStore(
    (listener) => model.subscribe(listener),
    () => model.get(),
  );

  useEffect(() => {
    model.mount();
    // Leaving the page while a pairing is under way cancels it.
    return () => model.detach();
  }, [model]);

  return (
    <section data-testid="settings-mobile-pairing" className="flex max-w-xl flex-col gap-6">
      <div role="status" aria-live="polite" className="sr-only">
        {liveAnnouncement(snapshot)}
      </div>
      <PairingSteps state={snapshot.state} />
      <SettingsSection title="QR code">
        <PairingBody snapshot={snapshot} model={model} />
      </SettingsSection>
    </section>
  );
}

function Working({ text }: { text: string }) {
  return (
    <div className="flex items-center gap-2 px-4 py-3 text-sm text-muted-foreground">
      <Loader2 aria-hidden="true" className="h-4 w-4 animate-spin" />
      {text}
    </div>
  );
}

function PairingBody({ snapshot, model }: { snapshot: PairingPanelSnapshot; model: PairingPanelModel }) {
  const start = () => model.start();
  switch (snapshot.state) {
    case "idle":
      return (
        <SettingsRow label="Status" description="Generate a QR code for the Tavrin mobile app.">
          <Button data-testid="settings-pairing-start" disabled={!snapshot.ready} onClick={start}>
            Start pairing
          </Button>
        </SettingsRow>
      );
    case "generating":
      return <Working text="Generating pairing code…" />;
    case "qr":
      return <PairingLink uri={snapshot.uri ?? ""} />;
    case "sas":
      return <PairingSasConfirm sas={snapshot.sas ?? ""} onConfirm={() => model.confirm()} onDeny={() => model.deny()} />;
    case "transferring":
      return <Working text="Sending identity to your phone…" />;
    case "done":
      return (
        <p data-testid="settings-pairing-done" className="px-4 py-3 text-sm font-medium">
          Your phone is paired with this desktop.
        </p>
      );
    case "expired":
      return (
        <div className="flex flex-col items-start gap-3 px-4 py-3">
          <p className="text-sm text-muted-foreground">Pairing timed out. Generate a new QR code and try again.</p>
          <Button data-testid="settings-pairing-retry" disabled={!snapshot.ready} onClick={start}>
            New QR code
          </Button>
        </div>
      );
    case "error":
      return (
        <div className="flex flex-col items-start gap-3 px-4 py-3">
          <p role="alert" className="text-sm text-destructive">
            {snapshot.error}
          </p>
          <PairingRepairHint />
          <Button data-testid="settings-pairing-retry" disabled={!snapshot.ready && !snapshot.setupFailed} onClick={start}>
            Try again
          </Button>
        </div>
      );
  }
}

function PairingLink({ uri }: { uri: string }) {
  const copy = () => {
    navigator.clipboard?.writeText(uri).catch(() => {});
  };
  return (
    <div className="flex flex-col items-start gap-3 px-4 py-3">
      <PairingQrCode uri={uri} />
      <p className="text-xs text-muted-foreground">
        Scan with the Tavrin mobile app, or paste this <span className="font-mono">nostrpair://</span> link under{" "}
        <span className="font-medium text-foreground">Use pairing code</span>. Short codes like QZTV-4M8K do not complete
        pairing.
      </p>
      <code data-testid="settings-pairing-uri" className="block w-full break-all rounded-md bg-muted p-2 text-xs">
        {uri}
      </code>
      <Button variant="outline" size="sm" onClick={copy}>
        Copy pairing link
      </Button>
      <PairingRepairHint />
    </div>
  );
}
