// Settings → Host plugins: the community's GitHub connector. Admins connect it with a personal
// access token (held only in the field until it is sent, then emptied) and remove it; everyone
// sees whether it is connected.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { Button } from "../../platform/ui/Button";
import { useServiceConfig } from "../../shell/communitySwitch/hooks";
import { connectGitHub, directoryContextFor, disconnectConnector, fetchConnectors, type Connector } from "../client";
import { connectorOfType, hostConnectorsQueryKey } from "../connectors";
import { SettingsIntro, SettingsRow, SettingsSection, SettingsTextInput } from "../settings";
import { ConnectorStatusBadge } from "./ConnectorStatusBadge";
import { errorText } from "./panelText";

export interface HostPluginsPanelProps {
  pubkey: string | null | undefined;
  /** The directory role is "admin". */
  isAdmin: boolean;
}

export function githubStatusText(github: Connector | undefined): string {
  if (github?.status === "connected") return github.hint ? `Connected — ${github.hint}` : "Connected";
  if (github?.status === "error") return github.errorMessage || "Connection error";
  return "Not connected";
}

const optionalText = (value: string) => value.trim() || undefined;

export function HostPluginsPanel({ pubkey, isAdmin }: HostPluginsPanelProps) {
  const queryClient = useQueryClient();
  const tenantUrl = useServiceConfig()?.tenantUrl ?? "";
  const ctx = directoryContextFor(pubkey, tenantUrl);
  const connectors = useQuery({
    queryKey: hostConnectorsQueryKey(pubkey, tenantUrl),
    queryFn: () => fetchConnectors(ctx),
    enabled: Boolean(pubkey),
  });
  const github = connectorOfType(connectors.data, "github");
  const [token, setToken] = useState("");
  const [owner, setOwner] = useState("");
  const [repo, setRepo] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const refresh = () => queryClient.invalidateQueries({ queryKey: ["host-connectors"] });

  const connect = async () => {
    setBusy(true);
    try {
      const answer = await connectGitHub(ctx, { token, defaultOwner: optionalText(owner), defaultRepo: optionalText(repo) });
      setToken("");
      setError(null);
      setSuccess(
        answer.verified
          ? "GitHub connected for this community. Ostra can read issues and pull requests."
          : `Saved, but verification failed: ${answer.verifyError || "unknown error"}`,
      );
      void refresh();
    } catch (reason) {
      setSuccess(null);
      setError(errorText(reason, "Could not connect GitHub"));
    } finally {
      setBusy(false);
    }
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await disconnectConnector(ctx, "github");
      setError(null);
      setSuccess("Connector removed from this community.");
      void refresh();
    } catch (reason) {
      setSuccess(null);
      setError(errorText(reason, "Could not disconnect"));
    } finally {
      setBusy(false);
    }
  };

  const shownError = error ?? (connectors.isError ? errorText(connectors.error, "Could not load host plugins") : null);
  return (
    <div className="space-y-4">
      <SettingsIntro>
        Host-scoped plugins (GitHub) install once per community. Marketplace plugins are per-user via sidebar Plugins — not a shared Host mailbox
        here.
      </SettingsIntro>
      {isAdmin ? null : (
        <SettingsIntro>Only community admins can install or remove host plugins. You can see what is connected below.</SettingsIntro>
      )}
      <SettingsSection title="GitHub" testId="settings-plugin-github">
        <SettingsRow label="Status" description={githubStatusText(github)}>
          <ConnectorStatusBadge connector={github} />
        </SettingsRow>
        {isAdmin ? (
          <>
            <SettingsRow
              label="Personal access token"
              description="Fine-grained or classic PAT with read access to issues and pull requests. Stored encrypted on the Host."
            >
              <SettingsTextInput
                type="password"
                autoComplete="off"
                spellCheck={false}
                aria-label="Personal access token"
                placeholder="github_pat_…"
                value={token}
                onChange={setToken}
                testId="settings-github-token"
              />
            </SettingsRow>
            <SettingsRow label="Default repository" description="Optional owner/repo scope for Ostra (e.g. Tavrinco/platform).">
              <SettingsTextInput className="w-32" aria-label="Owner" placeholder="owner" value={owner} onChange={setOwner} testId="settings-github-owner" />
              <span className="text-muted-foreground">/</span>
              <SettingsTextInput className="w-32" aria-label="Repository" placeholder="repo" value={repo} onChange={setRepo} testId="settings-github-repo" />
            </SettingsRow>
            <SettingsRow label="Connect" description="Verify the token against GitHub and save on the Host.">
              <Button size="sm" data-testid="settings-github-connect" disabled={busy || token === ""} onClick={() => void connect()}>
                {github ? "Update connection" : "Connect GitHub"}
              </Button>
            </SettingsRow>
            {github ? (
              <SettingsRow label="Disconnect" description="Remove GitHub tools from Ostra for this community.">
                <Button size="sm" variant="outline" data-testid="settings-github-disconnect" disabled={busy} onClick={() => void disconnect()}>
                  Disconnect
                </Button>
              </SettingsRow>
            ) : null}
          </>
        ) : null}
      </SettingsSection>
      <p data-testid="settings-plugins-gmail-moved" className="text-xs text-muted-foreground">
        Mail and other per-user marketplace connectors are connected from the sidebar&apos;s Plugins, which shares the per-user user_connectors path —
        not here.
      </p>
      <p data-testid="settings-plugins-calendar-moved" className="text-xs text-muted-foreground">
        Calendar and other per-user services are also connected from the sidebar&apos;s Plugins (user_connectors), not from this panel.
      </p>
      {shownError ? (
        <p data-testid="settings-plugins-error" role="alert" className="text-sm text-destructive">
          {shownError}
        </p>
      ) : null}
      {success ? (
        <p data-testid="settings-plugins-success" className="text-sm text-emerald-600 dark:text-emerald-400">
          {success}
        </p>
      ) : null}
    </div>
  );
}
