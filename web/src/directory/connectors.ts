// The community's connectors as the plugin and integration panels read them: which entry is which,
// who may act on a catalogue row, and when the catalogue is asked again.
import type { CatalogConnector, Connector } from "./client";

export const CATALOG_POLL_MS = 5_000;

/** The first connector of the type, or undefined. */
export function connectorOfType(list: readonly Connector[] | null | undefined, type: string): Connector | undefined {
  return list?.find((connector) => connector.type === type);
}

export type ConnectorScope = "user" | "host";

export const connectorScope = (row: Pick<CatalogConnector, "scope">): ConnectorScope => (row.scope === "user" ? "user" : "host");

export interface CatalogRowActions {
  scope: ConnectorScope;
  /** A per-user row, or management is allowed. */
  mayAct: boolean;
  canConnect: boolean;
  canDisconnect: boolean;
}

export function catalogRowActions(row: CatalogConnector, manage: boolean): CatalogRowActions {
  const scope = connectorScope(row);
  const mayAct = scope === "user" || manage;
  const connected = row.status === "connected";
  const hostAction = scope === "host" && mayAct;
  return {
    scope,
    mayAct,
    canConnect: hostAction && row.connectable && row.oauthConfigured && !connected,
    canDisconnect: hostAction && connected,
  };
}

/** Asked again every 5 s while a connectable row is not connected yet (its OAuth may finish any moment); else never. */
export function catalogRefetchInterval(rows: readonly CatalogConnector[] | undefined): number | false {
  return rows?.some((row) => row.connectable && row.status !== "connected") ? CATALOG_POLL_MS : false;
}

export const hostConnectorsQueryKey = (pubkey: string | null | undefined, tenantUrl: string) =>
  ["host-connectors", pubkey ?? null, tenantUrl] as const;

export const connectorCatalogQueryKey = (pubkey: string | null | undefined, tenantUrl: string) =>
  ["host-connectors-catalog", pubkey ?? null, tenantUrl] as const;
