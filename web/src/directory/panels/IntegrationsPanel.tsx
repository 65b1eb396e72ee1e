// Settings → Integrations: the community's connector catalogue. Host connectors are connected
// through their OAuth consent page, opened outside the window; the list is asked again every few
// seconds while a connectable row is not connected yet, so a consent given in the browser shows.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { isNativeShell } from "../../platform/bridge";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { normalizeLinkUrl } from "../../chat/links";
import { openExternalLink, openUrlExternally } from "../../platform/openUrl";
import { connectConnector, directoryContextFor, disconnectConnector, fetchConnectorCatalog, type CatalogConnector } from "../client";
import { catalogRefetchInterval, catalogRowActions, connectorCatalogQueryKey } from "../connectors";
import { isPrivilegedRole } from "../../shell/roles";
import { SettingsIntro } from "../settings";
import { errorText } from "./panelText";
import { useBusyIds } from "./useBusyIds";

export interface IntegrationsPanelProps {
  pubkey: string | null | undefined;
  /** The member's role as the directory gave it. */
  appRole: string | null | undefined;
}

const CONNECT_FAILED = "Connect failed";

/** Opens a consent page outside the window; only an absolute http(s) address is opened. */
async function openConsentPage(authorizeUrl: unknown): Promise<void> {
  const url = typeof authorizeUrl === "string" ? normalizeLinkUrl(authorizeUrl) : undefined;
  if (url === undefined) throw new Error(CONNECT_FAILED);
  if (isNativeShell()) await openUrlExternally(url);
  else openExternalLink(url);
}

const STATUS_TEXT: Record<string, { text: string; className: string }> = {
  connected: { text: "Connected", className: "text-emerald-600 dark:text-emerald-400" },
  error: { text: "Error", className: "text-destructive" },
};
const NOT_CONNECTED = { text: "Not connected", className: "text-muted-foreground" };

export function IntegrationsPanel({ pubkey, appRole }: IntegrationsPanelProps) {
  const queryClient = useQueryClient();
  const tenantUrl = useServiceConfig()?.tenantUrl ?? "";
  const ctx = directoryContextFor(pubkey, tenantUrl);
  const manage = isPrivilegedRole(appRole);
  const catalog = useQuery({
    queryKey: connectorCatalogQueryKey(pubkey, tenantUrl),
    queryFn: () => fetchConnectorCatalog(ctx),
    enabled: Boolean(pubkey),
    refetchInterval: (query) => catalogRefetchInterval(query.state.data),
  });
  const busy = useBusyIds();
  const [error, setError] = useState<string | null>(null);
  const [owner, setOwner] = useState("");
  const [repo, setRepo] = useState("");

  const connect = (row: CatalogConnector) =>
    busy.run(row.id, async () => {
      try {
        const github = row.id === "github" ? { defaultOwner: owner.trim() || undefined, defaultRepo: repo.trim() || undefined } : {};
        const answer = await connectConnector(ctx, { id: row.id, ...github });
        setError(null);
        await openConsentPage(answer.authorizeUrl);
      } catch (reason) {
        setError(errorText(reason, CONNECT_FAILED));
      }
    });

  const disconnect = (row: CatalogConnector) =>
    busy.run(row.id, async () => {
      try {
        await disconnectConnector(ctx, row.id);
        setError(null);
        void queryClient.invalidateQueries({ queryKey: ["host-connectors-catalog"] });
        void queryClient.invalidateQueries({ queryKey: ["host-connectors"] });
      } catch (reason) {
        setError(errorText(reason, "Disconnect failed"));
      }
    });

  if (catalog.isPending && catalog.fetchStatus !== "idle") return <p className="text-sm text-muted-foreground">Loading integrations…</p>;
  if (catalog.isError) return <p className="text-sm text-destructive">{errorText(catalog.error, "Could not load integrations")}</p>;
  return (
    <div className="space-y-4">
      <SettingsIntro>
        GitHub and other Host tools stay admin-managed here. Per-user Marketplace plugins Connect via the sidebar <strong>Plugins</strong> modal —
        not this Settings pane.
      </SettingsIntro>
      {error ? (
        <p data-testid="integrations-error" role="alert" className="text-sm text-destructive">
          {error}
        </p>
      ) : null}
      <div data-testid="integrations-list" className="divide-y divide-border overflow-hidden rounded-lg border border-border bg-card">
        {(catalog.data ?? []).map((row) => (
          <IntegrationRow
            key={row.id}
            row={row}
            manage={manage}
            busy={busy.isBusy(row.id)}
            onConnect={() => void connect(row)}
            onDisconnect={() => void disconnect(row)}
            github={{ owner, repo, setOwner, setRepo }}
          />
        ))}
      </div>
    </div>
  );
}

interface IntegrationRowProps {
  row: CatalogConnector;
  manage: boolean;
  busy: boolean;
  onConnect: () => void;
  onDisconnect: () => void;
  github: { owner: string; repo: string; setOwner: (v: string) => void; setRepo: (v: string) => void };
}

function IntegrationRow({ row, manage, busy, onConnect, onDisconnect, github }: IntegrationRowProps) {
  const actions = catalogRowActions(row, manage);
  const status = Object.hasOwn(STATUS_TEXT, row.status) ? (STATUS_TEXT[row.status] as typeof NOT_CONNECTED) : NOT_CONNECTED;
  const connected = row.status === "connected";
  const note = (text: string, testId?: string) => (
    <span data-testid={testId} className="text-xs text-muted-foreground">
      {text}
    </span>
  );
  return (
    <div data-testid={`integration-row-${row.id}`} className="px-4 py-3">
      <div data-testid={`integration-status-${row.id}`} className="flex items-center justify-between gap-4">
        <div className="min-w-0">
          <div className="text-sm font-medium text-foreground">{row.label}</div>
          <div className="text-xs text-muted-foreground">{row.description}</div>
          {row.configHint ? <div className="mt-0.5 text-xs text-muted-foreground">{row.configHint}</div> : null}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <span className={cn("text-xs font-medium", status.className)}>{status.text}</span>
          {actions.canConnect ? (
            <Button size="sm" data-testid={`integration-connect-${row.id}`} disabled={busy} onClick={onConnect}>
              {busy ? "Opening…" : "Connect"}
            </Button>
          ) : null}
          {actions.mayAct && row.connectable && !row.oauthConfigured ? note("Host OAuth not configured") : null}
          {!row.connectable ? note("Coming soon") : null}
          {actions.scope === "user" ? note("Use sidebar Plugins", `integration-${row.id}-use-plugins`) : null}
          {actions.scope === "host" && row.connectable && !manage ? note("Admin connects for Host") : null}
          {actions.canDisconnect ? (
            <Button size="sm" variant="outline" data-testid={`integration-disconnect-${row.id}`} disabled={busy} onClick={onDisconnect}>
              Disconnect
            </Button>
          ) : null}
        </div>
      </div>
      {row.id === "github" && manage && row.connectable && !connected ? (
        <div className="mt-2 flex gap-2">
          <DefaultField testId="integration-github-owner" label="Default owner" value={github.owner} onChange={github.setOwner} />
          <DefaultField testId="integration-github-repo" label="Default repo" value={github.repo} onChange={github.setRepo} />
        </div>
      ) : null}
    </div>
  );
}

function DefaultField({ testId, label, value, onChange }: { testId: string; label: string; value: string; onChange: (value: string) => void }) {
  return (
    <input
      data-testid={testId}
      aria-label={label}
      placeholder={`${label} (optional)`}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className="h-8 flex-1 rounded-md border border-input bg-background px-2 text-sm"
    />
  );
}
