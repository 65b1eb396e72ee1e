import { useQuery } from "@tanstack/react-query";
import { Download } from "lucide-react";
import { checkForUpdate, openUpdateDownloadPage, type UpdateCheckResult } from "../../platform/updateCheck";
import { DOWNLOAD_PAGE_LABEL, DOWNLOAD_PAGE_URL } from "../../platform/updateFeed";

export const SIDEBAR_UPDATE_FRESH_MS = 300_000;

const NOTICE_KINDS = new Set(["update-available", "manual-download", "preview"]);

/** The footer's notice of a newer version, or null when there is none to give. */
export function sidebarUpdateNotice(result: UpdateCheckResult | undefined): { version: string; text: string } | null {
  if (!result) return null;
  const { classification, feed, platform } = result;
  const version = feed.version.trim();
  if (!classification.newerOnFeed || !NOTICE_KINDS.has(classification.kind) || version === "") return null;
  const manual = classification.kind === "manual-download" || platform.installKind === "deb" || platform.installKind === "rpm";
  return {
    version,
    text: `v ${version} available — download from ${DOWNLOAD_PAGE_LABEL}.` + (manual ? " Switch to AppImage for automatic updates." : ""),
  };
}

/** Shown in the desktop build when the update feed names a newer version. */
export function SidebarUpdateItem() {
  const check = useQuery({ queryKey: ["sidebar-updater-check"], queryFn: checkForUpdate, retry: false, staleTime: SIDEBAR_UPDATE_FRESH_MS });
  const notice = sidebarUpdateNotice(check.data);
  if (!notice) return null;
  return (
    <button
      type="button"
      data-testid="sidebar-update-available"
      title={DOWNLOAD_PAGE_URL}
      onClick={() => void openUpdateDownloadPage()}
      className="flex w-full items-start gap-2 rounded-md border border-primary/30 bg-primary/10 px-2 py-1.5 text-left text-xs text-foreground hover:bg-primary/15"
    >
      <Download className="mt-0.5 h-3.5 w-3.5 shrink-0 text-primary" aria-hidden="true" />
      <span>
        <span className="block font-medium">Update available</span>
        <span className="block text-muted-foreground">{notice.text}</span>
      </span>
    </button>
  );
}
