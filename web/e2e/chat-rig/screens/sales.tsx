// The sales workspace against the active community's directory, for the member the rig signed in,
// with the role of the rig's address (`?role=`, default "sales"). Nothing shows until a test calls
// `window.salesRig.mount()` (after it has made the member known to the directory); each call
// mounts it afresh, with nothing cached.
import { useEffect, useState } from "react";
import { resolveServiceConfig } from "../../../src/platform/serviceConfig";
import { appQueryClient } from "../../../src/shell/queryClient";
import { LazySalesPage } from "../../../src/workspaces/sales";
import type { ChatRigScreenProps } from "../rig";

declare global {
  interface Window {
    salesRig?: { mount(): void };
  }
}

export default function SalesScreen({ relay, tenantUrl }: ChatRigScreenProps) {
  const [mounted, setMounted] = useState(0);
  useEffect(() => {
    window.salesRig = {
      mount: () => {
        appQueryClient.clear();
        setMounted((n) => n + 1);
      },
    };
    return () => {
      delete window.salesRig;
    };
  }, []);
  if (mounted === 0 || !relay.publicKey) return <p data-testid="rig-sales-waiting">Waiting for a mount…</p>;
  const role = new URLSearchParams(window.location.search).get("role") ?? "sales";
  return (
    <main key={mounted} className="h-screen text-foreground">
      <LazySalesPage config={resolveServiceConfig(tenantUrl)} role={role} pubkey={relay.publicKey} />
    </main>
  );
}
