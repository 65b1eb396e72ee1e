// The sales view as the shell places it: the active community's service configuration, the
// member's effective role and key. The workspace loads with its first showing.
import { LazySalesPage } from "../workspaces/sales/LazySalesPage";
import type { Shell } from "./shell";

export function ShellSalesPage({ shell }: { shell: Shell }) {
  return <LazySalesPage config={shell.config} role={shell.effectiveRole} pubkey={shell.relay.publicKey} />;
}
