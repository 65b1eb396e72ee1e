// The marketplace dialog's state and its plugin operations. The dialog mounts this afresh each
// time it opens and whenever the community or the member changes, so every opening starts on the
// plugins tab with nothing typed, nothing in flight and the added list read from storage.
import { useCallback, useRef, useState } from "react";
import { directoryContextFor } from "../../directory/client";
import { openExternalLink } from "../../platform/openUrl";
import { isApiKeyPlugin, isMarketplaceConnector, type MarketplacePlugin } from "./catalog";
import {
  beginPluginAuthorization,
  connectFallback,
  connectPluginWithCredentials,
  disconnectFallback,
  disconnectPlugin,
  pluginFailureText,
  startConnectFallback,
} from "./connect";
import { installedPluginIds, saveInstalledPluginIds } from "./installed";

export type MarketplaceTab = "plugins" | "bots";

export interface PluginError {
  pluginId: string;
  text: string;
}

export interface MarketplaceScope {
  tenantUrl: string;
  pubkey: string | null | undefined;
}

const hasKey = (pubkey: string | null | undefined): pubkey is string => typeof pubkey === "string" && pubkey.trim() !== "";

/** The form's values as sent: every field typed, keyed by field name; untouched optional fields left out. */
export function credentialsOf(plugin: MarketplacePlugin, values: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const field of plugin.apiKeyFields ?? []) {
    const value = values[field.name] ?? "";
    if (value !== "" || field.required) out[field.name] = value;
  }
  return out;
}

/** Whether every required field has something in it besides blanks. */
export function credentialsComplete(plugin: MarketplacePlugin, values: Record<string, string>): boolean {
  return (plugin.apiKeyFields ?? []).every((f) => !f.required || (values[f.name] ?? "").trim() !== "");
}

export function useMarketplace({ tenantUrl, pubkey }: MarketplaceScope) {
  const [tab, setTab] = useState<MarketplaceTab>("plugins");
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("all");
  const [installed, setInstalled] = useState<string[]>(() => installedPluginIds(tenantUrl, pubkey));
  const [busyId, setBusyId] = useState<string | null>(null);
  const [error, setError] = useState<PluginError | null>(null);
  const [formId, setFormId] = useState<string | null>(null);
  // Typed credentials live here only: never in storage, the settings, a log or an error text.
  const [values, setValues] = useState<Record<string, string>>({});
  // The guard of "one operation at a time", read synchronously so a double click cannot start two.
  const inFlight = useRef(false);
  const installedRef = useRef(installed);

  const storeInstalled = useCallback(
    (ids: string[]) => {
      installedRef.current = ids;
      setInstalled(ids);
      try {
        saveInstalledPluginIds(tenantUrl, pubkey, ids);
      } catch {
        // A full or refused storage: the dialog still shows the change; the next change retries.
      }
    },
    [tenantUrl, pubkey],
  );

  const record = useCallback(
    (id: string) => {
      const current = installedRef.current;
      if (!current.includes(id)) storeInstalled([...current, id]);
    },
    [storeInstalled],
  );

  /** Runs one operation for `plugin`, busy meanwhile; a failure becomes the error line. */
  const run = useCallback(async (plugin: MarketplacePlugin, operation: () => Promise<void>, fallback: string, secrets: string[] = []) => {
    inFlight.current = true;
    setBusyId(plugin.id);
    try {
      await operation();
    } catch (failure) {
      setError({ pluginId: plugin.id, text: pluginFailureText(failure, fallback, secrets) });
    } finally {
      inFlight.current = false;
      setBusyId(null);
    }
  }, []);

  const connect = useCallback(
    (plugin: MarketplacePlugin) => {
      if (installedRef.current.includes(plugin.id)) return;
      if (!isMarketplaceConnector(plugin.connector)) {
        record(plugin.id);
        return;
      }
      if (!hasKey(pubkey)) {
        setError({ pluginId: plugin.id, text: `Sign in to Connect ${plugin.name}.` });
        return;
      }
      if (inFlight.current) return;
      setError(null);
      if (isApiKeyPlugin(plugin)) {
        setFormId(plugin.id);
        setValues({});
        return;
      }
      void run(
        plugin,
        async () => {
          const url = await beginPluginAuthorization(directoryContextFor(pubkey, tenantUrl), plugin);
          openExternalLink(url);
          // Added as soon as the authorisation page opens, before the member completes it.
          record(plugin.id);
        },
        startConnectFallback(plugin),
      );
    },
    [pubkey, tenantUrl, record, run],
  );

  const closeForm = useCallback(() => {
    setFormId(null);
    setValues({});
  }, []);

  const submitCredentials = useCallback(
    (plugin: MarketplacePlugin) => {
      if (!hasKey(pubkey) || inFlight.current || !credentialsComplete(plugin, values)) return;
      setError(null);
      const credentials = credentialsOf(plugin, values);
      const secrets = (plugin.apiKeyFields ?? []).filter((f) => f.secret).map((f) => credentials[f.name] ?? "");
      void run(
        plugin,
        async () => {
          await connectPluginWithCredentials(directoryContextFor(pubkey, tenantUrl), plugin.connector, credentials);
          record(plugin.id);
          closeForm();
        },
        connectFallback(plugin),
        secrets,
      );
    },
    [pubkey, tenantUrl, values, record, run, closeForm],
  );

  const disconnect = useCallback(
    (plugin: MarketplacePlugin) => {
      if (!hasKey(pubkey)) {
        setError({ pluginId: plugin.id, text: `Sign in to Disconnect ${plugin.name}.` });
        return;
      }
      if (inFlight.current) return;
      setError(null);
      void run(
        plugin,
        async () => {
          await disconnectPlugin(directoryContextFor(pubkey, tenantUrl), plugin.connector);
          storeInstalled(installedRef.current.filter((id) => id !== plugin.id));
        },
        disconnectFallback(plugin),
      );
    },
    [pubkey, tenantUrl, storeInstalled, run],
  );

  const setValue = useCallback((name: string, value: string) => setValues((current) => ({ ...current, [name]: value })), []);

  return {
    tab,
    setTab,
    search,
    setSearch,
    category,
    setCategory,
    installed,
    busyId,
    error,
    formId,
    values,
    setValue,
    connect,
    submitCredentials,
    closeForm,
    disconnect,
  };
}

export type MarketplaceModel = ReturnType<typeof useMarketplace>;
