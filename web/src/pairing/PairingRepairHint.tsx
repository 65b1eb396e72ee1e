/** For a phone that still belongs to a community: it must leave that one before it can pair. */
export function PairingRepairHint() {
  return (
    <p data-testid="settings-pairing-repair-hint" className="text-xs text-muted-foreground">
      Phone already in a community? On the phone, tap{" "}
      <span className="font-medium text-foreground">Settings → Remove community</span>, then scan again.
    </p>
  );
}
