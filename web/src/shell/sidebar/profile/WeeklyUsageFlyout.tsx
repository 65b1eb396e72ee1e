// The weekly usage card of the profile popover: a button with this week's percent that opens the
// figures while the pointer is over it, or pinned by a click.
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Button } from "../../../platform/ui/Button";
import { formatPercent, formatSpendOfCap } from "../usage";

/** The directory's usage answer as far as the card reads it: any part may be missing. */
export interface UsageSummaryView {
  weekly?: { percent?: number; resetInDays?: number };
  onDemand?: { spentUsd?: number; capUsd?: number; unlimited?: boolean };
  policy?: { unlimited?: boolean };
}

export interface WeeklyUsageFlyoutProps {
  summary?: UsageSummaryView | null;
  loading?: boolean;
  onChangeLimit: () => void;
}

export interface WeeklyUsageTexts {
  percent: string;
  resetInDays: number;
  onDemand: string;
}

export function weeklyUsageTexts(summary: UsageSummaryView | null | undefined, loading: boolean): WeeklyUsageTexts {
  const onDemand = summary?.onDemand;
  const unlimited = onDemand?.unlimited ?? summary?.policy?.unlimited ?? true;
  return {
    percent: loading ? "…" : formatPercent(summary?.weekly?.percent ?? 0),
    resetInDays: summary?.weekly?.resetInDays ?? 7,
    onDemand: formatSpendOfCap(onDemand?.spentUsd ?? 0, onDemand?.capUsd, unlimited),
  };
}

const within = (element: HTMLElement | null, target: EventTarget | null) => element !== null && target instanceof Node && element.contains(target);

export function WeeklyUsageFlyout({ summary, loading = false, onChangeLimit }: WeeklyUsageFlyoutProps) {
  const [hovered, setHovered] = useState(false);
  const [pinned, setPinned] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const flyoutRef = useRef<HTMLDivElement>(null);
  const open = hovered || pinned;
  const texts = weeklyUsageTexts(summary, loading);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: globalThis.MouseEvent) => {
      if (within(buttonRef.current, event.target) || within(flyoutRef.current, event.target)) return;
      setHovered(false);
      setPinned(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  // Moving from the button onto the flyout (or back) keeps it open.
  const leave = (event: MouseEvent) => {
    const to = event.relatedTarget;
    if (!within(buttonRef.current, to) && !within(flyoutRef.current, to)) setHovered(false);
  };

  return (
    <div className="relative">
      <button
        ref={buttonRef}
        type="button"
        data-testid="profile-weekly-usage"
        aria-expanded={open}
        aria-pressed={pinned}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={leave}
        onClick={() => setPinned((was) => !was)}
        className="flex w-full items-center justify-between rounded-md px-2 py-1.5 text-sm text-foreground hover:bg-accent"
      >
        <span>Weekly usage</span>
        <span className="tabular-nums text-muted-foreground">{texts.percent}</span>
      </button>
      {open ? (
        <div
          ref={flyoutRef}
          data-testid="profile-weekly-usage-flyout"
          onMouseEnter={() => setHovered(true)}
          onMouseLeave={leave}
          className="absolute left-full top-0 z-50 ml-2 w-64 space-y-3 rounded-lg border border-border bg-popover p-3 text-sm text-popover-foreground shadow-lg"
        >
          {loading ? (
            <p data-testid="profile-weekly-usage-loading" className="text-muted-foreground">
              Loading usage…
            </p>
          ) : (
            <>
              <UsageRow testId="profile-weekly-usage-weekly-row" label="Weekly usage" value={texts.percent}>
                Resets in {texts.resetInDays} {texts.resetInDays === 1 ? "day" : "days"}
              </UsageRow>
              <UsageRow testId="profile-weekly-usage-ondemand-row" label="On-demand" value={texts.onDemand}>
                Spend this cycle
              </UsageRow>
              <Button size="sm" variant="outline" className="w-full" data-testid="profile-weekly-usage-change-limit" onClick={onChangeLimit}>
                Change limit
              </Button>
            </>
          )}
        </div>
      ) : null}
    </div>
  );
}

function UsageRow({ testId, label, value, children }: { testId: string; label: string; value: string; children: ReactNode }) {
  return (
    <div data-testid={testId}>
      <div className="flex items-center justify-between">
        <span className="font-medium">{label}</span>
        <span className="tabular-nums">{value}</span>
      </div>
      <div className="text-xs text-muted-foreground">{children}</div>
    </div>
  );
}
