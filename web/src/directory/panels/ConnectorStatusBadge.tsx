import { cn } from "../../platform/ui/cn";
import type { Connector } from "../client";

const BADGES: Record<string, { text: string; className: string }> = {
  connected: { text: "Active", className: "bg-emerald-500/15 text-emerald-600 dark:text-emerald-400" },
  error: { text: "Error", className: "bg-destructive/15 text-destructive" },
};
const OFF = { text: "Off", className: "bg-muted text-muted-foreground" };

/** "Active" for a connected connector, "Error" for a failed one, "Off" otherwise (none at all too). */
export function ConnectorStatusBadge({ connector }: { connector: Pick<Connector, "status"> | null | undefined }) {
  const status = connector?.status ?? "";
  const badge = Object.hasOwn(BADGES, status) ? (BADGES[status] as typeof OFF) : OFF;
  return <span className={cn("rounded-full px-2 py-0.5 text-xs font-medium", badge.className)}>{badge.text}</span>;
}
