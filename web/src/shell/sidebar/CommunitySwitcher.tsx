import { Check, ChevronsUpDown, Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { CommunityHost } from "../../platform/communities";
import { useHostRegistry } from "../communitySwitch/hooks";
import { cn } from "../../platform/ui/cn";

export interface CommunitySwitcherProps {
  /** The registered communities the member may switch to, as the shell found them. */
  communities: readonly CommunityHost[];
  /** Opens the settings section of hosted communities. */
  onOpenHostedCommunities?: () => void;
  /** The shell's switch; answering true means it took the switch over. */
  onSwitchCommunity?: (hostOrigin: string) => unknown;
}

/** Runs the action with the value unless the handler, given the value, answers exactly true; whether it did. */
export function runUnlessHandled<T>(value: T, action: (value: T) => unknown, handler?: ((value: T) => unknown) | null): boolean {
  if (handler?.(value) === true) return true;
  action(value);
  return false;
}

export function CommunitySwitcher({ communities, onOpenHostedCommunities, onSwitchCommunity }: CommunitySwitcherProps) {
  const registry = useHostRegistry();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (ref.current && event.target instanceof Node && ref.current.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    return () => document.removeEventListener("mousedown", onPointer);
  }, [open]);

  const active = registry.activeHost;
  if (!active) return null;
  const choose = (origin: string) => {
    setOpen(false);
    if (origin === active.hostOrigin) return;
    runUnlessHandled(origin, registry.switchTo, onSwitchCommunity);
  };
  return (
    <div ref={ref} data-testid="community-switcher" className="relative">
      <button
        type="button"
        data-testid="community-switcher-current"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent"
      >
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold text-foreground">{active.name}</span>
          <span data-testid="community-switcher-host" className="block truncate text-[11px] text-muted-foreground">
            {active.host}
          </span>
        </span>
        <ChevronsUpDown className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
      </button>
      {open ? (
        <div
          role="listbox"
          aria-label="Communities"
          data-testid="community-switcher-menu"
          className="absolute left-0 right-0 top-full z-40 mt-1 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-lg"
        >
          {communities.map((host) => {
            const isActive = host.hostOrigin === active.hostOrigin;
            return (
              <button
                key={host.hostOrigin}
                type="button"
                role="option"
                aria-selected={isActive}
                data-testid={`community-switcher-option-${host.slug}`}
                data-active={isActive ? "true" : "false"}
                onClick={() => choose(host.hostOrigin)}
                className={cn("flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-accent", isActive && "font-medium")}
              >
                <Check className={cn("h-4 w-4 shrink-0", isActive ? "opacity-100" : "opacity-0")} aria-hidden="true" />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm">{host.name}</span>
                  <span className="block truncate text-[11px] text-muted-foreground">{host.host}</span>
                </span>
              </button>
            );
          })}
          {onOpenHostedCommunities ? (
            <button
              type="button"
              data-testid="community-switcher-add"
              onClick={() => {
                setOpen(false);
                onOpenHostedCommunities();
              }}
              className="mt-1 flex w-full items-center gap-2 rounded border-t border-border px-2 py-1.5 text-left text-sm text-muted-foreground hover:bg-accent hover:text-foreground"
            >
              <Plus className="h-4 w-4" aria-hidden="true" />
              Add community
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
