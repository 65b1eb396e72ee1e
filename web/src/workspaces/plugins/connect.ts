// Connecting and disconnecting marketplace plugins through the directory's connectors. Only the
// catalogue's connectors are reached from here: another id fails before any request.
import {
  connectConnector,
  connectConnectorWithCredentials,
  disconnectConnector,
  type DirectoryContext,
} from "../../directory/client";
import { normalizeLinkUrl } from "../../chat/links";
import { isMarketplaceConnector, type MarketplacePlugin } from "./catalog";

function checkMarketplaceConnector(connectorId: string): void {
  if (!isMarketplaceConnector(connectorId)) throw new Error(`not_marketplace_plugin:${connectorId}`);
}

/** Starts a connection; an OAuth connector answers with the `authorizeUrl` to send the member to. */
export async function startPluginConnect(ctx: DirectoryContext, connectorId: string) {
  checkMarketplaceConnector(connectorId);
  return connectConnector(ctx, { id: connectorId });
}

/** Sends the typed credentials (field name to value) as the request body. */
export async function connectPluginWithCredentials(
  ctx: DirectoryContext,
  connectorId: string,
  credentials: Record<string, string>,
): Promise<{ connected: true }> {
  checkMarketplaceConnector(connectorId);
  return connectConnectorWithCredentials(ctx, connectorId, credentials);
}

export async function disconnectPlugin(ctx: DirectoryContext, connectorId: string): Promise<void> {
  checkMarketplaceConnector(connectorId);
  await disconnectConnector(ctx, connectorId);
}

/** A failed plugin operation, with the text the marketplace shows. */
export class PluginOperationError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "PluginOperationError";
  }
}

export const startConnectFallback = (plugin: Pick<MarketplacePlugin, "name">) => `Could not start ${plugin.name} Connect`;
export const connectFallback = (plugin: Pick<MarketplacePlugin, "name">) => `Could not Connect ${plugin.name}`;
export const disconnectFallback = (plugin: Pick<MarketplacePlugin, "name">) => `Could not Disconnect ${plugin.name}`;

/**
 * Starts an OAuth plugin's connection and gives the authorisation address to open. The address
 * comes from a service and goes to the system's handler, so only an http or https address without
 * credentials in it is taken, as the URL parser writes it; a missing or refused one fails the
 * connect like a failed request.
 */
export async function beginPluginAuthorization(ctx: DirectoryContext, plugin: MarketplacePlugin): Promise<string> {
  const answer = await startPluginConnect(ctx, plugin.connector);
  const url = typeof answer.authorizeUrl === "string" ? normalizeLinkUrl(answer.authorizeUrl) : undefined;
  if (url === undefined) throw new PluginOperationError(startConnectFallback(plugin));
  return url;
}

/**
 * The text shown for a failed operation: the failure's own message, else the fallback. Any typed
 * secret that a message repeats is blanked out, so a credential never shows or travels on in it.
 */
export function pluginFailureText(error: unknown, fallback: string, secrets: readonly string[] = []): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (message.trim() === "") return fallback;
  return secrets.filter((s) => s !== "").reduce((text, secret) => text.split(secret).join("•••"), message);
}
