import { useEffect, useState } from "react";
import { isNativeShell } from "./bridge";
import { getAppVersion, versionLabel } from "./appVersion";

/** This application's version as the settings show it; "…" until it is known. */
export function AppVersionLabel() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    getAppVersion().then(
      (value) => live && setVersion(value),
      () => live && setVersion(""),
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <span data-testid="settings-app-version" className="font-mono text-sm text-foreground">
      {version === null ? "…" : versionLabel(version, isNativeShell())}
    </span>
  );
}
