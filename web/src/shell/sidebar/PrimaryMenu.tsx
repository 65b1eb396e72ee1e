import { BadgeDollarSign, Brain, Hammer, Inbox, Palette, SquareKanban, Workflow, type LucideIcon } from "lucide-react";
import { isRailModuleActive, useFeatureEnabled, visibleRailModules, type RailModule, type RailModuleId } from "../../platform/featureFlags";

const ICONS: Readonly<Record<RailModuleId, LucideIcon>> = {
  inbox: Inbox,
  workflows: Workflow,
  sales: BadgeDollarSign,
  brain: Brain,
  builder: Hammer,
  boards: SquareKanban,
  studio: Palette,
};

/** The flags that can take a module out of the menu. */
function useMenuFlags(): Record<string, boolean> {
  return {
    inbox: useFeatureEnabled("inbox"),
    workflows: useFeatureEnabled("workflows"),
    nativeSales: useFeatureEnabled("nativeSales"),
    aiChat: useFeatureEnabled("aiChat"),
    builder: useFeatureEnabled("builder"),
    boards: useFeatureEnabled("boards"),
    studio: useFeatureEnabled("studio"),
  };
}

export interface PrimaryMenuProps {
  view: string;
  role: string;
  onSelectModule: (module: RailModule) => void;
}

/** The workspace modules open to the member's role with their features on. */
export function PrimaryMenu({ view, role, onSelectModule }: PrimaryMenuProps) {
  const flags = useMenuFlags();
  const modules = visibleRailModules(role, (featureId) => flags[featureId] ?? true);
  return (
    <nav data-testid="sidebar-primary-menu" className="px-2 py-1">
      <ul className="space-y-0.5">
        {modules.map((module) => {
          const Icon = ICONS[module.id];
          const active = isRailModuleActive(module.id, view);
          return (
            <li key={module.id}>
              <button
                type="button"
                data-testid={module.testId}
                data-active={active ? "true" : "false"}
                onClick={() => onSelectModule(module)}
                className="sidebar-menu-button"
              >
                <Icon className="h-4 w-4" aria-hidden="true" />
                {module.label}
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
