// "When to run": a control naming the routine's trigger and a menu of trigger kinds that opens on
// hover (or pinned by a click), with a flyout of schedule presets and time zones. Only a schedule
// is wired on the Host; the other kinds show where their Host path will be.
import { Bug, Clock, GitBranch, MessageSquare, Webhook, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState } from "react";
import { cn } from "../../platform/ui/cn";
import { useDismiss } from "../../shell/conversation/useDismiss";
import {
  CUSTOM_CRON_PRESET,
  ROUTINE_ZONES,
  SCHEDULE_PRESETS,
  TRIGGER_KINDS,
  triggerLabel,
  zoneTestId,
  type SchedulePresetId,
  type TriggerKind,
  type TriggerKindInfo,
} from "./schedule";

/** How long the menu stays after the pointer leaves, so a pointer crossing a gap does not close it. */
export const TRIGGER_MENU_CLOSE_DELAY_MS = 120;

export interface TriggerValue {
  kind: TriggerKind;
  presetId: SchedulePresetId;
  customCron: string;
  zone: string;
}

export interface TriggerPickerProps {
  value: TriggerValue;
  onChange(value: TriggerValue): void;
}

const KIND_ICON: Record<TriggerKind, LucideIcon> = { schedule: Clock, sentry: Bug, github: GitBranch, webhook: Webhook, message: MessageSquare };

export function TriggerPicker({ value, onChange }: TriggerPickerProps) {
  const root = useRef<HTMLDivElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [hovered, setHovered] = useState<TriggerKind | null>(null);
  const cronId = useId();

  const cancelClose = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  const close = useCallback(() => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    setOpen(false);
    setPinned(false);
    setHovered(null);
  }, []);
  useEffect(() => () => cancelClose(), []);

  useDismiss(open, root, close);

  const onEnter = () => {
    cancelClose();
    setOpen(true);
  };
  const onLeave = () => {
    if (pinned) return;
    cancelClose();
    closeTimer.current = setTimeout(close, TRIGGER_MENU_CLOSE_DELAY_MS);
  };
  const onControlClick = () => {
    if (open && pinned) {
      close();
      return;
    }
    cancelClose();
    setOpen(true);
    setPinned(true);
  };

  const chooseKind = (info: TriggerKindInfo) => {
    if (!info.available) return;
    setHovered(info.kind);
    onChange({ ...value, kind: info.kind });
  };
  const choose = (patch: Partial<TriggerValue>) => {
    onChange({ ...value, ...patch, kind: "schedule" });
    close();
  };

  const Icon = KIND_ICON[value.kind];
  const schedule = value.kind === "schedule";
  return (
    <div className="flex flex-col gap-2">
      <div ref={root} data-testid="routine-trigger-picker" className="relative" onPointerEnter={onEnter} onPointerLeave={onLeave}>
        <button
          type="button"
          data-testid="routine-trigger-control"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={onControlClick}
          className="flex w-full items-center gap-2 rounded-md border border-input bg-background px-3 py-2 text-left text-sm hover:bg-accent focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
        >
          <Icon aria-hidden="true" className="h-4 w-4 shrink-0 text-muted-foreground" />
          <span className="min-w-0 truncate">{triggerLabel(value.kind, value.presetId, value.customCron, value.zone)}</span>
        </button>
        {open ? (
          <div role="menu" data-testid="routine-trigger-menu" className="absolute left-0 right-0 top-full z-20 mt-1 rounded-md border border-border bg-card text-card-foreground p-1 shadow-lg">
            {TRIGGER_KINDS.map((info) => (
              <KindItem key={info.kind} info={info} value={value} hovered={hovered === info.kind} onHover={setHovered} onChoose={chooseKind} onPick={choose} />
            ))}
          </div>
        ) : null}
      </div>
      {schedule && value.presetId === CUSTOM_CRON_PRESET ? (
        <label htmlFor={cronId} className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
          Cron expression
          <input
            id={cronId}
            data-testid="routine-form-trigger-cron"
            placeholder="0 9 * * 1-5"
            spellCheck={false}
            value={value.customCron}
            onChange={(event) => onChange({ ...value, customCron: event.target.value })}
            className="h-9 rounded-md border border-input bg-background px-3 font-mono text-sm text-foreground focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring"
          />
        </label>
      ) : null}
      {schedule ? (
        <p data-testid="routine-trigger-schedule-hint" className="text-xs text-muted-foreground">
          Five-field cron · {value.zone} · polled by <code>routine-runner</code>
        </p>
      ) : null}
    </div>
  );
}

interface KindItemProps {
  info: TriggerKindInfo;
  value: TriggerValue;
  hovered: boolean;
  onHover(kind: TriggerKind): void;
  onChoose(info: TriggerKindInfo): void;
  onPick(patch: Partial<TriggerValue>): void;
}

function KindItem({ info, value, hovered, onHover, onChoose, onPick }: KindItemProps) {
  const Icon = KIND_ICON[info.kind];
  const selected = value.kind === info.kind;
  return (
    <div className="relative" onPointerEnter={() => onHover(info.kind)}>
      <button
        type="button"
        role="menuitem"
        aria-disabled={!info.available}
        data-testid={`routine-trigger-kind-${info.kind}`}
        onClick={() => onChoose(info)}
        className={cn(
          "flex w-full items-start gap-2 rounded px-2 py-1.5 text-left text-sm",
          info.available ? "hover:bg-accent" : "cursor-not-allowed opacity-70",
          selected && "bg-accent",
        )}
      >
        <Icon aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0 text-muted-foreground" />
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-2 font-medium text-foreground">
            {info.label}
            {info.available ? null : (
              <span data-testid={`routine-trigger-stub-${info.kind}`} className="rounded bg-muted px-1.5 text-[10px] font-semibold uppercase text-muted-foreground">
                Not wired
              </span>
            )}
          </span>
          <span className="block text-xs text-muted-foreground">{info.description}</span>
        </span>
      </button>
      {hovered && info.kind === "schedule" ? <ScheduleFlyout value={value} onPick={onPick} /> : null}
      {hovered && !info.available ? (
        <div data-testid={`routine-trigger-todo-${info.kind}`} className="mx-2 mb-1 rounded bg-muted px-2 py-1 text-xs text-muted-foreground">
          Host path: <code>{info.hostPath}</code>
          {info.note ? ` · ${info.note}` : null}
        </div>
      ) : null}
    </div>
  );
}

function ScheduleFlyout({ value, onPick }: { value: TriggerValue; onPick(patch: Partial<TriggerValue>): void }) {
  const item = (current: boolean) => cn("flex w-full flex-col rounded px-2 py-1 text-left text-sm hover:bg-accent", current && "bg-accent");
  return (
    <div
      role="menu"
      data-testid="routine-trigger-schedule-subitems"
      className="absolute right-full top-0 z-30 mr-1 w-64 rounded-md border border-border bg-card text-card-foreground p-1 shadow-lg"
    >
      {SCHEDULE_PRESETS.map((preset) => (
        <button
          key={preset.id}
          type="button"
          role="menuitemradio"
          aria-checked={value.presetId === preset.id}
          data-testid={`routine-trigger-schedule-${preset.id}`}
          onClick={() => onPick({ presetId: preset.id })}
          className={item(value.presetId === preset.id)}
        >
          <span className="font-medium text-foreground">{preset.label}</span>
          <span className="text-xs text-muted-foreground">{preset.description}</span>
        </button>
      ))}
      <div className="mt-1 border-t border-border px-2 pb-0.5 pt-1.5 text-xs font-semibold text-muted-foreground">Timezone</div>
      {ROUTINE_ZONES.map((zone) => (
        <button
          key={zone.id}
          type="button"
          role="menuitemradio"
          aria-checked={value.zone === zone.id}
          data-testid={zoneTestId(zone.id)}
          onClick={() => onPick({ zone: zone.id })}
          className={item(value.zone === zone.id)}
        >
          <span className="text-foreground">{zone.label}</span>
        </button>
      ))}
    </div>
  );
}
