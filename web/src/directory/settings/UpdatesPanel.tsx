import { useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { SettingsIntro, SettingsRow, SettingsSection } from ".";
import { Button } from "../../platform/ui/Button";
import { appQueryClient } from "../../shell/queryClient";
import { AppVersionLabel } from "../../platform/AppVersionLabel";
import { UPDATE_HOST } from "../../platform/buildConfig";
import { checkForUpdate, installUpdate, openUpdateDownloadPage, type UpdateCheckResult } from "../../platform/updateCheck";
import { DOWNLOAD_PAGE_LABEL, windowsInstallerEntry } from "../../platform/updateFeed";
import { INSTALL_KIND_LABELS } from "../../platform/updatePlatform";
import { cleanReleaseNotes, updateErrorMessage, updateSummaryText } from "../../platform/updateTexts";

export const UPDATER_CHECK_QUERY_KEY = ["updater-check"] as const;

function platformText(result: UpdateCheckResult): string {
  const { platform, classification } = result;
  const kind = platform.installKind === "unknown" ? "" : ` ${INSTALL_KIND_LABELS[platform.installKind]}`;
  const status =
    classification.kind === "manual-download"
      ? "feed package cannot replace this install"
      : classification.platformInFeed
        ? "updater package in feed"
        : "no updater package in the current feed";
  return `${platform.label || "device"}${kind} — ${status}`;
}

function summaryOf(result: UpdateCheckResult): string | null {
  const { classification, platform, feed } = result;
  return updateSummaryText({
    kind: classification.kind,
    currentVersion: result.currentVersion,
    feedVersion: feed.version,
    platformInFeed: classification.platformInFeed,
    platformLabel: platform.label,
    installKind: platform.installKind,
    artifactKey: classification.artifactKey,
    platforms: Object.keys(feed.platforms),
  });
}

function DownloadLink({ testId }: { testId: string }) {
  return (
    <button
      type="button"
      data-testid={testId}
      className="text-sm font-medium text-primary underline-offset-4 hover:underline"
      onClick={() => void openUpdateDownloadPage()}
    >
      {DOWNLOAD_PAGE_LABEL}
    </button>
  );
}

function Line({ children }: { children: ReactNode }) {
  return <div className="flex flex-wrap items-center gap-2 px-4 py-3 text-sm text-muted-foreground">{children}</div>;
}

/** The updates section of the settings: this version against the published feed, and the update. */
export function UpdatesPanel() {
  const check = useQuery({ queryKey: UPDATER_CHECK_QUERY_KEY, queryFn: checkForUpdate, retry: false }, appQueryClient);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);

  const result = check.data;
  const failed = check.isError;
  const pending = check.isPending;
  const kind = result?.classification.kind;

  const install = async (update: NonNullable<UpdateCheckResult["update"]>) => {
    setInstalling(true);
    setInstallError(null);
    try {
      await installUpdate(update);
    } catch (error) {
      setInstallError(updateErrorMessage(error));
      setInstalling(false);
    }
  };

  const summary = !failed && result ? summaryOf(result) : null;
  const errorText = installError ?? (failed ? updateErrorMessage(check.error) : null);
  const showManualDownload =
    kind === "platform-missing" ||
    kind === "manual-download" ||
    installError !== null ||
    (kind === "preview" && result?.classification.platformInFeed === false);
  const showWindowsDownload = !failed && windowsInstallerEntry(result?.feed) !== null;
  const notes = !failed && result?.feed.notes ? cleanReleaseNotes(result.feed.notes) : "";

  return (
    <div data-testid="settings-updates-panel" className="space-y-6">
      <SettingsIntro>
        Current app version versus the published desktop updater feed. Vite can read the feed; install still requires a
        packaged desktop build.
      </SettingsIntro>
      <SettingsSection>
        <SettingsRow label="This app">
          <AppVersionLabel />
        </SettingsRow>
        <SettingsRow label="Latest published" description={`From ${UPDATE_HOST}/platform/latest.json`}>
          <span data-testid="settings-latest-version" className="font-mono text-sm text-foreground">
            {pending ? "Checking…" : failed || !result ? "Unavailable" : result.feed.version}
          </span>
        </SettingsRow>
        <SettingsRow label="This platform">
          <span data-testid="settings-update-platform" className="text-sm text-foreground">
            {pending ? "Checking…" : failed || !result ? "Unavailable" : platformText(result)}
          </span>
        </SettingsRow>
      </SettingsSection>
      {notes ? (
        <SettingsSection title="Release notes">
          <p data-testid="settings-update-notes" className="px-4 py-3 text-sm whitespace-pre-line text-foreground">
            {notes}
          </p>
        </SettingsSection>
      ) : null}
      <SettingsSection title="Release channel" description="Stable desktop builds.">
        <Line>
          <Button
            data-testid="settings-check-updates"
            variant="outline"
            size="sm"
            disabled={check.isFetching || installing}
            onClick={() => void check.refetch()}
          >
            {check.isFetching ? "Checking…" : "Check for updates"}
          </Button>
          {result?.available && result.update && !failed ? (
            <Button
              data-testid="settings-install-update"
              size="sm"
              disabled={installing}
              onClick={() => void install(result.update!)}
            >
              {installing ? "Installing…" : `Update to ${result.version}`}
            </Button>
          ) : null}
        </Line>
        {summary ? (
          <Line>
            <span data-testid="settings-update-message">{summary}</span>
          </Line>
        ) : null}
        {errorText ? (
          <Line>
            <span data-testid="settings-update-error" role="alert" className="text-destructive">
              {errorText}
            </span>
          </Line>
        ) : null}
        {showManualDownload ? (
          <Line>
            Manual download: <DownloadLink testId="settings-updater-downloads" />
          </Line>
        ) : null}
        {showWindowsDownload ? (
          <Line>
            Windows NSIS (same SemVer as this feed): <DownloadLink testId="settings-updater-windows-download" />
          </Line>
        ) : null}
      </SettingsSection>
    </div>
  );
}
