// The settings page's frame: the navigation column and the content pane. While it is shown, Escape
// and Cmd/Ctrl+"," close it.
import { useEffect, useRef, type ReactNode } from "react";
import { ArrowLeft, X } from "lucide-react";
import { AppVersionLabel } from "../../platform/AppVersionLabel";
import type { SettingsSection } from "../../platform/settings";
import { cn } from "../../platform/ui/cn";
import { settingsNavGroups, settingsNavLabel } from "./navigation";

export interface SettingsLayoutProps {
  section: SettingsSection;
  onSectionChange: (section: SettingsSection) => void;
  onClose: () => void;
  children?: ReactNode;
}

/** Escape, or "," with Cmd or Ctrl (and no other modifier). */
export function isCloseSettingsKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  if (event.key === "Escape") return true;
  return event.key === "," && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
}

const NAV_BUTTON =
  "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring";

export function SettingsLayout({ section, onSectionChange, onClose, children }: SettingsLayoutProps) {
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);
  useEffect(() => {
    // Taken before anything else on the page sees the key (the shell's own "," toggle included),
    // so one press closes the view once.
    const onKey = (event: KeyboardEvent) => {
      if (!isCloseSettingsKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
      close.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <div data-testid="settings-view" className="flex min-h-0 flex-1 overflow-hidden">
      <nav aria-label="Settings" className="flex w-56 shrink-0 flex-col border-r border-border bg-sidebar/60">
        <div className="flex items-center justify-between gap-2 px-3 py-2">
          <button
            type="button"
            data-testid="settings-back-to-app"
            onClick={onClose}
            className="inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-sm text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <ArrowLeft aria-hidden="true" className="size-4" />
            Back to app
          </button>
          <button
            type="button"
            data-testid="settings-close"
            aria-label="Close settings"
            onClick={onClose}
            className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <X aria-hidden="true" className="size-4" />
          </button>
        </div>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-2 py-2">
          {settingsNavGroups().map((group) => (
            <div key={group.label} className="space-y-0.5">
              <div className="px-2 pb-1 text-[11px] font-semibold tracking-wide text-muted-foreground uppercase">{group.label}</div>
              {group.items.map((item) => {
                const Icon = item.icon;
                const current = item.id === section;
                return (
                  <button
                    key={item.id}
                    type="button"
                    data-testid={`settings-nav-${item.id}`}
                    aria-current={current ? "page" : undefined}
                    onClick={() => onSectionChange(item.id)}
                    className={cn(
                      NAV_BUTTON,
                      current ? "bg-accent font-medium text-foreground" : "text-muted-foreground hover:bg-accent/60 hover:text-foreground",
                    )}
                  >
                    <Icon aria-hidden="true" className="size-4 shrink-0" />
                    <span className="truncate">{settingsNavLabel(item)}</span>
                  </button>
                );
              })}
            </div>
          ))}
        </div>
        <div data-testid="settings-nav-version" className="border-t border-border px-4 py-2 text-xs whitespace-nowrap text-muted-foreground [&_[data-testid=settings-app-version]]:text-xs">
          Tavrin Desktop <AppVersionLabel />
        </div>
      </nav>
      <div className="min-h-0 min-w-0 flex-1 overflow-y-auto">
        <div data-testid="settings-content-pane" className="mx-auto max-w-4xl px-8 py-6">
          {children}
        </div>
      </div>
    </div>
  );
}
